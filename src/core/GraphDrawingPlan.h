#pragma once

// The arithmetic of one drawing, shared by DrawGraph on any surface and by the parallel image
// path: the fit, the view transform, the position table, and which dots, labels and lines a
// zoomed view keeps. At the fitted view it is exactly the plain arithmetic of the fit.

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

#include "core/DrawSurface.h"
#include "core/GraphDrawing.h"
#include "core/GraphModel.h"
#include "core/HugePageBuffer.h"

class WorkerPool;

namespace drawing {

constexpr int32_t kIntMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kIntMax = std::numeric_limits<int32_t>::max();

// Truncates toward zero and saturates into 32 bits; NaN (0 x inf from extreme ranges) gives 0.
inline int32_t TruncSat(double v) {
    if (std::isnan(v)) {
        return 0;
    }
    if (v <= -2147483649.0) {
        return kIntMin;
    }
    if (v >= 2147483648.0) {
        return kIntMax;
    }
    return static_cast<int32_t>(v);
}

inline int32_t AddSat(int32_t a, int32_t b) {
    const int64_t s = int64_t{a} + b;
    return s < kIntMin ? kIntMin : s > kIntMax ? kIntMax : static_cast<int32_t>(s);
}

struct Point {
    int32_t x = 0;
    int32_t y = 0;
};

// A position that fits in 16 bits a side: the lines' scattered reads then touch half the
// memory (the usual case, any client area up to 32767 wide).
struct SmallPoint {
    int16_t x = 0;
    int16_t y = 0;
};

// Vertex i's marks at its position p: the dot is the ellipse in the box from p - 1 to p + 1, and
// its label, the number i + 1 in decimal, has its top-left corner two units right of and below
// p. Each label follows its own dot.
constexpr int32_t kLabelOffset = 2;
inline Point LabelCorner(Point p) {
    return {AddSat(p.x, kLabelOffset), AddSat(p.y, kLabelOffset)};
}

// The text of vertex i's label, kept in the object until the next call.
class LabelText {
public:
    std::string_view Of(int64_t i) {
        const auto end = std::to_chars(m_text, m_text + sizeof m_text, i + 1).ptr;
        return {m_text, static_cast<std::size_t>(end - m_text)};
    }

private:
    char m_text[24];
};

// Under a zoom, lines are cut to the view grown by this margin before their ends become
// integers, and the surface clips the rest.
constexpr int32_t kClipMargin = 64;
// Under a zoom, a label is kept while its corner lies within this distance left of or above
// the view (its text runs right and down from there).
constexpr int32_t kLabelReach = 1 << 14;

// One axis of the fit. A zero range has no finite scale; its vertices go to the middle of the
// square.
struct AxisFit {
    double minimum = 0.0;
    double scale = 0.0;
    int32_t offset = 0;
    bool flat = false;
    double side = 0.0;

    // The real-valued fitted position.
    double Fitted(double v) const {
        return flat ? offset + side * 0.5 : (v - minimum) * scale + offset;
    }
    int32_t Place(double v) const { return TruncSat(Fitted(v)); }

    bool Ordered() const { return flat || (scale > 0.0 && std::isfinite(scale)); }

    // The coordinates whose fitted position may lie in [lo, hi] (see DrawingPlan::ModelSpanX).
    bool Span(double lo, double hi, double& first, double& last) const {
        constexpr double kAll = std::numeric_limits<double>::infinity();
        constexpr double kSlack = 1e-9; // relative; the inverse is a few roundings off
        if (std::isnan(lo) || std::isnan(hi)) {
            first = -kAll; // a view without finite numbers puts every dot on one point
            last = kAll;
            return true;
        }
        if (lo > hi) {
            return false;
        }
        if (!Ordered() || flat) {
            const double at = Fitted(minimum);
            if (flat && std::isfinite(at) && (at < lo - 1.0 || at > hi + 1.0)) {
                return false;
            }
            first = -kAll;
            last = kAll;
            return true;
        }
        first = (lo - offset) / scale + minimum;
        last = (hi - offset) / scale + minimum;
        first -= (std::fabs(first) + std::fabs(minimum)) * kSlack + 1.0 / scale;
        last += (std::fabs(last) + std::fabs(minimum)) * kSlack + 1.0 / scale;
        return true;
    }
};

// A bounding box found with the strict comparisons of a scan in vertex order.
struct BoundingBox {
    double minX = 0.0, maxX = 0.0, minY = 0.0, maxY = 0.0;
};

// Scans [begin, end) on top of `box`, which starts as vertex 0's point.
inline void ExtendBox(BoundingBox& box, const double* xs, const double* ys, int64_t begin,
                      int64_t end) {
    for (int64_t i = begin; i < end; ++i) {
        if (xs[i] < box.minX) {
            box.minX = xs[i];
        }
        if (xs[i] > box.maxX) {
            box.maxX = xs[i];
        }
        if (ys[i] < box.minY) {
            box.minY = ys[i];
        }
        if (ys[i] > box.maxY) {
            box.maxY = ys[i];
        }
    }
}

// The box of every vertex of a loaded graph, joined from at most `threads` parts found on `pool`
// exactly as the scan in vertex order finds it. May throw std::bad_alloc.
BoundingBox FindBoundingBox(const GraphModel& graph, WorkerPool& pool, int threads);

// The fit, the view and the positions of one drawing.
class DrawingPlan {
public:
    // How many vertices a task of the parallel passes takes at least, and how often the passes
    // look at the cancel flag.
    static constexpr int64_t kMinChunk = 16384;
    static constexpr int64_t kCancelEvery = 4096;

    // Finds the bounding box and the fit of `graph` in `client` under `view`, then every
    // position, spread over `threads` tasks of the shared worker pool (1: all on the caller).
    // Done with Empty() when there is nothing to draw. Never throws.
    // Without `table` no position table is built (both accessors below stay null) and the
    // caller places each vertex itself with Place: for graphs whose table would take more
    // memory than it saves time.
    DrawStatus Prepare(const GraphModel& graph, SurfaceSize client, const DrawControl& control,
                       int threads, bool table = true);
    // The fit and the view alone, from the graph's box as FindBoundingBox gave it: what
    // Prepare without a table does, without the pass over the vertices. For a graph with at
    // least one vertex.
    void Fit(const GraphModel& graph, SurfaceSize client, const ViewTransform& view,
             const BoundingBox& box);

    bool Empty() const { return m_n == 0; }
    int32_t Count() const { return m_n; }
    bool Fitted() const { return m_fitted; }
    SurfaceSize Client() const { return m_client; }
    const GraphModel& Graph() const { return *m_graph; }
    // Exactly one of these is set once Prepare is done with a table.
    const SmallPoint* SmallPositions() const {
        return reinterpret_cast<const SmallPoint*>(m_small.Data());
    }
    const Point* Positions() const { return reinterpret_cast<const Point*>(m_wide.Data()); }

    Point Place(int64_t i) const { return PlacePoint(m_xs[i], m_ys[i]); }
    // Where a vertex at (x, y) would be drawn; non-decreasing in x and in y when Monotone().
    Point PlacePoint(double x, double y) const {
        if (m_fitted) {
            return {m_fitX.Place(x), m_fitY.Place(y)};
        }
        return {TruncSat(RealXAt(x)), TruncSat(RealYAt(y))};
    }
    // Whether neither the fit nor the view can give NaN, which turns the order of the
    // positions around (a range beyond the doubles, one too small to divide by).
    bool Monotone() const {
        return m_fitX.Ordered() && m_fitY.Ordered() && std::isfinite(m_view.scale) &&
               std::isfinite(m_view.offsetX) && std::isfinite(m_view.offsetY);
    }
    // Vertex i's position from whichever table there is, else placed now: for passes that do
    // not go over the vertices in bulk.
    Point PositionAt(int64_t i) const {
        if (const SmallPoint* small = SmallPositions()) {
            return {small[i].x, small[i].y};
        }
        if (const Point* wide = Positions()) {
            return wide[i];
        }
        return Place(i);
    }
    // Asks for vertex i's coordinates ahead of a Place.
    void PrefetchCoordinates(int64_t i) const {
        __builtin_prefetch(m_xs + i);
        __builtin_prefetch(m_ys + i);
    }
    // The real-valued position under the view.
    double RealX(int64_t i) const { return RealXAt(m_xs[i]); }
    double RealY(int64_t i) const { return RealYAt(m_ys[i]); }
    double RealXAt(double x) const { return m_fitX.Fitted(x) * m_view.scale + m_view.offsetX; }
    double RealYAt(double y) const { return m_fitY.Fitted(y) * m_view.scale + m_view.offsetY; }

    // The model coordinates whose real position under the view lies in [lo, hi] along x (or
    // y), widened for rounding: a superset, for choosing candidates that Place then decides.
    // False when none can; an axis without a finite scale gives every coordinate.
    bool ModelSpanX(double lo, double hi, double& first, double& last) const {
        return m_fitX.Span((lo - m_view.offsetX) / m_view.scale,
                           (hi - m_view.offsetX) / m_view.scale, first, last);
    }
    bool ModelSpanY(double lo, double hi, double& first, double& last) const {
        return m_fitY.Span((lo - m_view.offsetY) / m_view.scale,
                           (hi - m_view.offsetY) / m_view.scale, first, last);
    }

    // Whether the dot at p may show. At the fitted view every dot is drawn.
    bool DotShows(Point p) const {
        return m_fitted ||
               (p.x >= -1 && p.y >= -1 && p.x <= m_client.width + 1 && p.y <= m_client.height + 1);
    }
    // Draws vertex i's dot at p on `surface`, then, with `label`, its label: those that may
    // show.
    void DrawMarks(DrawSurface& surface, int64_t i, Point p, bool label, LabelText& text) const {
        if (DotShows(p)) {
            surface.Ellipse(AddSat(p.x, -1), AddSat(p.y, -1), AddSat(p.x, 1), AddSat(p.y, 1));
        }
        if (label && LabelShows(p)) {
            const Point corner = LabelCorner(p);
            surface.TextOut(corner.x, corner.y, text.Of(i));
        }
    }
    // Whether the label of the vertex at p may show.
    bool LabelShows(Point p) const {
        return m_fitted ||
               (p.x >= -kLabelReach && p.y >= -kLabelReach && p.x <= m_client.width + kClipMargin &&
                p.y <= m_client.height + kClipMargin);
    }

    // The ends to draw for the line from vertex i at pi to vertex k at pk: pi and pk at the
    // fitted view; under a zoom, false when the line misses the view, the integer ends when
    // both lie near the view, else the true line cut to the view and its margin in doubles.
    bool LineEnds(int64_t i, Point pi, int64_t k, Point pk, Point& a, Point& b) const {
        if (m_fitted) {
            a = pi;
            b = pk;
            return true;
        }
        const int32_t lo = -kClipMargin;
        const int32_t hiX = m_client.width + kClipMargin;
        const int32_t hiY = m_client.height + kClipMargin;
        // An integer position beyond a side means the real one is beyond it too.
        if ((pi.x < lo && pk.x < lo) || (pi.x > hiX && pk.x > hiX) || (pi.y < lo && pk.y < lo) ||
            (pi.y > hiY && pk.y > hiY)) {
            return false;
        }
        if (pi.x >= lo && pi.x <= hiX && pi.y >= lo && pi.y <= hiY && pk.x >= lo && pk.x <= hiX &&
            pk.y >= lo && pk.y <= hiY) {
            a = pi;
            b = pk;
            return true;
        }
        return ClipToView(RealX(i), RealY(i), RealX(k), RealY(k), a, b);
    }

    // Cuts the line between two real points to the view and its margin; false when nothing of
    // it is left. An end within the rectangle stays exactly where it was.
    bool ClipToView(double x1, double y1, double x2, double y2, Point& a, Point& b) const;

private:
    template <typename P>
    DrawStatus PlaceAll(HugePageBuffer& table, const DrawControl& control, int threads, bool& fits);

    int32_t m_n = 0;
    const double* m_xs = nullptr;
    const double* m_ys = nullptr;
    const GraphModel* m_graph = nullptr;
    SurfaceSize m_client;
    ViewTransform m_view;
    bool m_fitted = true;
    AxisFit m_fitX;
    AxisFit m_fitY;
    // The position tables, filled once by several threads: huge pages when large.
    HugePageBuffer m_small;
    HugePageBuffer m_wide;
};

} // namespace drawing
