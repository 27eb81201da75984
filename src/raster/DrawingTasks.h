#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "core/DrawControl.h"

// The tasks of one parallel drawing on the shared pool, and why they stopped: once a task ran
// out of memory or the drawing was cancelled, the tasks still to start do nothing, and those
// running leave off at their next look at StopNow.
class DrawingTasks {
public:
    explicit DrawingTasks(const DrawControl& control) : m_control(control) {}

    // Tasks [0, count), one batch of the pool; a std::bad_alloc in a task stops the drawing.
    void Run(int64_t count, const std::function<void(int64_t)>& task);
    // Whether a running task should leave off: notes a cancel asked for since the last look.
    bool StopNow();
    bool Stopped() const { return Failed() || Cancelled(); }
    // Done, or why the drawing stopped.
    DrawStatus Status() const;

private:
    bool Failed() const { return m_outOfMemory.load(std::memory_order_relaxed); }
    bool Cancelled() const { return m_cancelled.load(std::memory_order_relaxed); }

    const DrawControl& m_control;
    std::atomic<bool> m_outOfMemory{false};
    std::atomic<bool> m_cancelled{false};
};
