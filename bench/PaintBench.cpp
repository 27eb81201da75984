// One paint of a large layout as the window does it: a client-area image cleared, the whole
// drawing through DrawGraphImage (on QUORIMAP_THREADS threads, by default all), for the
// generated k-NN, random and grid layouts of 1 000 000 vertices (QUORIMAP_BENCH_LAYOUT=FILE
// replaces the k-NN one), with and without labels. The same serially through RasterSurface, and
// through PainterSurface, for comparison.
#include <benchmark/benchmark.h>

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "core/GraphDrawing.h"
#include "core/GraphModel.h"
#include "core/WorkerPool.h"
#include "draw/GraphImage.h"
#include "draw/PainterSurface.h"
#include "draw/RasterSurface.h"

#include "BenchLayouts.h"

namespace {

const char* const kKinds[] = {"knn", "random", "grid"};

void SetCounters(benchmark::State& state, const GraphModel& graph) {
    state.counters["vertices"] = graph.VertexCount();
    state.counters["threads"] = WorkerThreadCount();
    state.counters["paints/s"] =
        benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}

// Args: width, height, kind (index into kKinds), labels (0 or 1).
void BM_PaintImage(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    const GraphModel& graph = BenchGraph(kKinds[state.range(2)], 1000000);
    DisplayOptions options;
    options.bShowLabels = state.range(3) != 0;
    const QFont font = QGuiApplication::font();
    QImage image(w, h, QImage::Format_RGB32);
    for (auto _ : state) {
        image.fill(Qt::white);
        if (DrawGraphImage(graph, options, image, font) != DrawStatus::Done)
            state.SkipWithError("drawing failed");
        benchmark::DoNotOptimize(image.constBits());
    }
    SetCounters(state, graph);
}

void BM_PaintRasterSurface(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    const GraphModel& graph = BenchGraph(kKinds[state.range(2)], 1000000);
    QImage image(w, h, QImage::Format_RGB32);
    for (auto _ : state) {
        image.fill(Qt::white);
        RasterSurface surface(image);
        DrawGraph(graph, {}, surface);
        benchmark::DoNotOptimize(image.constBits());
    }
    SetCounters(state, graph);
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
    SetCounters(state, graph);
}

} // namespace

BENCHMARK(BM_PaintImage)
    ->ArgNames({"w", "h", "kind", "labels"})
    ->Args({1920, 1080, 0, 0})
    ->Args({1920, 1080, 1, 0})
    ->Args({1920, 1080, 2, 0})
    ->Args({1920, 1080, 0, 1})
    ->Args({1000, 1000, 0, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_PaintRasterSurface)
    ->ArgNames({"w", "h", "kind"})
    ->Args({1920, 1080, 0})
    ->Args({1920, 1080, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_PaintPainterSurface)->Args({1920, 1080})->Unit(benchmark::kMillisecond);
