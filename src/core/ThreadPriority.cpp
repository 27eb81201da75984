/*
 * Lowers a thread's priority relative to the main thread, whose thread id on Linux is the process
 * id. One process-wide flag decides whether RunAsAWorker does so; it is read once per call, so it
 * must be set before the workers start.
 */
#include "core/ThreadPriority.h"

#include <algorithm>
#include <atomic>
#include <cerrno>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "core/WorkerPool.h"

void RunBelowTheWindow() {
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    // -1 is also a valid nice level, so only errno, cleared beforehand, tells a failure.
    errno = 0;
    const int main = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::getpid()));
    if (main == -1 && errno != 0)
        return;
    errno = 0;
    const int now = ::getpriority(PRIO_PROCESS, tid);
    if (now == -1 && errno != 0)
        return;
    // A main thread at 17 gives 19, not 22.
    const int below = std::min(main + kBackgroundNice, 19);
    if (now < below)
        ::setpriority(PRIO_PROCESS, tid, below); // a failure leaves the thread where it was
}

namespace {
std::atomic<bool> g_workersBelow{false};
} // namespace

void PutWorkersBelowTheWindow() {
    g_workersBelow.store(true, std::memory_order_relaxed);
}

bool WorkersBelowTheWindow() {
    return g_workersBelow.load(std::memory_order_relaxed);
}

void RunAsAWorker() {
    if (WorkersBelowTheWindow())
        RunBelowTheWindow();
}

void StartWorkersBelowTheWindow() {
    PutWorkersBelowTheWindow();
    WorkerPool::Shared();
}
