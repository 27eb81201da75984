#include "core/WorkerPool.h"

#include <cassert>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include <sched.h>
#include <system_error>

#include "core/ThreadPriority.h"

int ThreadCountFrom(const char* setting, unsigned hardware) {
    if (setting != nullptr) {
        int value = 0;
        const char* end = setting + std::strlen(setting);
        const auto [ptr, ec] = std::from_chars(setting, end, value);
        // The whole string must be the number: "8" gives 8, while "8x", " 8", "+8", "0" and "2000"
        // fall through to the processor count.
        if (ec == std::errc() && ptr == end && value >= 1 && value <= 1024) {
            return value;
        }
    }
    return hardware == 0 ? 1 : static_cast<int>(hardware > 1024 ? 1024 : hardware);
}

namespace {

thread_local bool t_inTask = false; // this thread runs a task of a pool

// Marks the thread as running a task for its lifetime.
class InTask {
public:
    InTask() : m_was(t_inTask) { t_inTask = true; }
    ~InTask() { t_inTask = m_was; }
    InTask(const InTask&) = delete;
    InTask& operator=(const InTask&) = delete;

private:
    bool m_was;
};

// A batch on the calling thread alone. A task that started a batch on the threads would wait for
// the batch lock that its own batch holds, and its batch for it: checked here too, so that the
// fault shows with any number of threads; without assertions such a batch runs here instead.
void RunHere(int64_t count, const std::function<void(int64_t)>& task) {
    assert(!t_inTask && "a task of the worker pool started a batch of its own");
    const InTask mark;
    for (int64_t i = 0; i < count; ++i) {
        task(i);
    }
}

// The processors this process may run on (taskset, cgroups' cpusets), else all of them.
unsigned UsableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0)
            return static_cast<unsigned>(count);
    }
    return std::thread::hardware_concurrency();
}

} // namespace

int WorkerThreadCount() {
    static const int count = ThreadCountFrom(std::getenv("QUORIMAP_THREADS"), UsableProcessors());
    return count;
}

WorkerPool::WorkerPool(int threads, bool below) : m_nThreads(threads < 1 ? 1 : threads) {
    m_workers.reserve(static_cast<std::size_t>(m_nThreads - 1));
    for (int i = 1; i < m_nThreads; ++i) {
        try {
            m_workers.emplace_back([this, below] {
                if (below) {
                    RunBelowTheWindow();
                }
                WorkerLoop();
            });
        } catch (const std::system_error&) {
            break; // no room for more threads (address-space limit): run on those there are
        }
    }
    m_nThreads = static_cast<int>(m_workers.size()) + 1;
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(m_mutex);
        // Set under the lock, so that a worker between testing its condition and going to sleep
        // cannot miss the wake-up.
        m_bStop = true;
    }
    m_wake.notify_all();
    for (std::thread& worker : m_workers) {
        worker.join();
    }
}

WorkerPool& WorkerPool::Shared() {
    static WorkerPool pool(WorkerThreadCount(), WorkersBelowTheWindow());
    return pool;
}

void WorkerPool::Run(int64_t count, const std::function<void(int64_t)>& task) {
    if (count <= 0) {
        return;
    }
    if (m_workers.empty() || count == 1 || t_inTask) {
        RunHere(count, task);
        return;
    }
    std::lock_guard runLock(m_runMutex);
    {
        std::lock_guard lock(m_mutex);
        m_pTask = &task;
        m_nCount = count;
        m_nNext = 0;
        m_nFinished = 0;
        ++m_nBatch;
    }
    m_wake.notify_all();
    Drain();
    std::unique_lock lock(m_mutex);
    m_done.wait(lock, [this] { return m_nFinished == m_nCount; });
    m_pTask = nullptr;
}

void WorkerPool::RunOnShared(int64_t count, const std::function<void(int64_t)>& task) {
    if (count <= 1) {
        RunHere(count, task);
        return;
    }
    Shared().Run(count, task);
}

// Takes tasks of the current batch until none is left.
void WorkerPool::Drain() {
    std::unique_lock lock(m_mutex);
    while (m_pTask != nullptr && m_nNext < m_nCount) {
        const int64_t index = m_nNext++;
        const std::function<void(int64_t)>* pTask = m_pTask;
        lock.unlock();
        {
            const InTask mark;
            (*pTask)(index);
        }
        lock.lock();
        if (++m_nFinished == m_nCount) {
            m_done.notify_all();
        }
    }
}

void WorkerPool::WorkerLoop() {
    uint64_t seen = 0;
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            // A worker that wakes late finds m_pTask null and sleeps on. The batch number keeps
            // one that has drained a batch from spinning on it while others finish.
            m_wake.wait(lock, [&] { return m_bStop || (m_nBatch != seen && m_pTask != nullptr); });
            if (m_bStop) {
                return;
            }
            seen = m_nBatch;
        }
        Drain();
    }
}
