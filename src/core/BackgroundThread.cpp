/*
 * Runs an owner's queued steps on one thread, with the owner's mutex guarding both the queue and
 * the quit flag.
 */
#include "core/BackgroundThread.h"

#include <system_error>
#include <utility>

#include "core/ThreadPriority.h"

BackgroundThread::BackgroundThread(std::mutex& mutex, Ready ready, Step step)
    : m_mutex(mutex), m_ready(std::move(ready)), m_step(std::move(step)) {}

BackgroundThread::~BackgroundThread() {
    // Locks the owner's mutex even after an earlier Stop, so the mutex must outlive this object.
    Stop();
}

bool BackgroundThread::Start() {
    if (m_quit)
        return false;
    if (!m_thread.joinable()) {
        try {
            m_thread = std::thread([this] { Run(); });
        } catch (const std::system_error&) {
            return false;
        }
    }
    return true;
}

void BackgroundThread::Stop(const std::function<void()>& last) {
    {
        std::lock_guard lock(m_mutex);
        // Set under the mutex, so that Run cannot miss it between testing its condition and
        // falling asleep.
        m_quit = true;
        if (last)
            last();
    }
    m_wake.notify_all();
    // Joined with the mutex released, as Run must take it again to return.
    if (m_thread.joinable())
        m_thread.join();
}

void BackgroundThread::Run() {
    RunBelowTheWindow();
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_quit || m_ready(); });
        // Quitting wins over waiting work: steps still queued do not run.
        if (m_quit)
            return;
        m_step(lock);
    }
}
