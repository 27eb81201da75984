#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

class GraphModel;
class WorkerPool;

// What a graph's file holds, counted exactly. An entry is one neighbour number as listed.
struct GraphStatistics {
    int64_t vertices = 0;
    int64_t entries = 0;
    int64_t out_of_range_entries = 0; // outside 1..n (0..n-1 as stored)
    int64_t self_loops = 0;           // entries of a vertex that name itself
    int64_t repeated_entries = 0;     // entries that repeat an earlier one of the same list
    int64_t edges = 0;                // pairs {i, j} of distinct vertices, listed at i, j or both
    int64_t one_way_entries = 0;      // in-range entries i -> j, j != i, where j does not list i
    int64_t isolated_vertices = 0;    // vertices in no edge
    // The edges at each vertex; all 0 without vertices.
    int64_t degree_min = 0;
    double degree_mean = 0.0;
    int64_t degree_max = 0;
    // The coordinates' box as the drawing finds it; all 0 without vertices.
    double bbox_min_x = 0.0;
    double bbox_min_y = 0.0;
    double bbox_max_x = 0.0;
    double bbox_max_y = 0.0;

    bool operator==(const GraphStatistics&) const = default;
};

// How the figures are counted; every way gives the same figures.
struct StatisticsPlan {
    enum class Way {
        // By buckets when they fit in 8 bytes a vertex beyond the graph, else by lists.
        Fastest,
        // Each list looks up the lists it names: 4 bytes a vertex, and for a list longer than
        // 64 entries n bits more a thread.
        Lists,
        // The entries sorted by the vertex they name, in rounds (see BucketCount).
        Buckets,
    };
    Way way = Way::Fastest;
    // For Buckets: at most this many entries a round, or a bucket's (0: all in one round).
    int64_t roundEntries = 0;
};

// The figures of `graph` (empty or loaded), from passes over every list spread over `pool`.
// Nullopt when `cancel` was raised or memory ran short. Never throws.
std::optional<GraphStatistics> ComputeStatistics(const GraphModel& graph, WorkerPool& pool,
                                                 const std::atomic<bool>* cancel,
                                                 const StatisticsPlan& plan = {});

// The figures as one JSON object on one line, keys as the fields' names, the degree and the box
// as objects ({"min", "mean", "max"}, {"min_x", "min_y", "max_x", "max_y"}), null without
// vertices; every double in its shortest text that reads back to it.
std::string StatisticsJson(const GraphStatistics& statistics);
