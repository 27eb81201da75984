#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/GraphDrawingPlan.h"
#include "raster/BandGeometry.h"
#include "raster/GraphPixels.h"
#include "raster/LaneMask.h"
#include "raster/LineRaster.h"

// One lane's lines in one stripe of rows: the lines of chunks of vertices (and, without
// labels, their dots) set in the lane's mask, the short ones through ShortLineSquares; the lines
// that only QPainter draws kept in the order met. Positions come from `Table` (see
// PlacedOnTheFly.h).
template <typename Table> class LaneLines {
public:
    // `mask` started on the rows of `stripe`.
    LaneLines(const drawing::DrawingPlan& plan, const Table& table, const BandGeometry& geometry,
              LaneMask& mask, BandGeometry::Span stripe)
        : m_plan(plan), m_table(table), m_geometry(geometry), m_mask(mask), m_rowLo(stripe.lo),
          m_rowHi(stripe.hi), m_whole(stripe.lo == 0 && stripe.hi == geometry.Height()),
          m_w(uint32_t(geometry.Width())), m_stripeRows(uint32_t(stripe.hi - stripe.lo)) {}

    // The lines of chunk `chunk` of the geometry's line chunks; those for QPainter go to
    // `painted` unless it is null.
    void Chunk(int64_t chunk, std::vector<WideLine>* painted);

private:
    using Point = drawing::Point;
    // A line that the short ones' squares do not take, queued.
    struct Other {
        int32_t i, k;
        Point p, q;
    };
    static constexpr int kOthers = 64;

    // Inside the image and the stripe. In 64 bits: positions saturate at either end of 32.
    bool Inside(Point p) const {
        return uint32_t(p.x) < m_w && uint64_t(int64_t{p.y} - m_rowLo) < m_stripeRows;
    }
    bool Hold(int32_t y) const { return m_whole || (y >= m_rowLo && y < m_rowHi); }
    // The parts of a vertex's turn in Chunk, inlined into it as they were written there.
    // The dot at p; `square` when p is inside the image and the stripe.
    [[gnu::always_inline]] inline void PutDot(Point p, bool square) const;
    // The short lines from vertex i at p to its `neighbours`, as a square about p; the other
    // lines queued for Flush.
    [[gnu::always_inline]] inline uint64_t NearSquare(int32_t i, Point p,
                                                      std::span<const int32_t> neighbours,
                                                      bool square, const uint64_t* squares,
                                                      std::vector<WideLine>* painted);
    // Draws the queued lines, after asking for the lists that a long line's pairing reads.
    void Flush(std::vector<WideLine>* painted);
    // Whether a line, inside the image, is long enough and its ends' blocks of tiles not yet
    // full enough that looking through the other end's list is cheaper than stepping it again.
    bool PairingWorthIt(Point p, Point q) const;
    // The line from vertex i at p to vertex k at q, the stripe's rows of it.
    void Line(int64_t i, Point p, int64_t k, Point q, std::vector<WideLine>* painted);
    // The pixels of `s` in the stripe's rows and the image's columns; `inside` when all of them
    // are there.
    void Plot(const raster::LineSteps& s, bool inside);

    const drawing::DrawingPlan& m_plan;
    const Table m_table;
    const BandGeometry& m_geometry;
    LaneMask& m_mask;
    int32_t m_rowLo;
    int32_t m_rowHi;
    bool m_whole; // the stripe is the whole image
    uint32_t m_w;
    uint32_t m_stripeRows;
    Other m_others[kOthers];
    int m_pending = 0;
};
