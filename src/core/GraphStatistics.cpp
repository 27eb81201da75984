#include "core/GraphStatistics.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <span>
#include <vector>

#include "core/CoordinateText.h"
#include "core/GraphDrawingPlan.h"
#include "core/GraphModel.h"
#include "core/WorkerPool.h"

namespace {

constexpr int64_t kMinChunk = drawing::DrawingPlan::kMinChunk;
constexpr int64_t kCancelEvery = drawing::DrawingPlan::kCancelEvery;
// A list up to this long is searched entry by entry; a longer one is "long": whether it holds
// a value is asked of it only where the asking list is long too, and its repeats are found
// with a bitmap of the vertices.
constexpr std::size_t kShortList = 64;
// At most this many parts, so that their bitmaps take at most 4 bytes a vertex.
constexpr int64_t kMaxParts = 32;

bool Raised(const std::atomic<bool>* cancel) {
    return cancel != nullptr && cancel->load(std::memory_order_relaxed);
}

struct Counts {
    int64_t entries = 0;
    int64_t outOfRange = 0;
    int64_t selfLoops = 0;
    int64_t repeated = 0;
    int64_t oneWay = 0;
    // Entries of a short list naming a vertex with a long one: one-way unless the long
    // list's own pass finds them mutual (`mutual`).
    int64_t deferred = 0;
    int64_t mutual = 0;
};

// One part of the pass over the lists. Degrees gather in `degrees`: each vertex adds the
// distinct vertices it lists, and each vertex that lists j without j listing it adds 1 to j.
// Where a short list names a long one, the short side adds that 1 at once and the long side
// takes it back when it finds the pair mutual.
class ListPass final {
public:
    ListPass(const GraphModel& graph, int32_t* degrees) : m_graph(graph), m_degrees(degrees) {}

    void Vertex(int32_t i, Counts& counts) {
        const std::span<const int32_t> list = m_graph.Neighbours(i);
        const bool longList = list.size() > kShortList;
        counts.entries += static_cast<int64_t>(list.size());
        if (longList) {
            StartLong(list, counts);
        }
        const int32_t n = m_graph.VertexCount();
        int32_t distinct = 0;
        for (std::size_t t = 0; t < list.size(); ++t) {
            const int32_t k = list[t];
            const bool inRange = k >= 0 && k < n;
            bool repeat = false;
            if (!longList) {
                repeat = std::find(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(t),
                                   k) != list.begin() + static_cast<std::ptrdiff_t>(t);
                counts.repeated += repeat;
            } else if (inRange) {
                repeat = TestAndSet(k);
                counts.repeated += repeat;
            }
            if (!inRange) {
                ++counts.outOfRange;
                continue;
            }
            if (k == i) {
                ++counts.selfLoops;
                continue;
            }
            distinct += !repeat;
            const std::span<const int32_t> other = m_graph.Neighbours(k);
            if (other.size() > kShortList && !longList) {
                ++counts.deferred;
                if (!repeat) {
                    Add(k, 1);
                }
                continue;
            }
            if (std::find(other.begin(), other.end(), i) != other.end()) {
                if (longList && other.size() <= kShortList && !repeat) {
                    // k deferred its entries naming i; they are mutual.
                    counts.mutual += std::count(other.begin(), other.end(), i);
                    Add(i, -1);
                }
                continue;
            }
            ++counts.oneWay;
            if (!repeat) {
                Add(k, 1);
            }
        }
        Add(i, distinct);
        if (longList) {
            EndLong(list);
        }
    }

private:
    void Add(int32_t v, int32_t delta) {
        // Wraps harmlessly while a taken-back 1 runs ahead of its addition.
        std::atomic_ref<int32_t>(m_degrees[v]).fetch_add(delta, std::memory_order_relaxed);
    }

    // The out-of-range entries' repeats, sorted; the bitmap for the in-range ones.
    void StartLong(std::span<const int32_t> list, Counts& counts) {
        const int32_t n = m_graph.VertexCount();
        if (m_seen.empty()) {
            m_seen.assign((static_cast<std::size_t>(n) + 63) / 64, 0);
        }
        m_outside.clear();
        for (const int32_t k : list) {
            if (k < 0 || k >= n) {
                m_outside.push_back(k);
            }
        }
        std::sort(m_outside.begin(), m_outside.end());
        counts.repeated += static_cast<int64_t>(m_outside.size()) -
                           (std::unique(m_outside.begin(), m_outside.end()) - m_outside.begin());
    }
    void EndLong(std::span<const int32_t> list) {
        const int32_t n = m_graph.VertexCount();
        for (const int32_t k : list) {
            if (k >= 0 && k < n) {
                m_seen[static_cast<std::size_t>(k) / 64] = 0;
            }
        }
    }
    bool TestAndSet(int32_t k) {
        uint64_t& word = m_seen[static_cast<std::size_t>(k) / 64];
        const uint64_t bit = uint64_t{1} << (k % 64);
        const bool was = (word & bit) != 0;
        word |= bit;
        return was;
    }

    const GraphModel& m_graph;
    int32_t* m_degrees;
    std::vector<uint64_t> m_seen;
    std::vector<int32_t> m_outside;
};

struct DegreeRange {
    int64_t sum = 0;
    int32_t min = 0;
    int32_t max = 0;
    int64_t isolated = 0;
};

void AppendNumber(std::string& text, double value) {
    if (std::isfinite(value)) {
        text += layout_text::ShortestText(value);
    } else {
        text += "null";
    }
}

} // namespace

std::optional<GraphStatistics> ComputeStatistics(const GraphModel& graph, WorkerPool& pool,
                                                 const std::atomic<bool>* cancel) {
    if (Raised(cancel)) {
        return std::nullopt;
    }
    GraphStatistics figures;
    if (!graph.IsLoaded() || graph.VertexCount() < 1) {
        return figures;
    }
    try {
        const int32_t n = graph.VertexCount();
        const int64_t parts = std::max<int64_t>(
            1, std::min<int64_t>({int64_t{pool.Threads()}, kMaxParts, n / kMinChunk}));
        const auto first = [&](int64_t p) { return int64_t{n} * p / parts; };
        std::unique_ptr<int32_t[]> degrees(new (std::nothrow) int32_t[static_cast<std::size_t>(n)]);
        if (!degrees) {
            return std::nullopt;
        }
        pool.Run(parts, [&](int64_t p) {
            std::fill(degrees.get() + first(p), degrees.get() + first(p + 1), 0);
        });

        std::vector<Counts> counts(static_cast<std::size_t>(parts));
        std::atomic<bool> stopped{false};
        pool.Run(parts, [&](int64_t p) {
            try {
                ListPass pass(graph, degrees.get());
                Counts& mine = counts[static_cast<std::size_t>(p)];
                for (int64_t i = first(p); i < first(p + 1); ++i) {
                    if ((i - first(p)) % kCancelEvery == 0 &&
                        (Raised(cancel) || stopped.load(std::memory_order_relaxed))) {
                        stopped.store(true, std::memory_order_relaxed);
                        return;
                    }
                    pass.Vertex(static_cast<int32_t>(i), mine);
                }
            } catch (const std::bad_alloc&) {
                stopped.store(true, std::memory_order_relaxed);
            }
        });
        if (stopped.load()) {
            return std::nullopt;
        }

        std::vector<DegreeRange> ranges(static_cast<std::size_t>(parts));
        pool.Run(parts, [&](int64_t p) {
            DegreeRange& range = ranges[static_cast<std::size_t>(p)];
            range.min = degrees[first(p)];
            range.max = range.min;
            for (int64_t i = first(p); i < first(p + 1); ++i) {
                const int32_t d = degrees[i];
                range.sum += d;
                range.min = std::min(range.min, d);
                range.max = std::max(range.max, d);
                range.isolated += d == 0;
            }
        });
        if (Raised(cancel)) {
            return std::nullopt;
        }
        const drawing::BoundingBox box = drawing::FindBoundingBox(graph, pool, pool.Threads());

        DegreeRange all = ranges[0];
        for (std::size_t p = 1; p < ranges.size(); ++p) {
            all.sum += ranges[p].sum;
            all.min = std::min(all.min, ranges[p].min);
            all.max = std::max(all.max, ranges[p].max);
            all.isolated += ranges[p].isolated;
        }
        figures.vertices = n;
        for (const Counts& part : counts) {
            figures.entries += part.entries;
            figures.out_of_range_entries += part.outOfRange;
            figures.self_loops += part.selfLoops;
            figures.repeated_entries += part.repeated;
            figures.one_way_entries += part.oneWay + part.deferred - part.mutual;
        }
        figures.edges = all.sum / 2;
        figures.isolated_vertices = all.isolated;
        figures.degree_min = all.min;
        figures.degree_max = all.max;
        figures.degree_mean = static_cast<double>(all.sum) / static_cast<double>(n);
        figures.bbox_min_x = box.minX;
        figures.bbox_min_y = box.minY;
        figures.bbox_max_x = box.maxX;
        figures.bbox_max_y = box.maxY;
        return figures;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

std::string StatisticsJson(const GraphStatistics& s) {
    std::string text = "{";
    const auto count = [&text](const char* key, int64_t value) {
        text += '"';
        text += key;
        text += "\":";
        text += std::to_string(value);
        text += ',';
    };
    count("vertices", s.vertices);
    count("entries", s.entries);
    count("out_of_range_entries", s.out_of_range_entries);
    count("self_loops", s.self_loops);
    count("repeated_entries", s.repeated_entries);
    count("edges", s.edges);
    count("one_way_entries", s.one_way_entries);
    count("isolated_vertices", s.isolated_vertices);
    if (s.vertices == 0) {
        text += "\"degree\":null,\"bbox\":null}";
        return text;
    }
    text += "\"degree\":{\"min\":" + std::to_string(s.degree_min) + ",\"mean\":";
    AppendNumber(text, s.degree_mean);
    text += ",\"max\":" + std::to_string(s.degree_max) + "},\"bbox\":{\"min_x\":";
    AppendNumber(text, s.bbox_min_x);
    text += ",\"min_y\":";
    AppendNumber(text, s.bbox_min_y);
    text += ",\"max_x\":";
    AppendNumber(text, s.bbox_max_x);
    text += ",\"max_y\":";
    AppendNumber(text, s.bbox_max_y);
    text += "}}";
    return text;
}
