#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// How many threads the heavy paths (parallel parse, parallel drawing) use: QUORIMAP_THREADS when
// it holds a whole number from 1 to 1024, else the count of processors the process may run on
// (at least 1). Read once.
int WorkerThreadCount();
// The rule above for a given setting (null when unset) and hardware count.
int ThreadCountFrom(const char* setting, unsigned hardware);

// Where part t of [0, n) split into `parts` even parts begins: part t is
// [PartBegin(n, parts, t), PartBegin(n, parts, t + 1)), its size n / parts rounded either way.
inline int64_t PartBegin(int64_t n, int64_t parts, int64_t t) {
    return n * t / parts;
}

// A fixed set of threads that runs a batch of tasks and waits for all of them. The calling
// thread takes part, so a pool of one thread runs everything on the caller. Batches from
// several callers run one after the other; a task must not start a batch of its own (asserted;
// without assertions, such a batch runs on the task's own thread).
class WorkerPool final {
public:
    // With `below`, every thread of the pool puts itself below the window first (see
    // RunBelowTheWindow), as the shared pool's do.
    explicit WorkerPool(int threads, bool below = false);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // The process-wide pool of WorkerThreadCount() threads, started at its first use; below the
    // window when the program asked for it before (see PutWorkersBelowTheWindow).
    static WorkerPool& Shared();

    int Threads() const { return m_nThreads; }

    // Calls task(i) once for every i in [0, count), spread over the threads, and returns when
    // all calls have returned. Tasks must not throw.
    void Run(int64_t count, const std::function<void(int64_t)>& task);
    // Run on the shared pool; a single task runs on the caller without starting the pool.
    static void RunOnShared(int64_t count, const std::function<void(int64_t)>& task);

private:
    void WorkerLoop();
    void Drain();

    int m_nThreads = 1;
    std::vector<std::thread> m_workers;
    std::mutex m_runMutex; // one batch at a time
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    const std::function<void(int64_t)>* m_pTask = nullptr;
    int64_t m_nCount = 0;
    int64_t m_nNext = 0;
    int64_t m_nFinished = 0;
    uint64_t m_nBatch = 0;
    bool m_bStop = false;
};
