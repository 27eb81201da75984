#pragma once

#include <cstdint>

class GraphModel;

// The generated layout of `kind` ("knn", "grid" or "random") with `vertices` vertices that
// bench_layouts writes, read once and kept for the process; QUORIMAP_BENCH_LAYOUT=FILE.layout
// takes that file instead of the k-NN one. Exits on a read error.
const GraphModel& BenchGraph(const char* kind, int64_t vertices);
inline const GraphModel& BenchGraph(int64_t vertices = 1000000) {
    return BenchGraph("knn", vertices);
}
