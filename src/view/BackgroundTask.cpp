#include "view/BackgroundTask.h"

#include <QMetaObject>

#include <utility>

BackgroundTask::BackgroundTask(QObject* parent)
    : QObject(parent), m_thread(
                           m_mutex, [this] { return m_pending || !m_dropped.empty(); },
                           [this](std::unique_lock<std::mutex>& lock) { Step(lock); }) {}

BackgroundTask::~BackgroundTask() {
    m_thread.Stop([this] {
        m_pending.reset();
        m_cancel.store(true, std::memory_order_relaxed);
    });
}

void BackgroundTask::Start(Work work) {
    const uint64_t generation = ++m_generation;
    m_bBusy = true;
    {
        std::lock_guard lock(m_mutex);
        DropPending();
        m_pending.emplace(generation, std::move(work));
        m_cancel.store(true, std::memory_order_relaxed); // whatever runs is older
        if (!m_thread.Start()) {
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
    m_thread.Wake();
}

void BackgroundTask::Cancel() {
    ++m_generation;
    m_bBusy = false;
    {
        std::lock_guard lock(m_mutex);
        DropPending();
        m_cancel.store(true, std::memory_order_relaxed);
    }
    m_thread.Wake();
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

void BackgroundTask::Step(std::unique_lock<std::mutex>& lock) {
    if (!m_dropped.empty()) {
        std::vector<Work> dropped = std::exchange(m_dropped, {});
        lock.unlock();
        dropped.clear();
        lock.lock();
        return;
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
