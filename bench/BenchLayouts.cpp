/*
 * Loads benchmark layouts on demand and keeps each one under its file path in a static map, so
 * that callers asking for the same graph share a single read.
 */
#include "BenchLayouts.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "core/GraphModel.h"
#include "core/LayoutReader.h"

const GraphModel& BenchGraph(const char* kind, int64_t vertices) {
    static std::map<std::string, GraphModel> graphs;
    std::string path =
        QUORIMAP_BENCH_DATA "/" + std::string(kind) + "-" + std::to_string(vertices) + ".layout";
    if (const char* file = std::getenv("QUORIMAP_BENCH_LAYOUT");
        file != nullptr && *file && std::string(kind) == "knn")
        path = file;
    if (auto found = graphs.find(path); found != graphs.end())
        return found->second;
    // The entry exists before the read; a failed read ends the process, so no caller gets a
    // half-filled graph.
    GraphModel& graph = graphs[path];
    if (const LayoutReadResult result = ReadLayoutFile(path.c_str(), graph); !result) {
        std::fprintf(stderr, "%s\n", result.Message().c_str());
        std::exit(1);
    }
    return graph;
}
