#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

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

INSTANTIATE_TEST_SUITE_P(
    Cases, ThreadSetting,
    ::testing::Values(ThreadSettingCase{nullptr, 15, 15}, ThreadSettingCase{nullptr, 0, 1},
                      ThreadSettingCase{"2", 15, 2}, ThreadSettingCase{"1", 15, 1},
                      ThreadSettingCase{"1024", 2, 1024}, ThreadSettingCase{"0", 15, 15},
                      ThreadSettingCase{"1025", 15, 15}, ThreadSettingCase{"-3", 15, 15},
                      ThreadSettingCase{"4x", 15, 15}, ThreadSettingCase{"", 6, 6},
                      ThreadSettingCase{" 4", 6, 6}));

class PoolRun : public ::testing::TestWithParam<std::tuple<int, int64_t>> {};

TEST_P(PoolRun, CallsEveryIndexExactlyOnce) {
    const auto [threads, count] = GetParam();
    WorkerPool pool(threads);
    std::vector<std::atomic<int>> calls(static_cast<std::size_t>(count));
    pool.Run(count, [&](int64_t i) { calls[static_cast<std::size_t>(i)].fetch_add(1); });
    for (int64_t i = 0; i < count; ++i) {
        ASSERT_EQ(calls[static_cast<std::size_t>(i)].load(), 1) << "index " << i;
    }
}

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
                pool.Run(100, [&](int64_t i) { sum.fetch_add(i + 1); });
            }
        });
    }
    for (std::thread& t : callers) {
        t.join();
    }
    EXPECT_EQ(sum.load(), int64_t{4} * 50 * (100 * 101 / 2));
}

TEST(WorkerPool, UsesMoreThanOneThreadWhenItHasThem) {
    WorkerPool pool(4);
    std::atomic<int> running{0};
    std::atomic<int> most{0};
    pool.Run(64, [&](int64_t) {
        const int now = running.fetch_add(1) + 1;
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        running.fetch_sub(1);
    });
    EXPECT_GT(most.load(), 1);
}

} // namespace
