// Our 1-px line path against QPainter::drawLines on the same lines: those the drawing of a
// large layout produces (QUORIMAP_BENCH_LAYOUT, by default the 1 000 000-vertex k-NN file),
// at 1000x1000 and 1920x1080. Run with --benchmark_counters_tabular=true to read lines/s.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QLine>
#include <QPainter>
#include <map>
#include <utility>
#include <vector>

#include "core/DrawSurface.h"
#include "core/GraphDrawing.h"
#include "core/GraphModel.h"
#include "draw/RasterSurface.h"

#include "BenchLayouts.h"

namespace {

// Keeps the lines of a drawing and ignores everything else.
class LineCollector final : public DrawSurface {
public:
    explicit LineCollector(SurfaceSize size) : m_size(size) {}
    SurfaceSize ClientSize() const override { return m_size; }
    // Returns the pen it replaces, which RestorePen can later put back. The pen is not stored with
    // the lines, so their colours are lost.
    Pen SelectPen(const Pen& pen) override { return std::exchange(m_pen, pen); }
    void RestorePen(const Pen& previous) override { m_pen = previous; }
    void Ellipse(int32_t, int32_t, int32_t, int32_t) override {}
    void TextOut(int32_t, int32_t, std::string_view) override {}
    void MoveTo(int32_t x, int32_t y) override { m_cur = {x, y}; }
    // Each call starts where the last one ended, so MoveTo(1,2), LineTo(5,2), LineTo(5,9) stores
    // (1,2)-(5,2) and (5,2)-(5,9).
    void LineTo(int32_t x, int32_t y) override {
        lines.emplace_back(m_cur.x(), m_cur.y(), x, y);
        m_cur = {x, y};
    }
    std::vector<QLine> lines;

private:
    SurfaceSize m_size;
    Pen m_pen;
    QPoint m_cur;
};

// Draws the graph once per image size and keeps the lines for the process. Both benchmarks call it
// before their timed loop, so neither the drawing nor the layout's reading is measured. The
// returned reference stays valid when another size is added, because a std::map does not move its
// elements.
const std::vector<QLine>& Lines(int w, int h) {
    static std::map<std::pair<int, int>, std::vector<QLine>> cache;
    auto it = cache.find({w, h});
    if (it == cache.end()) {
        LineCollector collector({w, h});
        DrawGraph(BenchGraph(), {}, collector);
        it = cache.emplace(std::pair{w, h}, std::move(collector.lines)).first;
    }
    return it->second;
}

void SetLineCounters(benchmark::State& state, std::size_t lines) {
    state.counters["lines"] = double(lines);
    // The library multiplies this by the iterations and divides by the time: 1000 lines in 50
    // iterations over 2 s give 25000 lines/s.
    state.counters["lines/s"] =
        benchmark::Counter(double(lines), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_RasterSurfaceLines(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    const std::vector<QLine>& lines = Lines(w, h);
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (auto _ : state) {
        // Constructed in every pass, so its setup is timed, as the QPainter's is below. The image
        // is cleared only once, before the loop, and later passes paint over the same pixels.
        RasterSurface surface(image);
        surface.SelectPen(Pen{{0, 0, 255}, false});
        for (const QLine& l : lines) {
            surface.MoveTo(l.x1(), l.y1());
            surface.LineTo(l.x2(), l.y2());
        }
        // constBits() does not detach the image, whereas bits() could copy the pixels inside the
        // timed loop.
        benchmark::DoNotOptimize(image.constBits());
    }
    SetLineCounters(state, lines.size());
}

// QPainter as PainterSurface drives it: a 1-px cosmetic square-cap pen, antialiasing off,
// drawLines in batches of 8192.
void BM_QPainterDrawLines(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    const std::vector<QLine>& lines = Lines(w, h);
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPen pen(QColor(0, 0, 255));
    pen.setWidth(1);
    pen.setCosmetic(true);
    pen.setCapStyle(Qt::SquareCap);
    constexpr std::size_t kBatch = 8192;
    for (auto _ : state) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(pen);
        for (std::size_t i = 0; i < lines.size(); i += kBatch) {
            // The last batch takes what is left: 20000 lines go out as 8192, 8192 and 3616.
            painter.drawLines(lines.data() + i, int(std::min(kBatch, lines.size() - i)));
        }
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    SetLineCounters(state, lines.size());
}

} // namespace

BENCHMARK(BM_RasterSurfaceLines)
    ->Args({1000, 1000})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QPainterDrawLines)
    ->Args({1000, 1000})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond);
