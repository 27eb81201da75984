// The drawing of a large graph: on the trace surface counting only (the arithmetic and the
// calls), and on PainterSurface (QPainter's own paths) into a 1000x1000 image.
// QUORIMAP_BENCH_LAYOUT=FILE.layout draws that file instead of the generated k-NN layouts.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "doc/GraphModel.h"
#include "doc/LayoutReader.h"
#include "framework/PainterSurface.h"
#include "view/GraphDrawing.h"
#include "view/TraceSurface.h"

namespace {

// The generated k-NN layouts of bench_layouts, one model per size, read once.
const GraphModel& Graph(int64_t vertices) {
    static std::map<int64_t, GraphModel> graphs;
    auto found = graphs.find(vertices);
    if (found != graphs.end()) {
        return found->second;
    }
    std::string path = QUORIMAP_BENCH_DATA "/knn-" + std::to_string(vertices) + ".layout";
    if (const char* file = std::getenv("QUORIMAP_BENCH_LAYOUT"); file != nullptr && *file) {
        path = file;
    }
    GraphModel& graph = graphs[vertices];
    if (const LayoutReadResult result = ReadLayoutFile(path.c_str(), graph); !result) {
        std::fprintf(stderr, "%s\n", result.Message().c_str());
        std::exit(1);
    }
    return graph;
}

void Count(benchmark::State& state, const GraphModel& graph, uint64_t lines) {
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * lines));
    state.counters["vertices"] = graph.m_nVertices;
    state.counters["lines"] = static_cast<double>(lines);
}

void BM_DrawTraceCounting(benchmark::State& state) {
    const GraphModel& graph = Graph(state.range(0));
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
    const GraphModel& graph = Graph(state.range(0));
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

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
