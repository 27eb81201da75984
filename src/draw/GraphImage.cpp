#include "draw/GraphImage.h"

#include <QFont>
#include <QImage>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdlib>
#include <memory>
#include <new>
#include <span>
#include <vector>

#include "core/GraphDrawingPlan.h"
#include "core/GraphModel.h"
#include "core/WorkerPool.h"
#include "draw/DigitLabels.h"
#include "draw/LineRaster.h"
#include "draw/RasterSurface.h"

// The image is cut into bands of rows, each drawn by one task that writes only its own rows, so
// that no pixel is written by two threads. A first pass over the vertices, in parallel chunks,
// sorts every dot (with its label) and every line to the bands it touches; then each band draws
// its dots and labels in vertex order, then its lines. All lines have one colour, so their order
// among themselves does not change a pixel; all come after every dot and label, as in the
// serial drawing. A line crossing bands is stepped by each from the line's own start.

namespace {

using drawing::DrawingPlan;
using drawing::Point;

constexpr int32_t kMinBandRows = 8;

uint32_t PixelOf(int32_t colourIndex) {
    const Rgb c = ColourFromIndex(colourIndex);
    return 0xff000000u | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | uint32_t(c.b);
}

struct DotEntry {
    int32_t x;
    int32_t y;
    int32_t index;
};

struct WideLine {
    int32_t x1, y1, x2, y2;
};

// A line's stepping worked out once for all the bands it crosses, with its rows.
struct CrossingLine {
    int64_t minor;
    int32_t first, end, step;
    int32_t top, bottom;
    bool yMajor;
};

// Lines at least this long listed at both ends are drawn from one end only: both directions
// give the same pixels, and skipping one is worth looking through the other end's list.
constexpr int32_t kPairedLineLength = 48;

// A line with both ends inside the image, packed 16 bits a coordinate.
inline uint64_t PackLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    return uint64_t(uint16_t(x1)) | uint64_t(uint16_t(y1)) << 16 | uint64_t(uint16_t(x2)) << 32 |
           uint64_t(uint16_t(y2)) << 48;
}

// What one chunk of vertices sends to the bands.
struct ChunkBins {
    std::vector<std::vector<DotEntry>> dots;  // per band, in vertex order
    std::vector<std::vector<uint64_t>> lines; // per band: inside the image and the band's rows
    std::vector<CrossingLine> crossing;       // every other line that may show
    std::vector<WideLine> painted;            // ends too far out for our stepping: QPainter's
};

class BandedDrawing {
public:
    BandedDrawing(const DrawingPlan& plan, const DisplayOptions& options, QImage& image,
                  const DigitLabels* digits, const DrawControl& control, int threads)
        : m_plan(plan), m_options(options), m_control(control), m_digits(digits),
          m_bits(image.bits()), m_stride(image.bytesPerLine()), m_width(image.width()),
          m_height(image.height()), m_vertexPixel(PixelOf(options.nVertexColor)),
          m_edgePixel(PixelOf(options.nEdgeColor)) {
        const int32_t maxBands = std::max(1, m_height / kMinBandRows);
        const int32_t wanted = threads <= 1 ? 1 : 2 * threads;
        const int32_t bands = std::clamp(wanted, 1, maxBands);
        m_bandRows = (m_height + bands - 1) / bands;
        m_bands = (m_height + m_bandRows - 1) / m_bandRows;
        const int64_t n = plan.Count();
        m_chunks = std::clamp<int64_t>(n / DrawingPlan::kMinChunk, 1, 2 * int64_t(threads));
        m_dotsInBands = !options.bShowLabels || digits != nullptr;
        m_packed = m_width <= 32767 && m_height <= 32767;
    }

    // Sorts the dots and lines of every chunk to the bands.
    template <typename P>
    void Sort(const P* table, std::vector<ChunkBins>& bins) {
        bins.resize(std::size_t(m_chunks));
        Run(m_chunks, [&](int64_t c) { SortChunk(table, c, bins[std::size_t(c)]); });
    }

    // Draws every band from the bins.
    void DrawBands(const std::vector<ChunkBins>& bins) {
        Run(m_bands, [&](int64_t b) { DrawBand(int32_t(b), bins); });
    }

    bool DotsInBands() const { return m_dotsInBands; }
    bool Failed() const { return m_outOfMemory.load(std::memory_order_relaxed); }
    bool Cancelled() const { return m_cancelled.load(std::memory_order_relaxed); }

private:
    template <typename Task>
    void Run(int64_t count, const Task& task) {
        auto guarded = [&](int64_t i) {
            if (Failed() || Cancelled()) {
                return;
            }
            try {
                task(i);
            } catch (const std::bad_alloc&) {
                m_outOfMemory.store(true, std::memory_order_relaxed);
            }
        };
        if (count <= 1) {
            guarded(0);
            return;
        }
        WorkerPool::Shared().Run(count, guarded);
    }

    bool StopNow() {
        if (m_control.Cancelled()) {
            m_cancelled.store(true, std::memory_order_relaxed);
        }
        return Cancelled() || Failed();
    }

    int32_t BandOfRow(int64_t row) const {
        return int32_t(std::clamp<int64_t>(row, 0, m_height - 1) / m_bandRows);
    }

    template <typename P>
    void SortChunk(const P* table, int64_t chunk, ChunkBins& out) {
        const int64_t n = m_plan.Count();
        const int64_t begin = n / m_chunks * chunk + std::min(chunk, n % m_chunks);
        const int64_t end = n / m_chunks * (chunk + 1) + std::min(chunk + 1, n % m_chunks);
        const GraphModel& graph = m_plan.Graph();
        out.dots.resize(std::size_t(m_bands));
        out.lines.resize(std::size_t(m_bands));
        // Room for an even share; the bins grow where the drawing is denser.
        const std::span<const int32_t> firstList = graph.Neighbours(int32_t(begin));
        const std::span<const int32_t> lastList = graph.Neighbours(int32_t(end - 1));
        const int64_t slotCount = lastList.data() + lastList.size() - firstList.data();
        const auto lineShare = std::size_t(std::max<int64_t>(slotCount, 0) / m_bands * 5 / 4 + 16);
        const auto dotShare = std::size_t((end - begin) / m_bands * 5 / 4 + 16);
        for (int32_t b = 0; b < m_bands; ++b) {
            if (m_dotsInBands) {
                out.dots[std::size_t(b)].reserve(dotShare);
            }
            out.lines[std::size_t(b)].reserve(lineShare);
        }
        const int32_t labelRows = m_digits != nullptr ? m_digits->Height() : 0;
        const bool labels = m_options.bShowLabels;
        // The neighbours' positions are gathered a batch at a time, apart from the sorting, so
        // that the scattered reads overlap.
        constexpr int kBatch = 256;
        int32_t from[kBatch];
        int32_t to[kBatch];
        P target[kBatch];
        int pending = 0;
        auto flush = [&] {
            for (int b = 0; b < pending; ++b) {
                target[b] = table[to[b]];
            }
            for (int b = 0; b < pending; ++b) {
                const P& origin = table[from[b]];
                SortLine(from[b], Point{origin.x, origin.y}, to[b],
                         Point{target[b].x, target[b].y}, out);
            }
            pending = 0;
        };
        for (int64_t i = begin; i < end; ++i) {
            if ((i - begin) % DrawingPlan::kCancelEvery == 0 && StopNow()) {
                return;
            }
            const Point p{table[i].x, table[i].y};
            if (m_dotsInBands) {
                // The dot covers rows y - 1 and y, the label the rows from y + 2 on.
                const bool dot = m_plan.DotShows(p);
                const bool label = labels && m_plan.LabelShows(p);
                if (dot || label) {
                    const int64_t top = label ? std::min<int64_t>(p.y - 1, int64_t(p.y) + 2)
                                              : int64_t(p.y) - 1;
                    const int64_t bottom = label ? int64_t(p.y) + 1 + labelRows : int64_t(p.y);
                    if (bottom >= 0 && top < m_height) {
                        const int32_t first = BandOfRow(top);
                        const int32_t last = BandOfRow(bottom);
                        for (int32_t b = first; b <= last; ++b) {
                            out.dots[std::size_t(b)].push_back({p.x, p.y, int32_t(i)});
                        }
                    }
                }
            }
            for (const int32_t k : graph.Neighbours(int32_t(i))) {
                if (k < 0 || k >= n) {
                    continue;
                }
                from[pending] = int32_t(i);
                to[pending] = k;
                if (++pending == kBatch) {
                    flush();
                }
            }
        }
        flush();
    }

    // Where the line from vertex a to vertex b goes.
    void SortLine(int64_t i, Point p, int64_t k, Point q, ChunkBins& out) {
        Point a;
        Point e;
        if (!m_plan.LineEnds(i, p, k, q, a, e)) {
            return;
        }
        const auto w = uint32_t(m_width);
        const auto h = uint32_t(m_height);
        if (m_packed && uint32_t(a.x) < w && uint32_t(e.x) < w && uint32_t(a.y) < h &&
            uint32_t(e.y) < h) {
            const int32_t band = a.y / m_bandRows;
            if (band == e.y / m_bandRows) {
                out.lines[std::size_t(band)].push_back(PackLine(a.x, a.y, e.x, e.y));
                return;
            }
            // Within the image, a line is stepped alike from either end (see StepsBetween), so
            // of an edge listed at both ends, and kept as it is at both, one copy is enough.
            if (i > k && a.x == p.x && a.y == p.y && e.x == q.x && e.y == q.y &&
                std::max(std::abs(e.x - a.x), std::abs(e.y - a.y)) >= kPairedLineLength) {
                for (const int32_t back : m_plan.Graph().Neighbours(int32_t(k))) {
                    if (back == i) {
                        return;
                    }
                }
            }
            AddCrossing(raster::StepsBetween(a.x, a.y, e.x, e.y), out);
            return;
        }
        raster::LineSteps steps;
        switch (raster::PrepareLine(a.x, a.y, e.x, e.y, m_width, m_height, steps)) {
        case raster::LineKind::Nothing:
            break;
        case raster::LineKind::Steps:
            AddCrossing(steps, out);
            break;
        case raster::LineKind::Painter:
            out.painted.push_back({a.x, a.y, e.x, e.y});
            break;
        }
    }

    static void AddCrossing(const raster::LineSteps& s, ChunkBins& out) {
        if (s.first >= s.end) {
            return;
        }
        int64_t top = s.first;
        int64_t bottom = s.end - 1;
        if (!s.yMajor) {
            const int64_t a = s.minor >> 16;
            const int64_t b = (s.minor + (s.end - 1 - s.first) * s.step) >> 16;
            top = std::min(a, b);
            bottom = std::max(a, b);
        }
        out.crossing.push_back({s.minor, int32_t(s.first), int32_t(s.end), int32_t(s.step),
                                int32_t(top), int32_t(bottom), s.yMajor});
    }

    void DrawBand(int32_t band, const std::vector<ChunkBins>& bins) {
        const int32_t rowLo = band * m_bandRows;
        const int32_t rowHi = std::min(m_height, rowLo + m_bandRows);
        int64_t work = 0;
        auto check = [&] { return ++work % DrawingPlan::kCancelEvery == 0 && StopNow(); };

        // Dots and labels, in vertex order.
        if (m_dotsInBands) {
            char text[16];
            const bool labels = m_options.bShowLabels;
            for (const ChunkBins& chunk : bins) {
                for (const DotEntry& d : chunk.dots[std::size_t(band)]) {
                    if (check()) {
                        return;
                    }
                    const Point p{d.x, d.y};
                    if (m_plan.DotShows(p)) {
                        Dot(p, rowLo, rowHi);
                    }
                    if (labels && m_plan.LabelShows(p)) {
                        const int32_t x = drawing::AddSat(p.x, 2);
                        const int32_t y = drawing::AddSat(p.y, 2);
                        if (raster::WithinFastLimit(x) && raster::WithinFastLimit(y)) {
                            const auto end =
                                std::to_chars(text, text + sizeof text, int64_t{d.index} + 1).ptr;
                            m_digits->Draw(m_bits, m_stride, m_width, rowLo, rowHi, x, y,
                                           std::string_view(text, std::size_t(end - text)));
                        }
                    }
                }
            }
        }

        // Lines within the band: no clipping.
        const uint32_t pixel = m_edgePixel;
        for (const ChunkBins& chunk : bins) {
            for (const uint64_t packed : chunk.lines[std::size_t(band)]) {
                if (check()) {
                    return;
                }
                InsideLine(int32_t(uint16_t(packed)), int32_t(uint16_t(packed >> 16)),
                           int32_t(uint16_t(packed >> 32)), int32_t(uint16_t(packed >> 48)), pixel);
            }
        }
        // Lines that reach beyond the band: this band's rows of them.
        for (const ChunkBins& chunk : bins) {
            for (const CrossingLine& l : chunk.crossing) {
                if (check()) {
                    return;
                }
                if (l.bottom < rowLo || l.top >= rowHi) {
                    continue;
                }
                const raster::LineSteps steps{l.first, l.end, l.minor, l.step, l.yMajor};
                raster::PlotSteps(steps, m_bits, m_stride, m_width, rowLo, rowHi, pixel);
            }
        }
    }

    // RasterSurface's 2x2 dot, clipped to the image and the band.
    void Dot(Point p, int32_t rowLo, int32_t rowHi) {
        const int64_t left = int64_t(p.x) - 1;
        const int64_t top = int64_t(p.y) - 1;
        for (int64_t y = std::max<int64_t>(top, rowLo); y <= top + 1 && y < rowHi; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(m_bits + y * m_stride);
            for (int64_t x = std::max<int64_t>(left, 0); x <= left + 1 && x < m_width; ++x) {
                row[x] = m_vertexPixel;
            }
        }
    }

    // A line with both ends inside the image, as RasterSurface steps it.
    void InsideLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t pixel) {
        const int32_t dx = x2 - x1;
        const int32_t dy = y2 - y1;
        const int32_t adx = dx < 0 ? -dx : dx;
        const int32_t ady = dy < 0 ? -dy : dy;
        uint8_t* const bits = m_bits;
        const int64_t stride = m_stride;
        if (adx <= 2 && ady <= 2) {
            // The end pixels and, two steps long, the one between at the lower minor coordinate.
            const bool two = (adx | ady) >= 2;
            const int32_t mx = two ? (x1 + x2) >> 1 : x1;
            const int32_t my = two ? (y1 + y2) >> 1 : y1;
            reinterpret_cast<uint32_t*>(bits + y1 * stride)[x1] = pixel;
            reinterpret_cast<uint32_t*>(bits + my * stride)[mx] = pixel;
            reinterpret_cast<uint32_t*>(bits + y2 * stride)[x2] = pixel;
            return;
        }
        const raster::LineSteps s = raster::StepsBetween(x1, y1, x2, y2);
        int64_t minor = s.minor;
        if (s.yMajor) {
            uint8_t* row = bits + s.first * stride;
            for (int64_t m = s.first; m < s.end; ++m) {
                reinterpret_cast<uint32_t*>(row)[minor >> 16] = pixel;
                minor += s.step;
                row += stride;
            }
        } else {
            for (int64_t m = s.first; m < s.end; ++m) {
                reinterpret_cast<uint32_t*>(bits + (minor >> 16) * stride)[m] = pixel;
                minor += s.step;
            }
        }
    }

    const DrawingPlan& m_plan;
    const DisplayOptions& m_options;
    const DrawControl& m_control;
    const DigitLabels* m_digits;
    uint8_t* m_bits;
    int64_t m_stride;
    int32_t m_width;
    int32_t m_height;
    uint32_t m_vertexPixel;
    uint32_t m_edgePixel;
    int32_t m_bandRows = 1;
    int32_t m_bands = 1;
    int64_t m_chunks = 1;
    bool m_dotsInBands = true;
    bool m_packed = true;
    std::atomic<bool> m_outOfMemory{false};
    std::atomic<bool> m_cancelled{false};
};

template <typename P>
DrawStatus DrawBanded(const DrawingPlan& plan, const P* table, const DisplayOptions& options,
                      QImage& image, const QFont& font, const DrawControl& control, int threads) {
    std::shared_ptr<const DigitLabels> digits;
    if (options.bShowLabels && plan.Count() >= DigitLabels::kWorthFrom) {
        digits = DigitLabels::For(font, image);
    }
    BandedDrawing drawing(plan, options, image, digits.get(), control, threads);
    std::vector<ChunkBins> bins;
    drawing.Sort(table, bins);
    if (drawing.Failed()) {
        return DrawStatus::OutOfMemory;
    }
    if (drawing.Cancelled()) {
        return DrawStatus::Cancelled;
    }

    // Labels that only QPainter can draw: the dots and labels in order on one thread first.
    if (!drawing.DotsInBands()) {
        RasterSurface surface(image, plan.Client());
        surface.SetFont(font);
        const Pen previous = surface.SelectPen({ColourFromIndex(options.nVertexColor), false});
        char text[16];
        for (int32_t i = 0; i < plan.Count(); ++i) {
            if (i % DrawingPlan::kCancelEvery == 0 && control.Cancelled()) {
                return DrawStatus::Cancelled;
            }
            const Point p{table[i].x, table[i].y};
            if (plan.DotShows(p)) {
                surface.Ellipse(drawing::AddSat(p.x, -1), drawing::AddSat(p.y, -1),
                                drawing::AddSat(p.x, 1), drawing::AddSat(p.y, 1));
            }
            if (plan.LabelShows(p)) {
                const auto end = std::to_chars(text, text + sizeof text, int64_t{i} + 1).ptr;
                surface.TextOut(drawing::AddSat(p.x, 2), drawing::AddSat(p.y, 2),
                                std::string_view(text, std::size_t(end - text)));
            }
        }
        surface.RestorePen(previous);
    }

    drawing.DrawBands(bins);
    if (drawing.Failed()) {
        return DrawStatus::OutOfMemory;
    }
    if (drawing.Cancelled()) {
        return DrawStatus::Cancelled;
    }

    // The few lines with ends beyond our stepping's reach, through QPainter, after the rest:
    // they have the colour of every other line.
    bool anyPainted = false;
    for (const ChunkBins& chunk : bins) {
        anyPainted = anyPainted || !chunk.painted.empty();
    }
    if (anyPainted) {
        RasterSurface surface(image, plan.Client());
        const Pen previous = surface.SelectPen({ColourFromIndex(options.nEdgeColor), false});
        for (const ChunkBins& chunk : bins) {
            for (const WideLine& l : chunk.painted) {
                surface.MoveTo(l.x1, l.y1);
                surface.LineTo(l.x2, l.y2);
            }
        }
        surface.RestorePen(previous);
    }
    return control.Cancelled() ? DrawStatus::Cancelled : DrawStatus::Done;
}

} // namespace

DrawStatus DrawGraphImage(const GraphModel& graph, const DisplayOptions& options, QImage& image,
                          const QFont& font, const DrawControl& control) {
    return DrawGraphImage(graph, options, image, font, control, WorkerThreadCount());
}

DrawStatus DrawGraphImage(const GraphModel& graph, const DisplayOptions& options, QImage& image,
                          const QFont& font, const DrawControl& control, int threads) {
    try {
        const QImage::Format format = image.format();
        const bool banded = threads > 1 && !image.isNull() && image.devicePixelRatio() == 1.0 &&
                            (format == QImage::Format_RGB32 ||
                             format == QImage::Format_ARGB32_Premultiplied);
        if (!banded) {
            RasterSurface surface(image, {image.width(), image.height()});
            surface.SetFont(font);
            return DrawGraph(graph, options, surface, control);
        }
        DrawingPlan plan;
        const DrawStatus status =
            plan.Prepare(graph, {image.width(), image.height()}, control, threads);
        if (status != DrawStatus::Done || plan.Empty()) {
            return status;
        }
        image.bits(); // detached before any task writes
        if (plan.SmallPositions() != nullptr) {
            return DrawBanded(plan, plan.SmallPositions(), options, image, font, control, threads);
        }
        return DrawBanded(plan, plan.Positions(), options, image, font, control, threads);
    } catch (const std::bad_alloc&) {
        return DrawStatus::OutOfMemory;
    }
}
