#pragma once

#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "core/BackgroundThread.h"

// One piece of work at a time on a thread of its own, below the window, for work that the UI
// thread must not wait for (an index, a pass over every list). Starting another cancels the
// one that runs: its flag is raised and its result never delivered. The work returns what to do
// with its result, which runs on the UI thread unless a newer start or Cancel came meanwhile.
class BackgroundTask final : public QObject {
public:
    using Delivery = std::function<void()>;
    using Work = std::function<Delivery(const std::atomic<bool>& cancel)>;

    explicit BackgroundTask(QObject* parent = nullptr);
    ~BackgroundTask() override; // cancels, and waits for the thread
    BackgroundTask(const BackgroundTask&) = delete;
    BackgroundTask& operator=(const BackgroundTask&) = delete;

    void Start(Work work);
    void Cancel();
    // Started and neither delivered nor cancelled yet.
    bool Busy() const { return m_bBusy; }

private:
    void Step(std::unique_lock<std::mutex>& lock); // on the thread
    void Deliver(uint64_t generation, const Delivery& delivery);
    void DropPending(); // with the mutex held

    uint64_t m_generation = 0; // UI thread: the start whose delivery is awaited
    bool m_bBusy = false;      // UI thread
    std::mutex m_mutex;
    std::optional<std::pair<uint64_t, Work>> m_pending;
    std::vector<Work> m_dropped; // never run, released on the thread
    std::atomic<bool> m_cancel{false};
    BackgroundThread m_thread; // last: it goes first
};
