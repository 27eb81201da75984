/*
 * Searches the lists in parallel, each part of the vertex range collecting into a vector of its
 * own, then joins the vectors in the order of the parts, which gives ascending numbers without a
 * sort. The parts share only a failure flag, raised by cancelling and by lack of memory alike, and
 * a raised flag discards all finds.
 */
#include "core/Incidence.h"

#include <algorithm>
#include <new>

#include "core/GraphDrawingPlan.h"
#include "core/GraphModel.h"
#include "core/WorkerPool.h"

std::optional<std::vector<int32_t>> VerticesListing(const GraphModel& graph, int32_t v,
                                                    WorkerPool& pool,
                                                    const std::atomic<bool>* cancel) {
    const auto raised = [cancel] {
        return cancel != nullptr && cancel->load(std::memory_order_relaxed);
    };
    if (raised()) {
        return std::nullopt;
    }
    if (!graph.IsLoaded() || v < 0 || v >= graph.VertexCount()) {
        return std::vector<int32_t>{};
    }
    try {
        const int64_t n = graph.VertexCount();
        // Below twice kMinChunk vertices this is a single part.
        const int64_t parts = std::max<int64_t>(
            1, std::min<int64_t>(pool.Threads(), n / drawing::DrawingPlan::kMinChunk));
        // Each part's finds are ascending; the parts follow each other.
        std::vector<std::vector<int32_t>> found(static_cast<std::size_t>(parts));
        std::atomic<bool> failed{false};
        pool.Run(parts, [&](int64_t p) {
            std::vector<int32_t>& mine = found[static_cast<std::size_t>(p)];
            // The parts tile 0..n-1 without gap or overlap: n = 10 in 3 parts gives [0, 3), [3, 6)
            // and [6, 10).
            const int64_t end = n * (p + 1) / parts;
            for (int64_t u = n * p / parts; u < end; ++u) {
                // Each part looks at `cancel` for itself; one that runs out of memory does not
                // stop the others.
                if (u % drawing::DrawingPlan::kCancelEvery == 0 && raised()) {
                    failed.store(true, std::memory_order_relaxed);
                    return;
                }
                if (u == v) {
                    continue;
                }
                const auto list = graph.Neighbours(static_cast<int32_t>(u));
                // The search ends at the first match, so a list that repeats v still yields u
                // once.
                if (std::find(list.begin(), list.end(), v) == list.end()) {
                    continue;
                }
                // Caught inside the task, so that the exception does not leave it on a pool
                // thread; the flag carries the failure to the caller.
                try {
                    mine.push_back(static_cast<int32_t>(u));
                } catch (const std::bad_alloc&) {
                    failed.store(true, std::memory_order_relaxed);
                    return;
                }
            }
        });
        if (failed.load()) {
            return std::nullopt;
        }
        std::size_t total = 0;
        for (const auto& part : found) {
            total += part.size();
        }
        std::vector<int32_t> listing;
        listing.reserve(total);
        for (const auto& part : found) {
            listing.insert(listing.end(), part.begin(), part.end());
        }
        return listing;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}
