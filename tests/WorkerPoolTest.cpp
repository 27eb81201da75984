/*
 * Checks how a thread count is chosen from a setting and the hardware's figure, then how
 * WorkerPool runs batches: each index once, from several callers, on several threads, from inside
 * a task and at a lowered priority. The tests hand Run a lambda that captures locals by reference
 * and read those locals once Run is back, so they rely on Run blocking until its batch has
 * finished. Counters shared between tasks are atomic; the plain vectors get one slot per index, so
 * no two tasks write the same element.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "core/ThreadPriority.h"
#include "core/WorkerPool.h"

namespace {

struct ThreadSettingCase {
    const char* setting;
    unsigned hardware;
    int expected;
};

class ThreadSetting : public ::testing::TestWithParam<ThreadSettingCase> {};

TEST_P(ThreadSetting, FollowsTheVariableOrTheHardware) {
    const ThreadSettingCase& c = GetParam();
    EXPECT_EQ(ThreadCountFrom(c.setting, c.hardware), c.expected);
}

// A whole number from 1 to 1024 is taken even above the hardware's figure: "1024" on 2 gives 1024.
// Text such as "0", "1025", "4x" or " 4" is refused as a whole, and the hardware's figure is used,
// itself held to 1..1024. So "2000" on 2000 is refused first and then gives 1024.
INSTANTIATE_TEST_SUITE_P(
    Cases, ThreadSetting,
    ::testing::Values(ThreadSettingCase{nullptr, 15, 15}, ThreadSettingCase{nullptr, 0, 1},
                      ThreadSettingCase{"2", 15, 2}, ThreadSettingCase{"1", 15, 1},
                      ThreadSettingCase{"1024", 2, 1024}, ThreadSettingCase{"0", 15, 15},
                      ThreadSettingCase{"1025", 15, 15}, ThreadSettingCase{"-3", 15, 15},
                      ThreadSettingCase{"4x", 15, 15}, ThreadSettingCase{"", 6, 6},
                      ThreadSettingCase{" 4", 6, 6}, ThreadSettingCase{nullptr, 2000, 1024},
                      ThreadSettingCase{"2000", 2000, 1024}, ThreadSettingCase{"5", 2000, 5},
                      ThreadSettingCase{nullptr, 1024, 1024}));

class PoolRun : public ::testing::TestWithParam<std::tuple<int, int64_t>> {};

TEST_P(PoolRun, CallsEveryIndexExactlyOnce) {
    const auto [threads, count] = GetParam();
    WorkerPool pool(threads);
    // Atomics can be neither copied nor moved, so the vector takes its final size here.
    std::vector<std::atomic<int>> calls(static_cast<std::size_t>(count));
    pool.Run(count, [&](int64_t i) { calls[static_cast<std::size_t>(i)].fetch_add(1); });
    for (int64_t i = 0; i < count; ++i) {
        ASSERT_EQ(calls[static_cast<std::size_t>(i)].load(), 1) << "index " << i;
    }
}

// Twelve pairs. A count of 0 must call nothing, and 7 on 8 threads leaves at least one thread
// without an index.
INSTANTIATE_TEST_SUITE_P(Sizes, PoolRun,
                         ::testing::Combine(::testing::Values(1, 2, 8),
                                            ::testing::Values(int64_t{0}, int64_t{1}, int64_t{7},
                                                              int64_t{1000})));

TEST(WorkerPool, BatchesFromSeveralCallersAllComplete) {
    WorkerPool pool(4);
    std::atomic<int64_t> sum{0};
    std::vector<std::thread> callers;
    for (int c = 0; c < 4; ++c) {
        callers.emplace_back([&] {
            for (int round = 0; round < 50; ++round) {
                // Adds i + 1 rather than i, so that a lost index 0 changes the sum too.
                pool.Run(100, [&](int64_t i) { sum.fetch_add(i + 1); });
            }
        });
    }
    for (std::thread& t : callers) {
        t.join();
    }
    // One batch adds 1 + ... + 100 = 5050; 4 callers of 50 rounds make 1,010,000.
    EXPECT_EQ(sum.load(), int64_t{4} * 50 * (100 * 101 / 2));
}

TEST(WorkerPool, UsesMoreThanOneThreadWhenItHasThem) {
    WorkerPool pool(4);
    std::atomic<int> running{0};
    std::atomic<int> most{0};
    pool.Run(64, [&](int64_t) {
        const int now = running.fetch_add(1) + 1;
        int seen = most.load();
        // A failed exchange reloads `seen`, so the loop ends once `now` is stored or another task
        // has stored a count at least as high.
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        // Keeps tasks overlapping; with empty ones a single thread could finish all 64 before
        // another woke.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        running.fetch_sub(1);
    });
    EXPECT_GT(most.load(), 1);
}

// A batch started from inside a task (of a batch on many threads, or of one run on the caller
// alone) would deadlock on the batch lock: it is asserted, and without assertions it runs on the
// task's own thread.
class NestedBatch : public ::testing::TestWithParam<int64_t> {};

TEST_P(NestedBatch, IsAssertedOrRunsOnTheTasksThread) {
    WorkerPool pool(4);
    const int64_t outer = GetParam();
    // Returns its verdict instead of asserting, so that one body serves both the plain check and
    // the death test.
    auto nest = [&] {
        // One slot per pair of outer and inner index: o = 2, i = 3 lands in slot 19.
        std::vector<std::atomic<int>> calls(static_cast<std::size_t>(outer * 8));
        std::atomic<int> elsewhere{0};
        pool.Run(outer, [&](int64_t o) {
            const std::thread::id self = std::this_thread::get_id();
            pool.Run(8, [&](int64_t i) {
                // Long enough for an idle worker to take some, were it let.
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                calls[static_cast<std::size_t>(o * 8 + i)].fetch_add(1);
                if (std::this_thread::get_id() != self) {
                    elsewhere.fetch_add(1);
                }
            });
        });
        for (const std::atomic<int>& c : calls) {
            if (c.load() != 1) {
                return false;
            }
        }
        return elsewhere.load() == 0;
    };
#if defined(NDEBUG)
    // A deadlock ends the test at once rather than at the test run's time limit.
    std::atomic<bool> done{false};
    std::thread watchdog([&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done.load() && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!done.load()) {
            std::fputs("the nested batch deadlocked\n", stderr);
            std::abort();
        }
    });
    EXPECT_TRUE(nest());
    // Must come before the join, or the watchdog would wait out its 30 s and abort.
    done.store(true);
    watchdog.join();
#else
    // The pool's threads already exist here, and a fork copies only the calling one. This style
    // starts the test binary afresh for the child instead.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(nest(), "started a batch of its own");
#endif
}

INSTANTIATE_TEST_SUITE_P(OuterTasks, NestedBatch, ::testing::Values(int64_t{1}, int64_t{16}));

// The shared pool's threads run below the window; a pool made without `below` at its caller's
// level. Every task waits until all four have started, so that each thread runs one.
class PoolPriority : public ::testing::TestWithParam<bool> {};

TEST_P(PoolPriority, WorkersRunBelowTheCallerWhenAsked) {
    const bool below = GetParam();
    const int main = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::getpid()));
    const int self = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
    // Niceness stops at 19, so a larger sum could not be observed. The caller must also be at the
    // main thread's level, which the checks below expect of it.
    if (main + kBackgroundNice > 19 || self != main) {
        GTEST_SKIP() << "the test runs too far down already";
    }
    WorkerPool pool(4, below);
    ASSERT_EQ(pool.Threads(), 4);
    std::atomic<int> arrived{0};
    // -100 lies outside the nice range, so a slot left unwritten cannot pass.
    std::vector<int> nices(4, -100);
    // Not vector<bool>: its elements share bytes, and tasks writing neighbours would race.
    std::vector<char> onCaller(4, 0);
    const std::thread::id caller = std::this_thread::get_id();
    pool.Run(4, [&](int64_t t) {
        arrived.fetch_add(1);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (arrived.load() < 4 && std::chrono::steady_clock::now() < until) {
            std::this_thread::yield();
        }
        // On Linux niceness belongs to a thread, so each task asks about its own thread id.
        nices[std::size_t(t)] =
            ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
        onCaller[std::size_t(t)] = std::this_thread::get_id() == caller;
    });
    ASSERT_EQ(arrived.load(), 4);
    // The caller counts as one of the four threads and takes exactly one task.
    ASSERT_EQ(std::count(onCaller.begin(), onCaller.end(), 1), 1);
    for (std::size_t t = 0; t < 4; ++t) {
        EXPECT_EQ(nices[t], onCaller[t] || !below ? main : main + kBackgroundNice) << "task " << t;
    }
}

INSTANTIATE_TEST_SUITE_P(Below, PoolPriority, ::testing::Bool());

} // namespace
