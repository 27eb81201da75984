#include "core/GraphStatistics.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <span>
#include <vector>

#include "core/BucketCount.h"
#include "core/CoordinateText.h"
#include "core/GraphDrawingPlan.h"
#include "core/GraphModel.h"
#include "core/Spares.h"
#include "core/StatisticsTally.h"
#include "core/WorkerPool.h"

namespace {

constexpr int64_t kMinChunk = drawing::DrawingPlan::kMinChunk;
constexpr int64_t kCancelEvery = drawing::DrawingPlan::kCancelEvery;
// A list up to this long is searched entry by entry; a longer one is "long": whether it holds
// a value is asked of it only where the asking list is long too, and its repeats are found
// with a bitmap of the vertices.
constexpr std::size_t kShortList = 64;
// The passes take their vertices in about this many pieces a thread, so that a thread slowed by
// others' work leaves its share to the rest.
constexpr int64_t kPiecesPerThread = 8;
// How many vertices ahead of the pass its lists' reads are asked for.
constexpr int64_t kAhead = 8;
// The memory the fastest plan may take beyond the graph, less what the buckets' own count
// leaves out: the round's block rounded up to a huge page, the allocator's and threads' own.
constexpr std::size_t kBytesPerVertex = 8;
constexpr std::size_t kUncounted = std::size_t{4} << 20;

// How often `list` holds v.
int32_t Occurrences(std::span<const int32_t> list, int32_t v) {
    return static_cast<int32_t>(std::count(list.begin(), list.end(), v));
}

bool Raised(const std::atomic<bool>* cancel) {
    return cancel != nullptr && cancel->load(std::memory_order_relaxed);
}

struct Counts : StatisticsTally {
    // Entries left to the other end to look at: one-way unless that end finds them mutual.
    int64_t deferred = 0;
    int64_t mutual = 0;
};

// The passes over the lists. Each pair of vertices that name each other is looked at once,
// from one end: an entry i -> k is left to k when i's list is short and k's long, or both are
// short and k < i. The looking end finds whether the other names it back; the entries left to
// it count as one-way unless it does.
// A vertex's degree is the distinct vertices it lists and the vertices that list it without it
// listing them, which `extra` gathers: the looking end adds them, and where an end left entries
// that were not all found mutual, one more pass looks at those from the leaving end. Where no
// entry is one-way, the first pass's distinct counts are the degrees; else a last pass in vertex
// order adds `extra` to them.
class ListPass final {
public:
    ListPass(const GraphModel& graph, int32_t* extra) : m_graph(graph), m_extra(extra) {}

    // Whether i leaves its entries naming k to k.
    bool Leaves(int32_t i, std::size_t iSize, int32_t k, std::size_t kSize) const {
        return iSize <= kShortList && (kSize > kShortList || k < i);
    }

    // The first pass: the counts of i's own list, the pairs this end looks at and the entries
    // it leaves. Returns the distinct other vertices i names.
    int32_t Look(int32_t i, Counts& counts) {
        const std::span<const int32_t> list = m_graph.Neighbours(i);
        const std::size_t size = list.size();
        CountOwn(i, list, counts);
        int32_t distinct = 0;
        counts.repeated += Entries(i, [&](int32_t k, bool repeat) {
            distinct += !repeat;
            counts.repeated += repeat;
            // A short list leaves a lower number without reading that vertex's record.
            if (size <= kShortList && k < i) {
                ++counts.deferred;
                return;
            }
            const std::span<const int32_t> other = m_graph.Neighbours(k);
            if (Leaves(i, size, k, other.size())) {
                ++counts.deferred;
                return;
            }
            const auto back = std::find(other.begin(), other.end(), i);
            if (back == other.end()) {
                ++counts.oneWay;
                if (!repeat) {
                    AddExtra(k);
                }
            } else if (!repeat && Leaves(k, other.size(), i, size)) {
                counts.mutual += 1 + Occurrences({back + 1, other.end()}, i);
            }
        });
        return distinct;
    }

    // The second pass, where entries were left and not all found mutual: the vertices that
    // i names and that do not name i back, among those i left its entries to.
    void Settle(int32_t i) {
        const std::size_t size = m_graph.Neighbours(i).size();
        Entries(i, [&](int32_t k, bool repeat) {
            const std::span<const int32_t> other = m_graph.Neighbours(k);
            if (!repeat && Leaves(i, size, k, other.size()) &&
                std::find(other.begin(), other.end(), i) == other.end()) {
                AddExtra(k);
            }
        });
    }

    // The distinct other vertices i names, for the last pass where some entries are one-way.
    int32_t Distinct(int32_t i) {
        int32_t distinct = 0;
        Entries(i, [&](int32_t, bool repeat) { distinct += !repeat; });
        return distinct;
    }

    // Asks for the records (the lists) of the vertices that i's pass will read.
    void PrefetchRecords(int32_t i) const {
        ForEachRead(i, [this](int32_t k) { m_graph.PrefetchRecord(k); });
    }
    void PrefetchLists(int32_t i) const {
        ForEachRead(i, [this](int32_t k) { __builtin_prefetch(m_graph.Neighbours(k).data()); });
    }

private:
    template <typename Read> void ForEachRead(int32_t i, const Read& read) const {
        const std::span<const int32_t> list = m_graph.Neighbours(i);
        const int32_t n = m_graph.VertexCount();
        const int32_t below = list.size() <= kShortList ? i : 0; // left without a read
        for (const int32_t k : list) {
            if (k >= below && k < n) {
                read(k);
            }
        }
    }

    void CountOwn(int32_t i, std::span<const int32_t> list, Counts& counts) const {
        counts.entries += static_cast<int64_t>(list.size());
        const int32_t n = m_graph.VertexCount();
        for (const int32_t k : list) {
            if (k < 0 || k >= n) {
                ++counts.outOfRange;
            } else if (k == i) {
                ++counts.selfLoops;
            }
        }
    }

    void AddExtra(int32_t v) {
        std::atomic_ref<int32_t>(m_extra[v]).fetch_add(1, std::memory_order_relaxed);
    }

    // Calls visit(k, repeat) for every entry k of i's list that names another vertex in
    // range, `repeat` when an earlier entry named it too. Returns the repeats among the
    // entries out of range or naming i, which it does not visit.
    template <typename Visit> int64_t Entries(int32_t i, const Visit& visit) {
        const std::span<const int32_t> list = m_graph.Neighbours(i);
        const int32_t n = m_graph.VertexCount();
        int64_t unvisited = 0;
        if (list.size() <= kShortList) {
            EarlierEntries earlier;
            for (std::size_t t = 0; t < list.size(); ++t) {
                const int32_t k = list[t];
                const bool repeat = earlier.Repeats(list, t);
                if (k >= 0 && k < n && k != i) {
                    visit(k, repeat);
                } else {
                    unvisited += repeat;
                }
            }
            return unvisited;
        }
        if (m_seen.empty()) {
            m_seen.assign((static_cast<std::size_t>(n) + 63) / 64, 0);
        }
        m_outside.clear();
        for (const int32_t k : list) {
            if (k < 0 || k >= n || k == i) {
                m_outside.push_back(k);
                continue;
            }
            uint64_t& word = m_seen[static_cast<std::size_t>(k) / 64];
            const uint64_t bit = uint64_t{1} << (k % 64);
            visit(k, (word & bit) != 0);
            word |= bit;
        }
        for (const int32_t k : list) {
            if (k >= 0 && k < n) {
                m_seen[static_cast<std::size_t>(k) / 64] = 0;
            }
        }
        std::sort(m_outside.begin(), m_outside.end());
        return static_cast<int64_t>(m_outside.size()) -
               (std::unique(m_outside.begin(), m_outside.end()) - m_outside.begin());
    }

    const GraphModel& m_graph;
    int32_t* m_extra;
    std::vector<uint64_t> m_seen;
    std::vector<int32_t> m_outside;
};

void AppendNumber(std::string& text, double value) {
    if (std::isfinite(value)) {
        text += layout_text::ShortestText(value);
    } else {
        text += "null";
    }
}

// The list figures from passes over every vertex's list that look up the lists it names.
// False when cancelled or memory ran short.
bool CountByLists(const GraphModel& graph, WorkerPool& pool, const std::atomic<bool>* cancel,
                  GraphStatistics& figures) {
    try {
        const int32_t n = graph.VertexCount();
        const int64_t pieces = std::max<int64_t>(
            1, std::min<int64_t>(int64_t{pool.Threads()} * kPiecesPerThread, n / kMinChunk));
        const auto first = [&](int64_t p) { return int64_t{n} * p / pieces; };
        // Zeroed as the system hands out pages: where no entry is one-way it is never touched.
        const std::unique_ptr<int32_t, decltype(&std::free)> extra(
            static_cast<int32_t*>(std::calloc(static_cast<std::size_t>(n), sizeof(int32_t))),
            &std::free);
        if (!extra) {
            return false;
        }

        std::vector<Counts> counts(static_cast<std::size_t>(pieces));
        std::vector<StatisticsTally> ranges(static_cast<std::size_t>(pieces));
        // The passes' bitmaps, one for each thread at work at once, handed from piece to piece.
        Spares<ListPass> spare;
        std::atomic<bool> stopped{false};
        // Runs visit(pass, vertex, piece) over every vertex, piece by piece. False when
        // cancelled or memory ran short.
        const auto run = [&](const auto& visit) {
            pool.Run(pieces, [&](int64_t p) {
                try {
                    std::unique_ptr<ListPass> held =
                        spare.Take([&] { return std::make_unique<ListPass>(graph, extra.get()); });
                    ListPass& pass = *held;
                    const auto part = static_cast<std::size_t>(p);
                    const int64_t end = first(p + 1);
                    for (int64_t i = first(p); i < end; ++i) {
                        if ((i - first(p)) % kCancelEvery == 0 &&
                            (Raised(cancel) || stopped.load(std::memory_order_relaxed))) {
                            stopped.store(true, std::memory_order_relaxed);
                            break;
                        }
                        // The lists a vertex's pass reads lie anywhere in memory, and each
                        // read needs the one before: its record, its list, its neighbours'
                        // records, their lists are asked for in that order, a step of kAhead
                        // vertices apart.
                        if (i + 4 * kAhead < end) {
                            graph.PrefetchRecord(static_cast<int32_t>(i + 4 * kAhead));
                        }
                        if (i + 3 * kAhead < end) {
                            __builtin_prefetch(
                                graph.Neighbours(static_cast<int32_t>(i + 3 * kAhead)).data());
                        }
                        if (i + 2 * kAhead < end) {
                            pass.PrefetchRecords(static_cast<int32_t>(i + 2 * kAhead));
                        }
                        if (i + kAhead < end) {
                            pass.PrefetchLists(static_cast<int32_t>(i + kAhead));
                        }
                        visit(pass, static_cast<int32_t>(i), part);
                    }
                    spare.Give(std::move(held));
                } catch (const std::bad_alloc&) {
                    stopped.store(true, std::memory_order_relaxed);
                }
            });
            return !stopped.load();
        };
        const auto addDegree = [&ranges](std::size_t part, int32_t degree) {
            ranges[part].AddDegree(degree);
        };
        if (!run([&](ListPass& pass, int32_t i, std::size_t part) {
                addDegree(part, pass.Look(i, counts[part]));
            })) {
            return false;
        }
        int64_t oneWay = 0;
        int64_t deferred = 0;
        int64_t mutual = 0;
        for (const Counts& part : counts) {
            oneWay += part.oneWay;
            deferred += part.deferred;
            mutual += part.mutual;
        }
        if (deferred != mutual &&
            !run([](ListPass& pass, int32_t i, std::size_t) { pass.Settle(i); })) {
            return false;
        }
        if (oneWay != 0 || deferred != mutual) {
            std::fill(ranges.begin(), ranges.end(), StatisticsTally{});
            const bool counted = run([&](ListPass& pass, int32_t i, std::size_t part) {
                addDegree(part, pass.Distinct(i) + extra.get()[i]);
            });
            if (!counted) {
                return false;
            }
        }
        // The degrees from the last pass that gave them, the rest from the first.
        StatisticsTally all;
        for (std::size_t p = 0; p < counts.size(); ++p) {
            all.Add(counts[p]);
            all.oneWay += counts[p].deferred - counts[p].mutual;
            all.Add(ranges[p]);
        }
        all.Fill(figures, n);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace

std::optional<GraphStatistics> ComputeStatistics(const GraphModel& graph, WorkerPool& pool,
                                                 const std::atomic<bool>* cancel,
                                                 const StatisticsPlan& plan) {
    if (Raised(cancel)) {
        return std::nullopt;
    }
    GraphStatistics figures;
    if (!graph.IsLoaded() || graph.VertexCount() < 1) {
        return figures;
    }
    using Outcome = BucketCount::Outcome;
    Outcome outcome = Outcome::TooLarge;
    if (plan.way != StatisticsPlan::Way::Lists) {
        const std::size_t bound = static_cast<std::size_t>(graph.VertexCount()) * kBytesPerVertex;
        const std::size_t budget = plan.way == StatisticsPlan::Way::Fastest
                                       ? bound - std::min(bound, kUncounted)
                                       : std::numeric_limits<std::size_t>::max();
        outcome = BucketCount::Count(graph, pool, cancel, budget, plan.roundEntries, figures);
    }
    if (outcome == Outcome::Cancelled || outcome == Outcome::NoMemory ||
        (outcome == Outcome::TooLarge && !CountByLists(graph, pool, cancel, figures))) {
        return std::nullopt;
    }
    try {
        const drawing::BoundingBox box = drawing::FindBoundingBox(graph, pool, pool.Threads());
        figures.bbox_min_x = box.minX;
        figures.bbox_min_y = box.minY;
        figures.bbox_max_x = box.maxX;
        figures.bbox_max_y = box.maxY;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    if (Raised(cancel)) {
        return std::nullopt;
    }
    return figures;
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
