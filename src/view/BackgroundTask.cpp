#include "view/BackgroundTask.h"

#include <QMetaObject>

#include <system_error>
#include <utility>

#include "core/ThreadPriority.h"

BackgroundTask::BackgroundTask(QObject* parent) : QObject(parent) {}

BackgroundTask::~BackgroundTask() {
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
        m_pending.reset();
        m_cancel.store(true, std::memory_order_relaxed);
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void BackgroundTask::Start(Work work) {
    const uint64_t generation = ++m_generation;
    m_bBusy = true;
    {
        std::lock_guard lock(m_mutex);
        DropPending();
        m_pending.emplace(generation, std::move(work));
        m_cancel.store(true, std::memory_order_relaxed); // whatever runs is older
        if (!m_thread.joinable()) {
            try {
                m_thread = std::thread([this] { Run(); });
            } catch (const std::system_error&) {
                // No thread to be had: the work runs here, and its result comes as it would.
                Work now = std::move(m_pending->second);
                m_pending.reset();
                m_cancel.store(false, std::memory_order_relaxed);
                Delivery delivery = now(m_cancel);
                QMetaObject::invokeMethod(
                    this, [this, generation, delivery] { Deliver(generation, delivery); },
                    Qt::QueuedConnection);
                return;
            }
        }
    }
    m_wake.notify_all();
}

void BackgroundTask::Cancel() {
    ++m_generation;
    m_bBusy = false;
    {
        std::lock_guard lock(m_mutex);
        DropPending();
        m_cancel.store(true, std::memory_order_relaxed);
    }
    m_wake.notify_all();
}

void BackgroundTask::DropPending() {
    // What it captured may hold the last of a model: released on the thread, not here.
    if (m_pending)
        m_dropped.push_back(std::move(m_pending->second));
    m_pending.reset();
}

void BackgroundTask::Deliver(uint64_t generation, const Delivery& delivery) {
    if (generation != m_generation)
        return; // superseded or cancelled
    m_bBusy = false;
    if (delivery)
        delivery();
}

void BackgroundTask::Run() {
    RunBelowTheWindow();
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_quit || m_pending || !m_dropped.empty(); });
        if (m_quit)
            return;
        if (!m_dropped.empty()) {
            std::vector<Work> dropped = std::exchange(m_dropped, {});
            lock.unlock();
            dropped.clear();
            lock.lock();
            continue;
        }
        auto [generation, work] = std::move(*m_pending);
        m_pending.reset();
        m_cancel.store(false, std::memory_order_relaxed);
        lock.unlock();
        Delivery delivery = work(m_cancel);
        work = nullptr; // what it captured goes here, off the UI thread
        // Qt drops a call queued for an object that is gone; this one waits for the thread.
        QMetaObject::invokeMethod(
            this,
            [this, generation = generation, delivery = std::move(delivery)] {
                Deliver(generation, delivery);
            },
            Qt::QueuedConnection);
        lock.lock();
    }
}
