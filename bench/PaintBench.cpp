// One paint of a large layout (QUORIMAP_BENCH_LAYOUT, by default the 1 000 000-vertex k-NN
// file) as the window does it: a client-area image cleared, the whole drawing through
// RasterSurface. The same through PainterSurface for comparison.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include "core/GraphDrawing.h"
#include "core/GraphModel.h"
#include "draw/PainterSurface.h"
#include "draw/RasterSurface.h"

#include "BenchLayouts.h"

namespace {

void SetCounters(benchmark::State& state) {
    state.counters["vertices"] = BenchGraph().VertexCount();
    state.counters["paints/s"] =
        benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_PaintRasterSurface(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    const GraphModel& graph = BenchGraph();
    QImage image(w, h, QImage::Format_RGB32);
    for (auto _ : state) {
        image.fill(Qt::white);
        RasterSurface surface(image);
        DrawGraph(graph, {}, surface);
        benchmark::DoNotOptimize(image.constBits());
    }
    SetCounters(state);
}

void BM_PaintPainterSurface(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    const GraphModel& graph = BenchGraph();
    QImage image(w, h, QImage::Format_RGB32);
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        PainterSurface surface(painter, {w, h});
        DrawGraph(graph, {}, surface);
        surface.Flush();
        benchmark::DoNotOptimize(image.constBits());
    }
    SetCounters(state);
}

} // namespace

BENCHMARK(BM_PaintRasterSurface)
    ->Args({1920, 1080})
    ->Args({1000, 1000})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintPainterSurface)->Args({1920, 1080})->Unit(benchmark::kMillisecond);
