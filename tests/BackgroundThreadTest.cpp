// BackgroundThread: an owner's queue worked off on a thread of its own, and its end: what waits
// is dropped, what runs sees its cancel flag raised, and Stop returns once the thread has ended.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "core/BackgroundThread.h"

namespace {

// A queue of numbers, a step taking one; -1 runs until its cancel flag is raised.
class Queue {
public:
    void Add(int job) {
        {
            std::lock_guard lock(m_mutex);
            m_waiting.push_back(job);
            started = m_thread.Start();
        }
        m_thread.Wake();
    }
    // Waits until `done` jobs have ended, or one runs when `running`.
    void WaitFor(std::size_t done, bool running = false) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_done.size() >= done && (!running || m_running); });
    }
    void Stop() {
        m_thread.Stop([this] {
            m_waiting.clear();
            m_cancel = true;
            m_changed.notify_all();
        });
    }
    bool StartAgain() {
        std::lock_guard lock(m_mutex);
        return m_thread.Start();
    }
    bool Started() {
        std::lock_guard lock(m_mutex);
        return m_thread.Started();
    }
    std::vector<int> Done() {
        std::lock_guard lock(m_mutex);
        return m_done;
    }
    std::thread::id Worker() {
        std::lock_guard lock(m_mutex);
        return m_worker;
    }

    bool started = false;

private:
    void Step(std::unique_lock<std::mutex>& lock) {
        const int job = m_waiting.front();
        m_waiting.pop_front();
        m_worker = std::this_thread::get_id();
        m_running = true;
        m_changed.notify_all();
        if (job < 0)
            m_changed.wait(lock, [this] { return m_cancel.load(); });
        m_running = false;
        m_done.push_back(job);
        m_changed.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<int> m_waiting;
    std::vector<int> m_done;
    std::thread::id m_worker;
    bool m_running = false;
    std::atomic<bool> m_cancel{false};
    BackgroundThread m_thread{m_mutex, [this] { return !m_waiting.empty(); },
                              [this](std::unique_lock<std::mutex>& lock) { Step(lock); }};
};

TEST(BackgroundThread, WorksOffTheQueueInOrderOnAThreadOfItsOwn) {
    Queue queue;
    EXPECT_FALSE(queue.Started()); // not before the first work
    for (int job : {1, 2, 3})
        queue.Add(job);
    EXPECT_TRUE(queue.started);
    queue.WaitFor(3);
    EXPECT_EQ(queue.Done(), (std::vector<int>{1, 2, 3}));
    EXPECT_NE(queue.Worker(), std::this_thread::get_id());
    queue.Stop();
}

TEST(BackgroundThread, StopCancelsWhatRunsDropsWhatWaitsAndJoins) {
    Queue queue;
    queue.Add(-1);
    queue.Add(7);
    queue.WaitFor(0, true);
    queue.Stop();
    // The running step saw its flag and ended before Stop returned; the waiting one never ran.
    EXPECT_EQ(queue.Done(), std::vector<int>{-1});
    EXPECT_FALSE(queue.Started());
    EXPECT_FALSE(queue.StartAgain());
}

} // namespace
