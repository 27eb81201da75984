#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/GraphDrawingPlan.h"
#include "core/GraphModel.h"

class WorkerPool;

// Where the vertices of one graph lie, in model coordinates: a uniform grid over their bounding
// box with about three vertices a cell, each cell's vertex numbers in ascending order, and above
// the cells coarser levels of blocks of 2 x 2 blocks, each with its lowest vertex number.
//   m_cellEnds   Columns() x Rows() int32, row by row: the end of each cell's stretch of
//                m_vertices (a cell starts where the one before it ends, the first at 0)
//   m_vertices   VertexCount() int32: every vertex number once, cell by cell
//   m_lowest     the levels 1, 2, ... up to a single block, row by row: each block's lowest
//                vertex number, kNone when it holds none; a third of the cells' count in all
//                (as many on a grid of one row or column)
// With at most a third as many cells as vertices the index takes under 8 bytes a vertex: about
// 5.8, and 6.7 on a grid of one row or column.
// Built once, then only read: any number of threads may query it at the same time, given the
// graph it was built from, unchanged.
class VertexIndex final {
public:
    // The index of a loaded graph with at least one vertex, built on `pool` (taking at most
    // 7.4 bytes a vertex on the way). Null when the graph is empty, `cancel` was raised, or
    // memory ran short. Never throws.
    static std::unique_ptr<VertexIndex> Build(const GraphModel& graph, WorkerPool& pool,
                                              const std::atomic<bool>* cancel);

    int32_t VertexCount() const { return m_n; }
    // The box of the vertices exactly as the drawing finds it.
    const drawing::BoundingBox& Box() const { return m_box; }
    int64_t MemoryBytes() const {
        return (int64_t{m_columns} * m_rows + m_n + m_lowestCount) * int64_t{sizeof(int32_t)};
    }

    // The levels of blocks: level 0 is the cells, a block of level L + 1 the up to 2 x 2
    // blocks of level L at twice its position and one more on each axis.
    static constexpr int32_t kNone = INT32_MAX;
    int32_t Levels() const { return static_cast<int32_t>(m_levels.size()); }
    int32_t LevelColumns(int32_t level) const { return m_levels[level].columns; }
    int32_t LevelRows(int32_t level) const { return m_levels[level].rows; }
    // The lowest vertex number in a block, kNone for an empty one.
    int32_t Lowest(int32_t level, int32_t column, int32_t row) const {
        if (level == 0) {
            const auto cell = Cell(column, row);
            return cell.empty() ? kNone : cell.front();
        }
        const Level& at = m_levels[level];
        return m_lowest[at.offset + int64_t{row} * at.columns + column];
    }

    int32_t Columns() const { return m_columns; }
    int32_t Rows() const { return m_rows; }
    // The column (row) that holds coordinate x (y), clamped to the grid; non-decreasing in x.
    int32_t Column(double x) const { return Step(x, m_halfMinX, m_stepsX, m_columns); }
    int32_t Row(double y) const { return Step(y, m_halfMinY, m_stepsY, m_rows); }

    // floor((v / 2 - halfMin) * steps), clamped to [0, count): one axis of a uniform grid whose
    // first step starts at 2 * halfMin, `steps` steps a half unit. Halving keeps the offset from
    // the minimum finite for any two doubles; non-decreasing in v.
    static int32_t Step(double v, double halfMin, double steps, int32_t count) {
        const double t = (v * 0.5 - halfMin) * steps;
        if (!(t > 0.0)) {
            return 0; // below, or NaN from 0 x inf at the minimum itself
        }
        if (t >= static_cast<double>(count)) {
            return count - 1;
        }
        return static_cast<int32_t>(t);
    }
    // The vertex numbers of one cell, ascending.
    std::span<const int32_t> Cell(int32_t column, int32_t row) const {
        const int64_t c = int64_t{row} * m_columns + column;
        const int32_t begin = c == 0 ? 0 : m_cellEnds[c - 1];
        return {m_vertices.get() + begin, static_cast<std::size_t>(m_cellEnds[c] - begin)};
    }
    // A closed box that holds every point the cell can hold (a little more, never less).
    drawing::BoundingBox CellBounds(int32_t column, int32_t row) const;
    // The same for a block of any level.
    drawing::BoundingBox BlockBounds(int32_t level, int32_t column, int32_t row) const;

    // Calls visit(v) for every vertex v of `graph` (the graph the index was built from) with
    // x0 <= x <= x1 and y0 <= y <= y1, cell by cell. Stops early once visit returns false;
    // returns false then.
    template <typename Visit>
    bool ForEachInRect(const GraphModel& graph, double x0, double y0, double x1, double y1,
                       Visit&& visit) const {
        if (!(x0 <= x1 && y0 <= y1) || x1 < m_box.minX || x0 > m_box.maxX || y1 < m_box.minY ||
            y0 > m_box.maxY) {
            return true;
        }
        const int32_t c0 = Column(x0), c1 = Column(x1), r0 = Row(y0), r1 = Row(y1);
        for (int32_t r = r0; r <= r1; ++r) {
            for (int32_t c = c0; c <= c1; ++c) {
                for (const int32_t v : Cell(c, r)) {
                    const double x = graph.X(v);
                    const double y = graph.Y(v);
                    if (x >= x0 && x <= x1 && y >= y0 && y <= y1 && !visit(v)) {
                        return false;
                    }
                }
            }
        }
        return true;
    }

private:
    VertexIndex() = default;
    bool BuildLevels(WorkerPool& pool, int threads);

    struct Level {
        int64_t offset = 0; // into m_lowest
        int32_t columns = 1;
        int32_t rows = 1;
    };

    int32_t m_n = 0;
    drawing::BoundingBox m_box;
    int32_t m_columns = 1;
    int32_t m_rows = 1;
    double m_halfMinX = 0.0;
    double m_halfMinY = 0.0;
    double m_stepsX = 0.0; // columns per half unit of x; 0 for a zero range
    double m_stepsY = 0.0;
    std::unique_ptr<int32_t[]> m_cellEnds;
    std::unique_ptr<int32_t[]> m_vertices;
    std::vector<Level> m_levels; // level 0, the cells, has no offset
    std::unique_ptr<int32_t[]> m_lowest;
    int64_t m_lowestCount = 0;
};
