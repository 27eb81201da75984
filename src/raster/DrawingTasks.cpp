/*
 * Wraps the pool's batches so that a failed allocation or a cancel becomes a flag which later
 * tasks see before they start. The flags are never cleared, so one object serves one drawing.
 */
#include "raster/DrawingTasks.h"

#include <new>

#include "core/WorkerPool.h"

void DrawingTasks::Run(int64_t count, const std::function<void(int64_t)>& task) {
    WorkerPool::RunOnShared(count, [&](int64_t i) {
        if (Stopped()) {
            return;
        }
        try {
            task(i);
        } catch (const std::bad_alloc&) {
            m_outOfMemory.store(true, std::memory_order_relaxed);
        }
    });
}

bool DrawingTasks::StopNow() {
    if (m_control.Cancelled()) {
        m_cancelled.store(true, std::memory_order_relaxed);
    }
    return Stopped();
}

// Running out of memory takes precedence when both flags are set.
DrawStatus DrawingTasks::Status() const {
    if (Failed()) {
        return DrawStatus::OutOfMemory;
    }
    if (Cancelled()) {
        return DrawStatus::Cancelled;
    }
    return DrawStatus::Done;
}
