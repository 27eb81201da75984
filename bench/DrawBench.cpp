// The drawing of a large graph: on the trace surface counting only (the arithmetic and the
// calls), and on PainterSurface (QPainter's own paths) into a 1000x1000 image.
// QUORIMAP_BENCH_LAYOUT=FILE.layout draws that file instead of the generated k-NN layouts.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <cstdint>

#include "core/GraphDrawing.h"
#include "core/GraphModel.h"
#include "core/TraceSurface.h"
#include "draw/PainterSurface.h"

#include "BenchLayouts.h"

namespace {

void Count(benchmark::State& state, const GraphModel& graph, uint64_t lines) {
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * lines));
    state.counters["vertices"] = graph.VertexCount();
    state.counters["lines"] = static_cast<double>(lines);
}

void BM_DrawTraceCounting(benchmark::State& state) {
    const GraphModel& graph = BenchGraph(state.range(0));
    uint64_t lines = 0;
    for (auto _ : state) {
        TraceSurface surface = TraceSurface::Counting({1000, 1000});
        DrawGraph(graph, {}, surface);
        lines = surface.LineCount();
        benchmark::DoNotOptimize(lines);
    }
    Count(state, graph, lines);
}

void BM_DrawPainterImage(benchmark::State& state) {
    const GraphModel& graph = BenchGraph(state.range(0));
    QImage image(1000, 1000, QImage::Format_RGB32);
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        PainterSurface surface(painter, {1000, 1000});
        DrawGraph(graph, {}, surface);
    }
    benchmark::DoNotOptimize(image.constBits());
    TraceSurface counted = TraceSurface::Counting({1000, 1000});
    DrawGraph(graph, {}, counted);
    Count(state, graph, counted.LineCount());
}

} // namespace

BENCHMARK(BM_DrawTraceCounting)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawPainterImage)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
