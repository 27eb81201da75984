#include "BenchLayouts.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "core/GraphModel.h"
#include "core/LayoutReader.h"

const GraphModel& BenchGraph(int64_t vertices) {
    static std::map<int64_t, GraphModel> graphs;
    if (auto found = graphs.find(vertices); found != graphs.end())
        return found->second;
    std::string path = QUORIMAP_BENCH_DATA "/knn-" + std::to_string(vertices) + ".layout";
    if (const char* file = std::getenv("QUORIMAP_BENCH_LAYOUT"); file != nullptr && *file)
        path = file;
    GraphModel& graph = graphs[vertices];
    if (const LayoutReadResult result = ReadLayoutFile(path.c_str(), graph); !result) {
        std::fprintf(stderr, "%s\n", result.Message().c_str());
        std::exit(1);
    }
    return graph;
}
