#include "DrawFuzzBody.h"

#include <QFont>
#include <QGuiApplication>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/GraphDrawing.h"
#include "core/GraphDrawingPlan.h"
#include "core/GraphModel.h"
#include "core/LayoutReader.h"
#include "draw/GraphImage.h"
#include "draw/ImagePixels.h"
#include "draw/RasterSurface.h"
#include "raster/GraphPixels.h"

namespace {

// The drawing's parameters come from a hash of the whole input rather than from chosen bytes:
// a layout's own bytes are mostly digits and spaces, and every mutation should try new ones.
class Draws {
public:
    Draws(const uint8_t* data, std::size_t size, uint64_t salt) : m_state(14695981039346656037u) {
        for (std::size_t i = 0; i < size; ++i)
            m_state = (m_state ^ data[i]) * 1099511628211u;
        m_state ^= salt * 0x9e3779b97f4a7c15u;
    }
    // splitmix64
    uint64_t Next() {
        uint64_t z = (m_state += 0x9e3779b97f4a7c15u);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
        return z ^ (z >> 31);
    }
    int Below(int n) { return int(Next() % uint64_t(n)); }
    double Unit() { return double(Next() >> 11) * 0x1p-53; } // [0, 1)

private:
    uint64_t m_state;
};

// Where vertex i lies in the fitted drawing, near enough to zoom in about it.
double FittedAt(const double* v, int32_t n, int32_t i, int side, int client) {
    double lo = v[0], hi = v[0];
    for (int32_t k = 1; k < n; ++k) {
        lo = std::min(lo, v[k]);
        hi = std::max(hi, v[k]);
    }
    const double s = std::min(side, client) * 0.9;
    const double off = std::trunc((client - s) * 0.5);
    return hi > lo ? off + (v[i] - lo) * (s / (hi - lo)) : client * 0.5;
}

// The ways a user zooms and pans, and some a user cannot reach: the view's contract is only
// scale >= 1.
ViewTransform PickView(Draws& r, const GraphModel& graph, int w, int h) {
    ViewTransform view;
    switch (r.Below(6)) {
    case 0:
    case 1:
        break; // fitted
    case 2: {
        // Zoomed and panned within the view's bounds: the window's centre on the drawing.
        view.scale = r.Below(4) == 0 ? 1.0 : std::exp2(r.Unit() * 8.0);
        view.offsetX = w / 2.0 - w * view.scale * r.Unit();
        view.offsetY = h / 2.0 - h * view.scale * r.Unit();
        break;
    }
    case 3: {
        // Deep, about a vertex, up to the viewer's largest zoom (2^24).
        const int32_t n = graph.VertexCount();
        const int32_t i = int32_t(r.Next() % uint64_t(n));
        view.scale = std::exp2(r.Unit() * 24.0);
        const double px = FittedAt(graph.X(), n, i, h, w);
        const double py = FittedAt(graph.Y(), n, i, w, h);
        view.offsetX = w / 2.0 - px * view.scale + (r.Unit() - 0.5) * w;
        view.offsetY = h / 2.0 - py * view.scale + (r.Unit() - 0.5) * h;
        break;
    }
    case 4: {
        // Powers of two and whole or half offsets: positions that land exactly on a pixel's
        // edge or centre.
        view.scale = std::exp2(double(r.Below(25)));
        view.offsetX = std::floor(w / 2.0 - w * view.scale * r.Unit()) + 0.5 * r.Below(2);
        view.offsetY = std::floor(h / 2.0 - h * view.scale * r.Unit()) + 0.5 * r.Below(2);
        break;
    }
    default: {
        // Beyond what the viewer sends: huge scales and offsets, saturated positions.
        static const double kOffsets[] = {0.0,           1e9,   -1e9,  2147483647.0,
                                          -2147483648.5, 1e300, -1e300};
        view.scale = std::exp2(r.Unit() * 64.0);
        view.offsetX = kOffsets[r.Below(7)] + (r.Unit() - 0.5) * w * view.scale;
        view.offsetY = kOffsets[r.Below(7)] + (r.Unit() - 0.5) * h * view.scale;
        break;
    }
    }
    return view;
}

const char* DrawStatusName(DrawStatus status) {
    switch (status) {
    case DrawStatus::Done:
        return "done";
    case DrawStatus::Cancelled:
        return "cancelled";
    case DrawStatus::OutOfMemory:
        return "out of memory";
    }
    return "?";
}

std::string Hex(QRgb pixel) {
    char text[16];
    std::snprintf(text, sizeof text, "%06x", unsigned(pixel & 0xffffff));
    return text;
}

// One input's drawing.
struct DrawCase {
    int w = 1, h = 1;
    DisplayOptions options;
    QFont font;
    int threads = 2;
    PositionTable table = PositionTable::Auto;
    DrawControl control;
};

DrawCase PickCase(const uint8_t* data, std::size_t size, uint64_t salt, const GraphModel& graph) {
    Draws r(data, size, salt);
    DrawCase c;
    // A quarter of the images tiny, so that a band or the image has fewer rows than a tile.
    const int limit = r.Below(4) == 0 ? 24 : 300;
    c.w = 1 + r.Below(limit);
    c.h = 1 + r.Below(limit);
    c.options.nVertexColor = r.Below(3);
    c.options.nEdgeColor = r.Below(3);
    c.options.bShowLabels = r.Below(2) == 1;
    static const int kPixelSizes[] = {0, 9, 17, 30}; // 0: the application's font
    c.font = QGuiApplication::font();
    if (const int pixels = kPixelSizes[r.Below(4)]; pixels > 0)
        c.font.setPixelSize(pixels);
    c.threads = 2 + r.Below(7);
    // Small graphs get a position table by default; the positions worked out on the fly must
    // give the same pixels.
    static const PositionTable kTables[] = {PositionTable::Auto, PositionTable::Always,
                                            PositionTable::Never};
    c.table = kTables[r.Below(3)];
    c.control.view = PickView(r, graph, c.w, c.h);
    return c;
}

std::string Describe(const DrawCase& c) {
    char text[320];
    std::snprintf(text, sizeof text,
                  "%dx%d, %d threads, %s position table, colours %d/%d, labels %s, pixel size "
                  "%d, view %.17g %.17g %.17g",
                  c.w, c.h, c.threads,
                  c.table == PositionTable::Never    ? "no"
                  : c.table == PositionTable::Always ? "a"
                                                     : "the default",
                  c.options.nVertexColor, c.options.nEdgeColor,
                  c.options.bShowLabels ? "on" : "off", c.font.pixelSize(), c.control.view.scale,
                  c.control.view.offsetX, c.control.view.offsetY);
    return text;
}

// The pixels where `other` differs from `serial`, the first few named; empty when none.
std::string Differences(const QImage& serial, const QImage& other, const char* name) {
    std::string differences;
    int count = 0;
    for (int y = 0; y < serial.height(); ++y) {
        const QRgb* s = reinterpret_cast<const QRgb*>(serial.constScanLine(y));
        const QRgb* p = reinterpret_cast<const QRgb*>(other.constScanLine(y));
        for (int x = 0; x < serial.width(); ++x) {
            if (s[x] != p[x] && count++ < 8)
                differences += " (" + std::to_string(x) + "," + std::to_string(y) + ") serial " +
                               Hex(s[x]) + " " + name + " " + Hex(p[x]) + ";";
        }
    }
    return count == 0 ? std::string() : std::to_string(count) + " pixels differ:" + differences;
}

} // namespace

std::string DescribeDrawInput(const uint8_t* data, std::size_t size, uint64_t salt) {
    GraphModel graph;
    if (!ReadLayoutBuffer(reinterpret_cast<const char*>(data), size, graph, "fuzz.layout"))
        return {};
    return Describe(PickCase(data, size, salt, graph));
}

std::string CheckDrawInput(const uint8_t* data, std::size_t size, uint64_t salt) {
    GraphModel graph;
    if (!ReadLayoutBuffer(reinterpret_cast<const char*>(data), size, graph, "fuzz.layout"))
        return {};
    const DrawCase c = PickCase(data, size, salt, graph);

    QImage serial(c.w, c.h, QImage::Format_RGB32);
    serial.fill(qRgb(255, 255, 255));
    QImage parallel = serial.copy();
    DrawStatus serialStatus;
    {
        RasterSurface surface(serial);
        surface.SetFont(c.font);
        serialStatus = DrawGraph(graph, c.options, surface, c.control);
    }
    const DrawStatus parallelStatus =
        DrawGraphImage(graph, c.options, parallel, c.font, c.control, c.threads, c.table);

    if (serialStatus != DrawStatus::Done || parallelStatus != DrawStatus::Done)
        return Describe(c) + ": serial " + DrawStatusName(serialStatus) + ", parallel " +
               DrawStatusName(parallelStatus);
    if (std::string differences = Differences(serial, parallel, "parallel"); !differences.empty())
        return Describe(c) + ": " + differences;

    // The pixel path alone in one lane, as quorimap-render draws without labels on one core:
    // where it leaves no line to QPainter, the same pixels too.
    if (!c.options.bShowLabels) {
        QImage lane = serial.copy();
        lane.fill(qRgb(255, 255, 255));
        drawing::DrawingPlan plan;
        std::vector<WideLine> wide;
        DrawStatus status = PreparePixelPlan(graph, {c.w, c.h}, c.control, 1, c.table, plan);
        if (status == DrawStatus::Done)
            status =
                DrawPlanPixels(plan, c.options, PixelRowsOf(lane), nullptr, c.control, 1, wide);
        if (status != DrawStatus::Done)
            return Describe(c) + ": one lane " + DrawStatusName(status);
        if (wide.empty())
            if (std::string differences = Differences(serial, lane, "one lane");
                !differences.empty())
                return Describe(c) + ": " + differences;
    }
    return {};
}
