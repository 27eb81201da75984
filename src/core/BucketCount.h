#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

class GraphModel;
class WorkerPool;
struct GraphStatistics;

// The list figures of a graph (all of GraphStatistics but the box), counted with every pass
// reading the lists in the order they lie in memory. Each in-range entry i -> k (k != i) is
// sorted into the bucket of the 1024 vertices around k, a round of buckets at a time; each
// bucket then meets its vertices' own lists, which lie together: no pass jumps between lists.
// Memory: a histogram of the buckets, one round's entries at 8 bytes each, and sorted copies of
// the lists longer than 64 entries that a thread's bucket holds.
class BucketCount final {
public:
    enum class Outcome {
        Counted,
        TooLarge, // the bound does not hold the histogram, a bucket's entries or the copies
        Cancelled,
        NoMemory,
    };

    // Counts into `figures`, within `budget` bytes. With `roundEntries` above 0 a round holds
    // at most that many entries, or one bucket where a bucket alone holds more, and the budget
    // is not asked (for tests that want many rounds). `figures` is untouched unless Counted.
    static Outcome Count(const GraphModel& graph, WorkerPool& pool, const std::atomic<bool>* cancel,
                         std::size_t budget, int64_t roundEntries, GraphStatistics& figures);
};
