#include "raster/LaneLines.h"

#include <algorithm>
#include <cstdlib>
#include <type_traits>

#include "core/GraphModel.h"
#include "raster/DotPixels.h"
#include "raster/PlacedOnTheFly.h"
#include "raster/ShortLineSquares.h"

using drawing::DrawingPlan;
using drawing::Point;

namespace {

// Lines at least this long listed at both ends are drawn from one end only: both directions
// give the same pixels, and skipping one is worth looking through the other end's list, unless
// the blocks of tiles at both ends are full already and the stepping passes over them.
constexpr int32_t kPairedLineLength = 48;

// The neighbours' positions are asked for some lines ahead of their use, so that the
// scattered reads overlap.
constexpr int64_t kAhead = 32;

} // namespace

template <typename Table>
void LaneLines<Table>::Chunk(int64_t chunk, std::vector<WideLine>* painted) {
    using P = std::remove_cvref_t<decltype(m_table[0])>;
    const GraphModel& graph = m_plan.Graph();
    const int64_t n = m_plan.Count();
    const int64_t begin = chunk * BandGeometry::kLineChunk;
    const int64_t end = std::min(n, begin + BandGeometry::kLineChunk);
    const bool dots = m_geometry.DotsInMasks();
    const uint64_t* const squares = ShortLineSquares::Table().square; // once, not per line
    int64_t ahead = begin;
    int64_t linesAhead = 0;
    for (int64_t i = begin; i < end; ++i) {
        // Written out here rather than as a function of their own: the compiler takes a function
        // of prefetches and reads alone for one without effects, and drops them.
        for (; ahead < end && linesAhead < kAhead; ++ahead) {
            const std::span<const int32_t> next = graph.Neighbours(int32_t(ahead));
            // And the tile of its square, which the gathered lines push out of the cache.
            if (const P at = m_table[ahead]; Inside(Point{at.x, at.y})) {
                __builtin_prefetch(&m_mask.Tile(at.x >> 3, at.y >> 3), 1);
                if (dots) {
                    __builtin_prefetch(&m_mask.DotTile(at.x >> 3, at.y >> 3), 1);
                }
            }
            for (const int32_t k : next) {
                if (k >= 0 && k < n) {
                    Prefetch(m_table, k);
                }
            }
            linesAhead += int64_t(next.size());
        }
        const std::span<const int32_t> neighbours = graph.Neighbours(int32_t(i));
        linesAhead -= int64_t(neighbours.size());
        if (!dots && neighbours.empty()) {
            continue;
        }
        const P own = m_table[i];
        const Point p{own.x, own.y};
        const bool square = Inside(p);
        if (dots && m_plan.DotShows(p)) {
            PutDot(p, square);
        }
        const uint64_t near = NearSquare(int32_t(i), p, neighbours, square, squares, painted);
        if (near != 0) {
            ShortLineSquares::Put(p.x, p.y, near, [&](int64_t tx, int64_t ty, uint64_t bits) {
                m_mask.Or(tx, ty, bits);
            });
        }
    }
    Flush(painted);
}

template <typename Table> void LaneLines<Table>::PutDot(Point p, bool square) const {
    if (square && uint32_t(p.x) - 1 < m_w - 1 && int64_t{p.y} - 1 >= m_rowLo) {
        ShortLineSquares::Put(
            p.x, p.y, ShortLineSquares::kDot,
            [&](int64_t tx, int64_t ty, uint64_t bits) { m_mask.DotTile(tx, ty) |= bits; });
    } else {
        raster::ForEachDotPixel(p, int32_t(m_w), m_rowLo, m_rowHi, [&](int64_t x, int64_t y) {
            m_mask.DotTile(x >> 3, y >> 3) |= LaneMask::Bit(x, y);
        });
    }
}

template <typename Table>
uint64_t LaneLines<Table>::NearSquare(int32_t i, Point p, std::span<const int32_t> neighbours,
                                      bool square, const uint64_t* squares,
                                      std::vector<WideLine>* painted) {
    constexpr int kNear = ShortLineSquares::kNear;
    // kNear pixels or more inside the image's and the stripe's edges, p's square holds the
    // other ends.
    const bool deep = int64_t{p.x} >= kNear && int64_t{p.x} + kNear < int64_t{m_w} &&
                      int64_t{p.y} >= int64_t{m_rowLo} + kNear && int64_t{p.y} + kNear < m_rowHi;
    const auto n = uint32_t(m_plan.Count());
    uint64_t near = 0;
    for (const int32_t k : neighbours) {
        if (uint32_t(k) >= n) {
            continue;
        }
        const auto t = m_table[k];
        const Point q{t.x, t.y};
        const auto dx = uint64_t(int64_t{q.x} - p.x + kNear);
        const auto dy = uint64_t(int64_t{q.y} - p.y + kNear);
        if (dx <= 2 * kNear && dy <= 2 * kNear && (deep || (square && Inside(q)))) {
            near |= squares[dy * ShortLineSquares::kSide + dx];
            continue;
        }
        m_others[m_pending++] = {i, k, p, q};
        if (m_pending == kOthers) {
            Flush(painted);
        }
    }
    return near;
}

template <typename Table> void LaneLines<Table>::Flush(std::vector<WideLine>* painted) {
    for (int b = 0; b < m_pending; ++b) {
        const Other& o = m_others[b];
        if (o.i > o.k && PairingWorthIt(o.p, o.q)) {
            __builtin_prefetch(m_plan.Graph().Neighbours(o.k).data());
        }
    }
    for (int b = 0; b < m_pending; ++b) {
        const Other& o = m_others[b];
        Line(o.i, o.p, o.k, o.q, painted);
    }
    m_pending = 0;
}

template <typename Table> bool LaneLines<Table>::PairingWorthIt(Point p, Point q) const {
    if (std::max(std::llabs(int64_t{p.x} - q.x), std::llabs(int64_t{p.y} - q.y)) <
        kPairedLineLength) {
        return false;
    }
    // Ends outside the image or the stripe are left to Line.
    if (!Inside(p) || !Inside(q)) {
        return true;
    }
    return !(m_mask.BlockFull(p.x >> 3, p.y >> 3) && m_mask.BlockFull(q.x >> 3, q.y >> 3));
}

template <typename Table>
void LaneLines<Table>::Line(int64_t i, Point p, int64_t k, Point q,
                            std::vector<WideLine>* painted) {
    Point a;
    Point e;
    if (!m_plan.LineEnds(i, p, k, q, a, e)) {
        return;
    }
    const auto h = uint32_t(m_geometry.Height());
    if (uint32_t(a.x) < m_w && uint32_t(e.x) < m_w && uint32_t(a.y) < h && uint32_t(e.y) < h) {
        if (!m_whole && ((a.y < m_rowLo && e.y < m_rowLo) || (a.y >= m_rowHi && e.y >= m_rowHi))) {
            return;
        }
        int32_t mx = 0;
        int32_t my = 0;
        if (raster::ShortLine(a.x, a.y, e.x, e.y, mx, my) && Hold(a.y) && Hold(e.y)) {
            m_mask.Set(a.x, a.y);
            m_mask.Set(mx, my);
            m_mask.Set(e.x, e.y);
            return;
        }
        // Within the image, a line is stepped alike from either end (see StepsBetween), so
        // of an edge listed at both ends, and kept as it is at both, one copy is enough.
        if (i > k && a.x == p.x && a.y == p.y && e.x == q.x && e.y == q.y && PairingWorthIt(a, e)) {
            for (const int32_t back : m_plan.Graph().Neighbours(int32_t(k))) {
                if (back == i) {
                    return;
                }
            }
        }
        Plot(raster::StepsBetween(a.x, a.y, e.x, e.y), m_whole);
        return;
    }
    raster::LineSteps steps;
    switch (raster::PrepareLine(a.x, a.y, e.x, e.y, int32_t(m_w), int32_t(h), steps)) {
    case raster::LineKind::Nothing:
        break;
    case raster::LineKind::Steps:
        Plot(steps, false);
        break;
    case raster::LineKind::Painter:
        if (painted != nullptr) {
            painted->push_back({a.x, a.y, e.x, e.y});
        }
        break;
    }
}

template <typename Table> void LaneLines<Table>::Plot(const raster::LineSteps& s, bool inside) {
    int64_t a = s.first;
    int64_t b = s.end;
    if (!inside) {
        raster::Visible(s, int32_t(m_w), m_rowLo, m_rowHi, a, b);
    }
    if (a < b) {
        const int64_t minor = s.MinorAt(a);
        if (s.yMajor) {
            m_mask.PlotRun<true>(a, b, minor, s.step);
        } else {
            m_mask.PlotRun<false>(a, b, minor, s.step);
        }
    }
}

// Only the entry point: the parts it calls are inlined into it.
template void LaneLines<const drawing::SmallPoint*>::Chunk(int64_t, std::vector<WideLine>*);
template void LaneLines<const drawing::Point*>::Chunk(int64_t, std::vector<WideLine>*);
template void LaneLines<PlacedOnTheFly>::Chunk(int64_t, std::vector<WideLine>*);
