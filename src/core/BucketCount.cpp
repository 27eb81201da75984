#include "core/BucketCount.h"

#include <algorithm>
#include <cassert>
#include <limits>
#include <memory>
#include <new>
#include <span>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/GraphModel.h"
#include "core/GraphStatistics.h"
#include "core/HugePageBuffer.h"
#include "core/Spares.h"
#include "core/StatisticsTally.h"
#include "core/WorkerPool.h"

namespace {

constexpr int kBucketBits = 10;
constexpr int32_t kBucketWidth = int32_t{1} << kBucketBits;
// A list up to this long is searched entry by entry; a longer one through a sorted copy.
constexpr std::size_t kShortList = 64;
// The passes take the vertices in about this many parts a thread, so that a thread slowed by
// others' work leaves its share to the rest.
constexpr int64_t kPartsPerThread = 4;
constexpr int32_t kCancelEvery = 4096;
// A short list is searched this many entries at once.
constexpr std::size_t kLanes = 8;

// An in-range entry i -> k (k != i) as a round holds it, within the block of its bucket and
// the part of its source: (i - the part's first vertex) << kBucketBits | k's place in the bucket.
using Entry = uint32_t;
// A part holds at most this many vertices, so that an entry's source fits beside its target.
constexpr int64_t kPartVertices = int64_t{1} << (32 - kBucketBits);

bool Raised(const std::atomic<bool>* cancel) {
    return cancel != nullptr && cancel->load(std::memory_order_relaxed);
}

// The slots a list's copy takes: a short list is padded to whole blocks.
std::size_t CopySlots(std::size_t length) {
    return length > kShortList ? length : (length + kLanes - 1) / kLanes * kLanes;
}

// Calls keep(k) for every entry k of vertex i's list with k - lo below span (unsigned) and
// k != i, in the list's order. The slots up to `readable` may be read past the list's end.
template <typename Keep>
void ForEachInRound(std::span<const int32_t> list, int32_t i, uint32_t lo, uint32_t span,
                    const int32_t* readable, const Keep& keep) {
    std::size_t e = 0;
#if defined(__SSE2__)
    // Four entries at a time, so that the test's outcome, random as it is, takes no branch;
    // unsigned a < b as signed (a ^ 2^31) < (b ^ 2^31).
    if (list.data() + (list.size() + 3) / 4 * 4 <= readable) {
        const __m128i flip = _mm_set1_epi32(std::numeric_limits<int32_t>::min());
        const __m128i low = _mm_set1_epi32(static_cast<int32_t>(lo));
        const __m128i limit = _mm_xor_si128(_mm_set1_epi32(static_cast<int32_t>(span)), flip);
        const __m128i self = _mm_set1_epi32(i);
        for (; e < list.size(); e += 4) {
            const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&list[e]));
            const __m128i placed = _mm_xor_si128(_mm_sub_epi32(four, low), flip);
            const __m128i kept =
                _mm_andnot_si128(_mm_cmpeq_epi32(four, self), _mm_cmplt_epi32(placed, limit));
            auto mask = static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(kept)));
            if (list.size() - e < 4) {
                mask &= (1u << (list.size() - e)) - 1; // the lanes past the list
            }
            for (; mask != 0; mask &= mask - 1) {
                keep(list[e + static_cast<std::size_t>(__builtin_ctz(mask))]);
            }
        }
        return;
    }
#endif
    for (; e < list.size(); ++e) {
        if (static_cast<uint32_t>(list[e]) - lo < span && list[e] != i) {
            keep(list[e]);
        }
    }
}

// One bucket at a time: its vertices' own lists, and the entries that name them, which come
// in the order of their sources.
class BucketWork final {
public:
    explicit BucketWork(const GraphModel& graph) : m_graph(graph) {}

    // Starts on bucket `bucket`: counts its vertices' own lists, which lie together, and so
    // brings them into the caches in order for the entries that follow.
    void Begin(int64_t bucket, StatisticsTally& tally) {
        const int32_t n = m_graph.VertexCount();
        m_first = static_cast<int32_t>(bucket << kBucketBits);
        m_width = static_cast<int32_t>(std::min<int64_t>(kBucketWidth, int64_t{n} - m_first));
        std::size_t slots = 0;
        for (int32_t j = 0; j < m_width; ++j) {
            slots += CopySlots(m_graph.Neighbours(m_first + j).size());
        }
        m_copies.clear();
        m_copies.reserve(slots); // exactly, as the memory bound counts it
        for (int32_t j = 0; j < m_width; ++j) {
            const std::span<const int32_t> list = m_graph.Neighbours(m_first + j);
            m_copyAt[j] = static_cast<int64_t>(m_copies.size());
            m_copies.insert(m_copies.end(), list.begin(), list.end());
            if (list.size() > kShortList) {
                std::sort(m_copies.begin() + m_copyAt[j], m_copies.end());
            } else {
                // No source is negative: the padding never matches.
                m_copies.resize(m_copies.size() - list.size() + CopySlots(list.size()), -1);
            }
            m_lastSource[j] = -1;
            m_degree[j] = OwnList(j, m_first + j, tally);
        }
    }

    // The bucket's entries from one part, whose first vertex is `base`; the parts come in
    // the order of their vertices.
    void Meet(std::span<const Entry> entries, int32_t base, StatisticsTally& tally) {
        for (const Entry entry : entries) {
            const auto j = static_cast<int32_t>(entry & (kBucketWidth - 1));
            const int32_t source = base + static_cast<int32_t>(entry >> kBucketBits);
            // A source's entries come together, so an earlier one naming the same target was
            // the last source seen there.
            const bool repeat = m_lastSource[j] == source;
            m_lastSource[j] = source;
            if (!Lists(j, m_first + j, source)) {
                ++tally.oneWay;
                m_degree[j] += !repeat;
            }
        }
    }

    // The bucket's vertices' degrees.
    void Finish(StatisticsTally& tally) const {
        for (int32_t j = 0; j < m_width; ++j) {
            tally.AddDegree(m_degree[j]);
        }
    }

private:
    // Whether t (bucket slot j) lists s.
    bool Lists(int32_t j, int32_t t, int32_t s) const {
        const std::size_t length = m_graph.Neighbours(t).size();
        const int32_t* const copy = m_copies.data() + m_copyAt[j];
        if (length > kShortList) {
            return std::binary_search(copy, copy + length, s);
        }
        // A whole block at a time and without an early way out: where the match lies is
        // random, a branch on it costly.
#if defined(__SSE2__)
        const __m128i wanted = _mm_set1_epi32(s);
        __m128i found = _mm_setzero_si128();
        for (std::size_t e = 0; e < length; e += kLanes) {
            for (std::size_t half = 0; half < kLanes; half += 4) {
                const __m128i four =
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(copy + e + half));
                found = _mm_or_si128(found, _mm_cmpeq_epi32(four, wanted));
            }
        }
        return _mm_movemask_epi8(found) != 0;
#else
        bool found = false;
        for (std::size_t e = 0; e < (length + kLanes - 1) / kLanes * kLanes; ++e) {
            found |= copy[e] == s;
        }
        return found;
#endif
    }

    // Counts t's own list; returns the distinct other vertices in range that it names.
    int32_t OwnList(int32_t j, int32_t t, StatisticsTally& tally) const {
        const std::span<const int32_t> list = m_graph.Neighbours(t);
        const int32_t n = m_graph.VertexCount();
        tally.entries += static_cast<int64_t>(list.size());
        int32_t distinct = 0;
        if (list.size() <= kShortList) {
            EarlierEntries earlier;
            for (std::size_t e = 0; e < list.size(); ++e) {
                const int32_t k = list[e];
                const bool repeat = earlier.Repeats(list, e);
                tally.repeated += repeat;
                if (k < 0 || k >= n) {
                    ++tally.outOfRange;
                } else if (k == t) {
                    ++tally.selfLoops;
                } else {
                    distinct += !repeat;
                }
            }
            return distinct;
        }
        const auto begin = m_copies.begin() + m_copyAt[j];
        const auto end = begin + static_cast<std::ptrdiff_t>(list.size());
        for (auto run = begin; run != end;) {
            const int32_t k = *run;
            const auto next = std::upper_bound(run, end, k);
            const int64_t copies = next - run;
            tally.repeated += copies - 1;
            if (k < 0 || k >= n) {
                tally.outOfRange += copies;
            } else if (k == t) {
                tally.selfLoops += copies;
            } else {
                ++distinct;
            }
            run = next;
        }
        return distinct;
    }

    const GraphModel& m_graph;
    int32_t m_first = 0;
    int32_t m_width = 0;
    int32_t m_lastSource[kBucketWidth];
    // The distinct vertices it lists, then also those that list it and that it does not list.
    int32_t m_degree[kBucketWidth];
    // Where a list's copy starts: a short one as it is, padded to whole blocks, a long one sorted.
    int64_t m_copyAt[kBucketWidth];
    std::vector<int32_t> m_copies;
};

} // namespace

BucketCount::Outcome BucketCount::Count(const GraphModel& graph, WorkerPool& pool,
                                        const std::atomic<bool>* cancel, std::size_t budget,
                                        int64_t roundEntries, GraphStatistics& figures) {
    const int32_t n = graph.VertexCount();
    const int64_t buckets = (int64_t{n} + kBucketWidth - 1) >> kBucketBits;
    const int64_t threads = pool.Threads();
    const int64_t parts =
        std::clamp<int64_t>(std::max(threads * kPartsPerThread,
                                     (buckets * kBucketWidth + kPartVertices - 1) / kPartVertices),
                            1, buckets);
    // Parts begin on buckets, so that a bucket's own vertices lie in one part.
    const auto firstVertex = [&](int64_t part) {
        return static_cast<int32_t>(
            std::min<int64_t>(n, PartBegin(buckets, parts, part) << kBucketBits));
    };
    assert((buckets + parts - 1) / parts * kBucketWidth <= kPartVertices);
    const std::size_t histogramBytes =
        static_cast<std::size_t>(parts * buckets) * sizeof(uint32_t) +
        static_cast<std::size_t>(buckets) * (2 * sizeof(int64_t) + sizeof(uint32_t));
    if (roundEntries <= 0 && histogramBytes > budget) {
        return Outcome::TooLarge;
    }
    try {
        // counts[part * buckets + b]: the part's entries that name a vertex of bucket b; in
        // a round, where the part's entries for b go in the round's block.
        std::vector<uint32_t> counts(static_cast<std::size_t>(parts * buckets), 0);
        // The slots of a bucket's copies of its lists (see BucketWork).
        std::vector<int64_t> copySlots(static_cast<std::size_t>(buckets), 0);
        std::atomic<bool> stopped{false};
        std::atomic<bool> tooLarge{false};
        const auto halted = [&](int32_t i, int32_t begin) {
            if ((i - begin) % kCancelEvery == 0 && Raised(cancel)) {
                stopped.store(true, std::memory_order_relaxed);
            }
            return stopped.load(std::memory_order_relaxed);
        };
        pool.Run(parts, [&](int64_t p) {
            uint32_t* const row = counts.data() + p * buckets;
            int64_t slots = 0;
            const int32_t begin = firstVertex(p);
            const int32_t end = firstVertex(p + 1);
            for (int32_t i = begin; i < end && !halted(i, begin); ++i) {
                const std::span<const int32_t> list = graph.Neighbours(i);
                slots += static_cast<int64_t>(list.size());
                copySlots[static_cast<std::size_t>(i >> kBucketBits)] +=
                    static_cast<int64_t>(CopySlots(list.size()));
                for (const int32_t k : list) {
                    if (static_cast<uint32_t>(k) < static_cast<uint32_t>(n) && k != i) {
                        ++row[static_cast<uint32_t>(k) >> kBucketBits];
                    }
                }
            }
            if (slots > std::numeric_limits<uint32_t>::max()) {
                tooLarge.store(true, std::memory_order_relaxed);
            }
        });
        if (stopped.load()) {
            return Outcome::Cancelled;
        }
        if (tooLarge.load()) {
            return Outcome::TooLarge;
        }
        std::vector<int64_t> totals(static_cast<std::size_t>(buckets), 0);
        for (int64_t p = 0; p < parts; ++p) {
            const uint32_t* const row = counts.data() + p * buckets;
            for (int64_t b = 0; b < buckets; ++b) {
                totals[static_cast<std::size_t>(b)] += row[b];
            }
        }
        const int64_t largest = *std::max_element(totals.begin(), totals.end());
        const int64_t copies = *std::max_element(copySlots.begin(), copySlots.end());
        int64_t cap = std::max(roundEntries, largest);
        if (roundEntries <= 0) {
            // A thread's work, each with the largest copies.
            const std::size_t fixed =
                histogramBytes +
                static_cast<std::size_t>(threads) *
                    (sizeof(BucketWork) + static_cast<std::size_t>(copies) * sizeof(int32_t));
            if (fixed >= budget) {
                return Outcome::TooLarge;
            }
            cap = static_cast<int64_t>((budget - fixed) / sizeof(Entry));
        }
        cap = std::min<int64_t>(cap, std::numeric_limits<uint32_t>::max());
        if (largest > cap) {
            return Outcome::TooLarge;
        }
        // Rounds of whole buckets, each within the cap.
        std::vector<int64_t> roundFirst{0};
        int64_t held = 0;
        int64_t most = 1;
        for (int64_t b = 0; b < buckets; ++b) {
            const int64_t total = totals[static_cast<std::size_t>(b)];
            if (held + total > cap) {
                roundFirst.push_back(b);
                held = 0;
            }
            held += total;
            most = std::max(most, held);
        }
        roundFirst.push_back(buckets);
        const HugePageBuffer block(static_cast<std::size_t>(most) * sizeof(Entry));
        if (!block) {
            return Outcome::NoMemory;
        }
        block.TouchHugePages(&pool);
        auto* const round = reinterpret_cast<Entry*>(block.Data());

        // The lists' slots lie together in vertex order up to the end of the last one.
        const std::span<const int32_t> last = graph.Neighbours(n - 1);
        const int32_t* const readable = last.data() + last.size();
        std::vector<uint32_t> bucketStart;
        std::vector<StatisticsTally> tallies(static_cast<std::size_t>(parts));
        Spares<BucketWork> spare;
        std::atomic<bool> short_{false};
        for (std::size_t r = 0; r + 1 < roundFirst.size(); ++r) {
            if (Raised(cancel)) {
                return Outcome::Cancelled;
            }
            const int64_t b0 = roundFirst[r];
            const int64_t b1 = roundFirst[r + 1];
            const auto lo = static_cast<uint32_t>(b0 << kBucketBits);
            const auto span = static_cast<uint32_t>(std::min<int64_t>(n, b1 << kBucketBits)) - lo;
            // Each part's entries for a bucket go after the earlier parts' ones: a bucket's
            // entries then come in the order of their sources.
            bucketStart.assign(static_cast<std::size_t>(b1 - b0 + 1), 0);
            uint32_t next = 0;
            for (int64_t b = b0; b < b1; ++b) {
                bucketStart[static_cast<std::size_t>(b - b0)] = next;
                for (int64_t p = 0; p < parts; ++p) {
                    uint32_t& count = counts[static_cast<std::size_t>(p * buckets + b)];
                    const uint32_t here = count;
                    count = next;
                    next += here;
                }
            }
            bucketStart.back() = next;
            pool.Run(parts, [&](int64_t p) {
                uint32_t* const at = counts.data() + p * buckets;
                const int32_t begin = firstVertex(p);
                const int32_t end = firstVertex(p + 1);
                for (int32_t i = begin; i < end && !halted(i, begin); ++i) {
                    const auto source = static_cast<uint32_t>(i - begin) << kBucketBits;
                    ForEachInRound(graph.Neighbours(i), i, lo, span, readable, [&](int32_t k) {
                        const auto target = static_cast<uint32_t>(k);
                        round[at[target >> kBucketBits]++] = source | (target & (kBucketWidth - 1));
                    });
                }
            });
            if (stopped.load()) {
                return Outcome::Cancelled;
            }
            const int64_t roundBuckets = b1 - b0;
            const int64_t tasks = std::min(roundBuckets, parts);
            pool.Run(tasks, [&](int64_t q) {
                try {
                    std::unique_ptr<BucketWork> work =
                        spare.Take([&] { return std::make_unique<BucketWork>(graph); });
                    for (int64_t b = b0 + PartBegin(roundBuckets, tasks, q);
                         b < b0 + PartBegin(roundBuckets, tasks, q + 1); ++b) {
                        if (Raised(cancel)) {
                            stopped.store(true, std::memory_order_relaxed);
                            break;
                        }
                        StatisticsTally& tally = tallies[static_cast<std::size_t>(q)];
                        work->Begin(b, tally);
                        // After the scatter a part's place for the bucket is where its
                        // entries end and the next part's begin.
                        uint32_t from = bucketStart[static_cast<std::size_t>(b - b0)];
                        for (int64_t p = 0; p < parts; ++p) {
                            const uint32_t to = counts[static_cast<std::size_t>(p * buckets + b)];
                            work->Meet({round + from, round + to}, firstVertex(p), tally);
                            from = to;
                        }
                        work->Finish(tally);
                    }
                    spare.Give(std::move(work));
                } catch (const std::bad_alloc&) {
                    short_.store(true, std::memory_order_relaxed);
                }
            });
            if (short_.load()) {
                return Outcome::NoMemory;
            }
            if (stopped.load()) {
                return Outcome::Cancelled;
            }
        }
        StatisticsTally all;
        for (const StatisticsTally& part : tallies) {
            all.Add(part);
        }
        all.Fill(figures, n);
        return Outcome::Counted;
    } catch (const std::bad_alloc&) {
        return Outcome::NoMemory;
    }
}
