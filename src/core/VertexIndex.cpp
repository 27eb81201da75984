/*
 * Builds a grid index over a graph's vertices and works out the bounds of its cells and blocks.
 * Build fixes the grid's shape from the bounding box, sorts the vertex numbers into cells in
 * parallel, then has BuildLevels condense the cells into ever coarser blocks. The order matters:
 * the sort places vertices with the same Row and Column that queries use, so the grid's members
 * are set first, and the levels read finished cells. Cancellation and lack of memory travel out of
 * the pool's tasks as atomic flags, and Build then drops the half-made index.
 */
#include "core/VertexIndex.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "core/WorkerPool.h"

namespace {

constexpr int64_t kMinChunk = drawing::DrawingPlan::kMinChunk;
constexpr int64_t kCancelEvery = drawing::DrawingPlan::kCancelEvery;
// About how many vertices a band of cells of the index's build takes: its cells' counts and its
// vertices' coordinates stay in one core's caches.
constexpr int64_t kBandVertices = 4096;
// How many vertices ahead a band's coordinates are asked for.
constexpr int64_t kAhead = 16;

bool Raised(const std::atomic<bool>* cancel) {
    return cancel != nullptr && cancel->load(std::memory_order_relaxed);
}

// Runs part(begin, end) over [0, count) in at most `threads` pieces of at least kMinChunk.
template <typename Part>
void ForParts(WorkerPool& pool, int64_t count, int threads, const Part& part) {
    const int64_t parts = std::max<int64_t>(1, std::min<int64_t>(threads, count / kMinChunk));
    if (parts == 1) {
        part(int64_t{0}, count);
        return;
    }
    pool.Run(parts, [&](int64_t p) { part(count * p / parts, count * (p + 1) / parts); });
}

} // namespace

std::unique_ptr<VertexIndex> VertexIndex::Build(const GraphModel& graph, WorkerPool& pool,
                                                const std::atomic<bool>* cancel) {
    if (!graph.IsLoaded() || graph.VertexCount() < 1 || Raised(cancel)) {
        return nullptr;
    }
    try {
        std::unique_ptr<VertexIndex> index(new VertexIndex);
        VertexIndex& ix = *index;
        const int32_t n = graph.VertexCount();
        const int threads = pool.Threads();
        ix.m_n = n;
        ix.m_box = drawing::FindBoundingBox(graph, pool, threads);

        // About three vertices a cell, the cells as near square as the box allows.
        const drawing::BoundingBox& box = ix.m_box;
        // Halving before subtracting keeps the range finite: from -1e308 to 1e308 it gives 1e308,
        // where the plain difference would overflow.
        const double hx = box.maxX * 0.5 - box.minX * 0.5;
        const double hy = box.maxY * 0.5 - box.minY * 0.5;
        const int64_t target = std::max<int64_t>(1, n / 3);
        int64_t columns = 1;
        int64_t rows = 1;
        if (hx > 0.0 && hy > 0.0) {
            // With 3000 vertices and a box ten times as wide as high, target is 1000, wide is 100,
            // and the grid is 100 x 10. Comparing wide with target first also keeps an infinite
            // ratio away from llround. As rows is rounded down, columns x rows never exceeds
            // target.
            const double wide = std::sqrt(static_cast<double>(target) * (hx / hy));
            columns = wide >= target ? target : std::max<int64_t>(1, std::llround(wide));
            rows = std::max<int64_t>(1, target / columns);
        } else if (hx > 0.0) {
            columns = target;
        } else if (hy > 0.0) {
            rows = target;
        }
        ix.m_columns = static_cast<int32_t>(columns);
        ix.m_rows = static_cast<int32_t>(rows);
        ix.m_halfMinX = box.minX * 0.5;
        ix.m_halfMinY = box.minY * 0.5;
        // A zero range gets 0 steps, which makes Step return 0 for any coordinate, in line with
        // the single column or row chosen above.
        ix.m_stepsX = hx > 0.0 ? static_cast<double>(columns) / hx : 0.0;
        ix.m_stepsY = hy > 0.0 ? static_cast<double>(rows) / hy : 0.0;
        const int64_t cells = columns * rows;

        // Left uninitialized: the band pass below writes each cell's end, and the scatter pass
        // each vertex place, before anything reads them.
        ix.m_cellEnds.reset(new (std::nothrow) int32_t[static_cast<std::size_t>(cells)]);
        ix.m_vertices.reset(new (std::nothrow) int32_t[static_cast<std::size_t>(n)]);
        if (!ix.m_cellEnds || !ix.m_vertices) {
            return nullptr;
        }
        int32_t* const ends = ix.m_cellEnds.get();
        int32_t* const vertices = ix.m_vertices.get();
        const auto cellOf = [&ix, &graph](int64_t v) {
            return int64_t{ix.Row(graph.Y(static_cast<int32_t>(v)))} * ix.m_columns +
                   ix.Column(graph.X(static_cast<int32_t>(v)));
        };
        std::atomic<bool> stopped{false};
        // The caller's flag is looked at only for vertex numbers divisible by kCancelEvery, but
        // stopped is read for every vertex, so one part that notices the cancellation soon halts
        // the others.
        const auto stop = [&](int64_t done) {
            if (done % kCancelEvery == 0 && Raised(cancel)) {
                stopped.store(true, std::memory_order_relaxed);
            }
            return stopped.load(std::memory_order_relaxed);
        };

        // A counting sort in two steps, so that no two threads count into one place: the
        // vertices into bands of consecutive cells, each part of them with counts and cursors
        // of its own; then each band, by one thread, into its cells in place.
        const int64_t bandsWanted =
            std::clamp<int64_t>(std::max(n / kBandVertices, (cells + 65534) / 65535), 1, cells);
        const int64_t bandCells = (cells + bandsWanted - 1) / bandsWanted;
        // Counted again because rounding bandCells up can leave fewer bands than wanted: 10 cells
        // in 7 wanted bands make 2 cells a band, hence 5 bands.
        const int64_t bands = (cells + bandCells - 1) / bandCells;
        const int64_t parts = std::max<int64_t>(1, std::min<int64_t>(threads, n / kMinChunk));
        const auto partBegin = [&](int64_t p) { return n * p / parts; };
        const auto bandOf = [&](int64_t v) { return cellOf(v) / bandCells; };
        // One row of band counters for each part; a part touches only its own row, so the counters
        // need no atomics.
        std::vector<int64_t> cursors(static_cast<std::size_t>(parts * bands), 0);
        pool.Run(parts, [&](int64_t p) {
            int64_t* const mine = cursors.data() + p * bands;
            for (int64_t v = partBegin(p); v < partBegin(p + 1); ++v) {
                if (stop(v)) {
                    return;
                }
                ++mine[bandOf(v)];
            }
        });
        if (stopped.load()) {
            return nullptr;
        }
        std::vector<int64_t> bandStarts(static_cast<std::size_t>(bands) + 1, 0);
        int64_t start = 0;
        // Turns the counts into write positions, band by band and, within a band, part by part. If
        // two parts count 3 and 2 vertices for band 0, and 4 and 1 for band 1, their cursors
        // become 0 and 3, then 5 and 9, and the total is 10. No two parts are given overlapping
        // stretches.
        for (int64_t b = 0; b < bands; ++b) {
            bandStarts[static_cast<std::size_t>(b)] = start;
            for (int64_t p = 0; p < parts; ++p) {
                const int64_t count = cursors[static_cast<std::size_t>(p * bands + b)];
                cursors[static_cast<std::size_t>(p * bands + b)] = start;
                start += count;
            }
        }
        bandStarts[static_cast<std::size_t>(bands)] = start;
        // Must split the vertices exactly as the counting pass did, since each cursor has room
        // only for what its own part counted.
        pool.Run(parts, [&](int64_t p) {
            int64_t* const mine = cursors.data() + p * bands;
            for (int64_t v = partBegin(p); v < partBegin(p + 1); ++v) {
                if (stop(v)) {
                    return;
                }
                vertices[mine[bandOf(v)]++] = static_cast<int32_t>(v);
            }
        });
        if (stopped.load()) {
            return nullptr;
        }

        std::atomic<bool> shortOfMemory{false};
        // Bands cover separate stretches of both vertices and ends, so they can be finished in any
        // order without locking.
        pool.Run(bands, [&](int64_t b) {
            if (Raised(cancel)) {
                stopped.store(true, std::memory_order_relaxed);
                return;
            }
            const int64_t firstCell = b * bandCells;
            const int64_t lastCell = std::min((b + 1) * bandCells, cells);
            int32_t* const band = vertices + bandStarts[static_cast<std::size_t>(b)];
            const int64_t size = bandStarts[static_cast<std::size_t>(b) + 1] -
                                 bandStarts[static_cast<std::size_t>(b)];
            // Each vertex's cell within the band (a band has at most 65535 cells), which moves
            // with it below: 2 bytes a vertex of the band, for the while.
            std::vector<int32_t> next;
            std::vector<uint16_t> homes;
            try {
                // resize zeroes the counts, which the loop below relies on. The same array then
                // serves as the cells' write positions.
                next.resize(static_cast<std::size_t>(lastCell - firstCell));
                homes.resize(static_cast<std::size_t>(size));
            } catch (const std::bad_alloc&) {
                shortOfMemory.store(true, std::memory_order_relaxed);
                return;
            }
            // The band's vertices lie anywhere in the coordinates: asked for ahead.
            for (int64_t k = 0; k < size; ++k) {
                if (k + kAhead < size) {
                    __builtin_prefetch(graph.X() + band[k + kAhead]);
                    __builtin_prefetch(graph.Y() + band[k + kAhead]);
                }
                const auto home = static_cast<uint16_t>(cellOf(band[k]) - firstCell);
                homes[static_cast<std::size_t>(k)] = home;
                ++next[home];
            }
            // Each cell's end, and where its next vertex goes, from its start on.
            auto at = static_cast<int32_t>(bandStarts[static_cast<std::size_t>(b)]);
            for (int64_t c = firstCell; c < lastCell; ++c) {
                const int32_t count = next[static_cast<std::size_t>(c - firstCell)];
                next[static_cast<std::size_t>(c - firstCell)] = at;
                at += count;
                ends[c] = at;
            }
            // In place: each vertex swaps into its cell's next place until one that belongs
            // where it stands comes up.
            const int64_t bandStart = bandStarts[static_cast<std::size_t>(b)];
            for (int64_t c = firstCell; c < lastCell; ++c) {
                int32_t& slot = next[static_cast<std::size_t>(c - firstCell)];
                // A misplaced vertex belongs to a later cell, as the earlier ones are already
                // full, so next[home] is never this slot. Each swap settles one vertex for good,
                // which bounds the work by the band's size. With homes 1 0 1 0 and two places a
                // cell, the first swap brings another 1 to the front, the second brings a 0,
                // giving 0 0 1 1.
                while (slot < ends[c]) {
                    const auto here = static_cast<std::size_t>(slot - bandStart);
                    const uint16_t home = homes[here];
                    if (home == c - firstCell) {
                        ++slot;
                    } else {
                        const auto there = static_cast<std::size_t>(next[home]++ - bandStart);
                        std::swap(band[here], band[there]);
                        std::swap(homes[here], homes[there]);
                    }
                }
                // The swaps scramble the numbers, and Lowest takes a cell's front as its smallest,
                // so each cell is sorted. The band's first cell takes its start from bandStarts
                // because ends[c - 1] belongs to another band, which may not have written it yet.
                std::sort(vertices + (c == firstCell ? bandStarts[static_cast<std::size_t>(b)]
                                                     : ends[c - 1]),
                          vertices + ends[c]);
            }
        });
        if (shortOfMemory.load()) {
            return nullptr;
        }
        // A stopped band leaves its cells unfinished, so the flag is tested before BuildLevels
        // reads them.
        if (stopped.load() || !ix.BuildLevels(pool, threads)) {
            return nullptr;
        }
        return index;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Lays out the levels first, then fills them. A 5 x 3 grid gets levels of 3 x 2, 2 x 1 and 1 x 1
// at offsets 0, 6 and 8, with 9 entries in all.
bool VertexIndex::BuildLevels(WorkerPool& pool, int threads) {
    m_levels.push_back({0, m_columns, m_rows});
    while (m_levels.back().columns > 1 || m_levels.back().rows > 1) {
        const Level& below = m_levels.back();
        const Level next{m_lowestCount, (below.columns + 1) / 2, (below.rows + 1) / 2};
        m_lowestCount += int64_t{next.columns} * next.rows;
        m_levels.push_back(next);
    }
    // A grid of one cell has no coarser level and needs no array.
    if (m_lowestCount == 0) {
        return true;
    }
    m_lowest.reset(new (std::nothrow) int32_t[static_cast<std::size_t>(m_lowestCount)]);
    if (!m_lowest) {
        return false;
    }
    // Goes upwards one level at a time, as each block is computed from the finished level below.
    for (std::size_t level = 1; level < m_levels.size(); ++level) {
        const Level at = m_levels[level];
        const Level below = m_levels[level - 1];
        const auto l = static_cast<int32_t>(level);
        const int64_t parts = std::min<int64_t>(threads, at.rows);
        pool.Run(parts, [&](int64_t p) {
            const int64_t end = at.rows * (p + 1) / parts;
            for (auto r = static_cast<int32_t>(at.rows * p / parts); r < end; ++r) {
                for (int32_t c = 0; c < at.columns; ++c) {
                    // kNone is the largest int32_t, so empty blocks drop out of the minimum, and a
                    // block with nothing in it keeps kNone. The loop limits cut off the missing
                    // neighbour where the level below has an odd number of rows or columns.
                    int32_t lowest = kNone;
                    for (int32_t rr = 2 * r; rr < std::min(2 * r + 2, below.rows); ++rr) {
                        for (int32_t cc = 2 * c; cc < std::min(2 * c + 2, below.columns); ++cc) {
                            lowest = std::min(lowest, Lowest(l - 1, cc, rr));
                        }
                    }
                    m_lowest[at.offset + int64_t{r} * at.columns + c] = lowest;
                }
            }
        });
    }
    return true;
}

// With halfMin 0 and 1 step a half unit, column 1 holds x from 2 up to 4, and the widened bounds
// are 1.5 and 4.5.
drawing::BoundingBox VertexIndex::CellBounds(int32_t column, int32_t row) const {
    // A quarter cell on each side, and more than any rounding of the cell's own arithmetic.
    const auto span = [](int32_t k, int32_t count, double halfMin, double steps, double lo,
                         double hi, double& first, double& last) {
        first = lo;
        last = hi;
        if (!(steps > 0.0) || !std::isfinite(steps)) {
            return; // one column, or the minimum and everything else
        }
        constexpr double kSlack = 1e-12;
        // The outermost cells also take what Step clamps, so on their outer side they keep the
        // box's own edge.
        if (k > 0) {
            const double at = 2.0 * (halfMin + (k - 0.25) / steps);
            first = std::max(lo, at - (std::fabs(at) + std::fabs(lo)) * kSlack);
        }
        if (k < count - 1) {
            const double at = 2.0 * (halfMin + (k + 1.25) / steps);
            last = std::min(hi, at + (std::fabs(at) + std::fabs(lo)) * kSlack);
        }
    };
    drawing::BoundingBox bounds;
    span(column, m_columns, m_halfMinX, m_stepsX, m_box.minX, m_box.maxX, bounds.minX, bounds.maxX);
    span(row, m_rows, m_halfMinY, m_stepsY, m_box.minY, m_box.maxY, bounds.minY, bounds.maxY);
    return bounds;
}

// Joins the cells at the block's two opposite corners: the low one gives the minima, the high one
// the maxima. Blocks at the far edge are cut to the grid: at level 2, column 1 of a 7-column grid
// spans cells 4 to 6, not 4 to 7.
drawing::BoundingBox VertexIndex::BlockBounds(int32_t level, int32_t column, int32_t row) const {
    const int64_t span = int64_t{1} << level;
    const auto last = [span](int32_t k, int32_t count) {
        return static_cast<int32_t>(std::min<int64_t>((k + 1) * span, count) - 1);
    };
    const auto first = [span](int32_t k) { return static_cast<int32_t>(k * span); };
    const drawing::BoundingBox low = CellBounds(first(column), first(row));
    const drawing::BoundingBox high = CellBounds(last(column, m_columns), last(row, m_rows));
    return {low.minX, high.maxX, low.minY, high.maxY};
}
