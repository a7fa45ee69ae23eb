#include "platform/files/IdleDiskPool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include <pthread.h>

namespace ov::idle_disk_pool_test {
namespace {

TEST(IdleDiskPoolTest, WorkRunsOnThreadsOfItsOwnAtTheIdleIoPriority) {
    IdleDiskPool pool(2);
    std::promise<std::tuple<bool, std::thread::id, std::string>> ran;
    pool.post([&] {
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        ran.set_value({IdleDiskPool::callerIsIdle(), std::this_thread::get_id(), name});
    });
    auto future = ran.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    const auto [idle, thread, name] = future.get();
    EXPECT_TRUE(idle);
    EXPECT_NE(thread, std::this_thread::get_id());
    EXPECT_EQ(name, "orvane-files");
    EXPECT_FALSE(IdleDiskPool::callerIsIdle()) << "the caller's own priority is left alone";
}

TEST(IdleDiskPoolTest, ABlockedItemHoldsUpNoOther) {
    std::promise<void> release;
    auto released = release.get_future().share();
    IdleDiskPool pool(2);
    std::promise<void> second;
    pool.post([released] { released.wait(); });
    pool.post([&] { second.set_value(); });
    EXPECT_EQ(second.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
    release.set_value();
}

} // namespace
} // namespace ov::idle_disk_pool_test
