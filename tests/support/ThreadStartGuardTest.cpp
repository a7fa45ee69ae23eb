#include "support/ThreadStartGuard.h"

#include <future>
#include <thread>

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <gtest/gtest.h>

namespace ov::thread_start_guard_test {
namespace {

// The guard is only as good as its count: every way our tests start threads must reach it, those
// made inside the standard library's shared object as well as those in our own objects.
TEST(ThreadStartGuardTest, CountsEveryWayATestStartsAThread) {
    const unsigned long before = testing::threadStartsSoFar();
    std::jthread([] {}).join();
    EXPECT_EQ(testing::threadStartsSoFar(), before + 1) << "std::jthread";
    EXPECT_EQ(std::async(std::launch::async, [] { return 7; }).get(), 7);
    EXPECT_EQ(testing::threadStartsSoFar(), before + 2) << "std::async";
    {
        asio::thread_pool pool(2);
        asio::post(pool, [] {});
        pool.join();
    }
    EXPECT_EQ(testing::threadStartsSoFar(), before + 4) << "asio::thread_pool";
}

TEST(ThreadStartGuardTest, WorkOnTheTestsOwnThreadStartsNone) {
    const unsigned long before = testing::threadStartsSoFar();
    std::promise<int> promise;
    promise.set_value(3);
    EXPECT_EQ(promise.get_future().get(), 3);
    EXPECT_EQ(testing::threadStartsSoFar(), before);
}

} // namespace
} // namespace ov::thread_start_guard_test
