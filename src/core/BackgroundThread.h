#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// A thread of its own below the window for an owner's queue of work, which the owner's mutex
// guards: it starts with the first work, sleeps until work comes or the end, and does one step
// at a time. The owner stops it before the state its steps use goes; the end comes to a step
// through the owner's cancel flags, which it raises as the end is marked.
class BackgroundThread final {
public:
    // With the mutex held: whether work waits.
    using Ready = std::function<bool()>;
    // One piece of work, with the lock held on entry and on return.
    using Step = std::function<void(std::unique_lock<std::mutex>& lock)>;

    BackgroundThread(std::mutex& mutex, Ready ready, Step step);
    ~BackgroundThread(); // stops it, if its owner has not
    BackgroundThread(const BackgroundThread&) = delete;
    BackgroundThread& operator=(const BackgroundThread&) = delete;

    // With the mutex held: starts the thread unless it runs already. False when none can start
    // (the system is short of memory or of threads), or after Stop; a later call tries again.
    bool Start();
    // With the mutex held: whether it runs.
    bool Started() const { return m_thread.joinable(); }
    // Wakes it for work that came.
    void Wake() { m_wake.notify_all(); }
    // Ends it: `last` runs with the mutex held as the end is marked (to drop what waits and
    // raise the cancel flag of what runs), then the thread is woken and joined.
    void Stop(const std::function<void()>& last = {});

private:
    void Run();

    std::mutex& m_mutex;
    std::condition_variable m_wake;
    Ready m_ready;
    Step m_step;
    bool m_quit = false; // with the mutex
    std::thread m_thread;
};
