#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

class GraphModel;
class WorkerPool;

// The vertices u != v whose lists name v, ascending and each once: one pass over every list,
// spread over `pool`. Nullopt when `cancel` was raised or memory ran short; empty for a v that
// is not a vertex of the graph. Never throws.
std::optional<std::vector<int32_t>> VerticesListing(const GraphModel& graph, int32_t v,
                                                    WorkerPool& pool,
                                                    const std::atomic<bool>* cancel);
