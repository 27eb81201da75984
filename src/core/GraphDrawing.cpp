#include "core/GraphDrawing.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include "core/GraphModel.h"
#include "core/DrawSurface.h"

namespace {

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

constexpr int32_t kIntMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kIntMax = std::numeric_limits<int32_t>::max();

// Truncates toward zero and saturates into 32 bits; NaN (0 x inf from extreme ranges) gives 0.
int32_t TruncSat(double v) {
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

int32_t AddSat(int32_t a, int32_t b) {
    const int64_t s = int64_t{a} + b;
    return s < kIntMin ? kIntMin : s > kIntMax ? kIntMax : static_cast<int32_t>(s);
}

// One axis of the fit. A zero range has no finite scale; its vertices go to the middle of the
// square.
struct AxisFit {
    double minimum = 0.0;
    double scale = 0.0;
    int32_t offset = 0;
    bool flat = false;
    double side = 0.0;

    int32_t Place(double v) const {
        if (flat) {
            return TruncSat(offset + side * 0.5);
        }
        return TruncSat((v - minimum) * scale + offset);
    }
};

// Fills `table` with every vertex's position; false at the first that does not fit P.
template <typename P>
bool PlaceAll(const AxisFit& fitX, const AxisFit& fitY, const double* xs, const double* ys,
              std::vector<P>& table) {
    using Coord = decltype(P::x);
    constexpr int32_t lo = std::numeric_limits<Coord>::min();
    constexpr int32_t hi = std::numeric_limits<Coord>::max();
    for (std::size_t i = 0; i < table.size(); ++i) {
        const int32_t x = fitX.Place(xs[i]);
        const int32_t y = fitY.Place(ys[i]);
        if constexpr (sizeof(Coord) < sizeof(int32_t)) {
            if (x < lo || x > hi || y < lo || y > hi) {
                return false;
            }
        }
        table[i] = {static_cast<Coord>(x), static_cast<Coord>(y)};
    }
    return true;
}

// The dots (with labels) and the lines, from the positions table.
template <typename P>
void DrawWithPositions(const GraphModel& graph, const std::vector<P>& positions,
                       const DisplayOptions& options, DrawSurface& surface) {
    const auto n = static_cast<int32_t>(positions.size());

    // Pens; remember the surface's own.
    const Pen vertexPen{ColourFromIndex(options.nVertexColor), false};
    const Pen edgePen{ColourFromIndex(options.nEdgeColor), false};
    const Pen previousPen = surface.SelectPen(vertexPen);

    // Every dot, each followed by its label.
    char label[16];
    for (int32_t i = 0; i < n; ++i) {
        const Point p{positions[static_cast<std::size_t>(i)].x,
                      positions[static_cast<std::size_t>(i)].y};
        surface.Ellipse(AddSat(p.x, -1), AddSat(p.y, -1), AddSat(p.x, 1), AddSat(p.y, 1));
        if (options.bShowLabels) {
            const auto end = std::to_chars(label, label + sizeof label, int64_t{i} + 1).ptr;
            surface.TextOut(AddSat(p.x, 2), AddSat(p.y, 2),
                            std::string_view(label, static_cast<std::size_t>(end - label)));
        }
    }

    // One line per listed neighbour; an index outside the table draws none. The
    // neighbours' positions are gathered a batch at a time, apart from the surface calls, so
    // that the scattered reads overlap.
    surface.SelectPen(edgePen);
    constexpr std::size_t kBatch = 512;
    Point from[kBatch];
    Point to[kBatch];
    std::size_t pending = 0;
    auto emit = [&] {
        for (std::size_t b = 0; b < pending; ++b) {
            surface.MoveTo(from[b].x, from[b].y);
            surface.LineTo(to[b].x, to[b].y);
        }
        pending = 0;
    };
    const P* const table = positions.data();
    for (int32_t i = 0; i < n; ++i) {
        const Point origin{table[i].x, table[i].y};
        for (const int32_t k : graph.Neighbours(i)) {
            if (k < 0 || k >= n) {
                continue;
            }
            from[pending] = origin;
            const P target = table[k];
            to[pending] = {target.x, target.y};
            if (++pending == kBatch) {
                emit();
            }
        }
    }
    emit();

    // The surface's own pen again.
    surface.RestorePen(previousPen);
}

} // namespace

Rgb ColourFromIndex(int32_t index) {
    switch (index) {
    case 0:
        return {0, 0, 0};
    case 2:
        return {0, 0, 255};
    default:
        return {255, 0, 0};
    }
}

void DrawGraph(const GraphModel& graph, const DisplayOptions& options, DrawSurface& surface) {
    // The fitting rectangle; its left and top are 0.
    const SurfaceSize client = surface.ClientSize();
    const int32_t W = client.width;
    const int32_t H = client.height;
    constexpr int32_t left = 0;
    constexpr int32_t top = 0;

    // Nothing loaded, or no vertices.
    if (!graph.IsLoaded()) {
        return;
    }
    const int32_t n = graph.VertexCount();
    if (n < 1) {
        return;
    }
    const double* const xs = graph.X();
    const double* const ys = graph.Y();

    // Bounding box, strict comparisons.
    double minX = xs[0], maxX = xs[0];
    double minY = ys[0], maxY = ys[0];
    for (int32_t i = 1; i < n; ++i) {
        if (xs[i] < minX) {
            minX = xs[i];
        }
        if (xs[i] > maxX) {
            maxX = xs[i];
        }
        if (ys[i] < minY) {
            minY = ys[i];
        }
        if (ys[i] > maxY) {
            maxY = ys[i];
        }
    }

    // Ranges, the square's side (kept fractional), its offsets, one scale per axis.
    const double RX = maxX - minX;
    const double RY = maxY - minY;
    const int32_t D = W < H ? W : H;
    const double S = D * 0.9;
    const int32_t offX = TruncSat((W - S) * 0.5 + left);
    const int32_t offY = TruncSat((H - S) * 0.5 + top);
    AxisFit fitX{minX, 0.0, offX, RX == 0.0, S};
    AxisFit fitY{minY, 0.0, offY, RY == 0.0, S};
    if (!fitX.flat) {
        fitX.scale = S / RX;
    }
    if (!fitY.flat) {
        fitY.scale = S / RY;
    }

    // Positions; no vertical flip. One table only: 16-bit when every position fits, else the
    // 32-bit one, built after the small one is freed.
    std::vector<SmallPoint> compact(static_cast<std::size_t>(n));
    if (PlaceAll(fitX, fitY, xs, ys, compact)) {
        DrawWithPositions(graph, compact, options, surface);
        return;
    }
    std::vector<SmallPoint>().swap(compact);
    std::vector<Point> positions(static_cast<std::size_t>(n));
    PlaceAll(fitX, fitY, xs, ys, positions);
    DrawWithPositions(graph, positions, options, surface);
}

DrawStatus DrawGraph(const GraphModel& graph, const DisplayOptions& options, DrawSurface& surface,
                     const DrawControl& control) {
    if (control.Cancelled()) {
        return DrawStatus::Cancelled;
    }
    try {
        DrawGraph(graph, options, surface);
    } catch (const std::bad_alloc&) {
        return DrawStatus::OutOfMemory;
    }
    return control.Cancelled() ? DrawStatus::Cancelled : DrawStatus::Done;
}
