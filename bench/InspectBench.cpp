// Asking the drawing on a large graph: the vertex index's build, one pick under the pointer, the
// vertices that list one vertex, and the graph's figures, on the shared worker pool
// (QUORIMAP_THREADS or the processors the process may use).
// QUORIMAP_BENCH_LAYOUT=FILE.layout takes that file instead of the generated k-NN layout.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "core/GraphDrawing.h"
#include "core/GraphModel.h"
#include "core/GraphStatistics.h"
#include "core/Incidence.h"
#include "core/VertexIndex.h"
#include "core/VertexPick.h"
#include "core/WorkerPool.h"

#include "BenchLayouts.h"

namespace {

void Describe(benchmark::State& state, const GraphModel& graph) {
    state.counters["vertices"] = graph.VertexCount();
    state.counters["threads"] = WorkerPool::Shared().Threads();
}

void BM_IndexBuild(benchmark::State& state) {
    const GraphModel& graph = BenchGraph(state.range(0));
    int64_t bytes = 0;
    for (auto _ : state) {
        const auto index = VertexIndex::Build(graph, WorkerPool::Shared(), nullptr);
        if (!index) {
            state.SkipWithError("no index");
            return;
        }
        bytes = index->MemoryBytes();
    }
    Describe(state, graph);
    state.counters["bytes_per_vertex"] = double(bytes) / graph.VertexCount();
}

// Picks at 4096 pointer positions spread over a client area of side range(1) (one pick an
// iteration), the view zoomed range(2) times about the centre.
void BM_Pick(benchmark::State& state) {
    const GraphModel& graph = BenchGraph(state.range(0));
    static std::unique_ptr<VertexIndex> index;
    static const GraphModel* indexed = nullptr;
    if (indexed != &graph) {
        index = VertexIndex::Build(graph, WorkerPool::Shared(), nullptr);
        indexed = &graph;
    }
    const auto side = static_cast<int32_t>(state.range(1));
    const double zoom = static_cast<double>(state.range(2));
    const ViewTransform view{zoom, side * 0.5 * (1 - zoom), side * 0.5 * (1 - zoom)};
    std::vector<std::pair<double, double>> points;
    uint64_t seed = 12345;
    for (int k = 0; k < 4096; ++k) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        points.emplace_back(double(seed >> 40) / double(1 << 24) * side,
                            double((seed >> 16) & 0xffffff) / double(1 << 24) * side);
    }
    std::size_t next = 0;
    int64_t found = 0;
    for (auto _ : state) {
        const auto [px, py] = points[next++ % points.size()];
        found += PickVertex(graph, *index, view, side, side, px, py) >= 0;
    }
    Describe(state, graph);
    state.counters["found"] = double(found) / double(state.iterations());
}

void BM_VerticesListing(benchmark::State& state) {
    const GraphModel& graph = BenchGraph(state.range(0));
    std::size_t listed = 0;
    for (auto _ : state) {
        const auto listing =
            VerticesListing(graph, graph.VertexCount() / 2, WorkerPool::Shared(), nullptr);
        listed = listing ? listing->size() : 0;
    }
    Describe(state, graph);
    state.counters["listed"] = double(listed);
}

void BM_Statistics(benchmark::State& state) {
    const GraphModel& graph = BenchGraph(state.range(0));
    for (auto _ : state) {
        const auto figures = ComputeStatistics(graph, WorkerPool::Shared(), nullptr);
        if (!figures) {
            state.SkipWithError("no figures");
            return;
        }
        benchmark::DoNotOptimize(figures->edges);
    }
    Describe(state, graph);
}

} // namespace

BENCHMARK(BM_IndexBuild)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Pick)
    ->Args({1'000'000, 1000, 1})
    ->Args({1'000'000, 1000, 64})
    ->Args({1'000'000, 1000, 16777216})
    ->Args({1'000'000, 100, 1})
    ->Args({1'000'000, 20, 1})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VerticesListing)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Statistics)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
