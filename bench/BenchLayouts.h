#pragma once

#include <cstdint>

class GraphModel;

// The k-NN layout of `vertices` vertices that bench_layouts generates, read once and kept for
// the process; QUORIMAP_BENCH_LAYOUT=FILE.layout takes that file instead. Exits on a read error.
const GraphModel& BenchGraph(int64_t vertices = 1000000);
