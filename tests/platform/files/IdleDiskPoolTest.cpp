#include "platform/files/IdleDiskPool.h"
#include "support/LiveThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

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

TEST(IdleDiskPoolTest, AQueueThatBacksUpBehindABlockedThreadRunsEveryItemOnceInTheOrderQueued) {
    // One thread held up while a hundred items queue, some queueing more as they run: the queue
    // is taken from and added to across its own compaction.
    IdleDiskPool pool(1);
    std::promise<void> release;
    auto released = release.get_future().share();
    std::mutex mutex;
    std::vector<int> ran;
    std::promise<void> done;
    constexpr int items = 100;
    pool.post([released] { released.wait(); });
    for (int i = 0; i < items; ++i) {
        pool.post([&, i] {
            const std::lock_guard lock(mutex);
            ran.push_back(i);
            if (i % 10 == 0) {
                pool.post([&, later = items + i] {
                    bool last = false;
                    {
                        const std::lock_guard inner(mutex);
                        ran.push_back(later);
                        last = ran.size() == items + items / 10;
                    }
                    // Told once the lock is let go: the test's mutex ends with the test, as soon as
                    // it hears this.
                    if (last) {
                        done.set_value();
                    }
                });
            }
        });
    }
    release.set_value();
    ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
    std::vector<int> expected;
    for (int i = 0; i < items; ++i) {
        expected.push_back(i);
    }
    for (int i = 0; i < items; i += 10) {
        expected.push_back(items + i);
    }
    EXPECT_EQ(ran, expected);
}

// A connection's pool goes when the connection does, on a thread other connections share: it must
// not wait there for an item stuck in the kernel. The items still queued never run.
TEST(IdleDiskPoolTest, LettingGoOfAPoolWaitsForNoRunningItemAndDropsTheQueuedOnes) {
    const auto before = testsupport::threadBaseline();
    auto pool = std::make_unique<IdleDiskPool>(1);
    std::promise<void> release;
    auto released = release.get_future().share();
    std::promise<void> started;
    std::atomic<bool> queuedRan{false};
    pool->post([released, &started] {
        started.set_value();
        released.wait();
    });
    pool->post([&queuedRan] { queuedRan = true; });
    ASSERT_EQ(started.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
    auto letGo = std::async(std::launch::async, [&pool] { pool.reset(); });
    const bool returned = letGo.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    release.set_value();
    letGo.wait();
    EXPECT_TRUE(returned) << "letting go of the pool waited for its running item";
    EXPECT_TRUE(testsupport::threadsComeDownTo(before))
        << testsupport::liveThreads() << " threads, " << before << " before";
    EXPECT_FALSE(queuedRan.load()) << "an item queued behind the running one ran after the pool was gone";
}

TEST(IdleDiskPoolTest, APoolThatItsOwnItemEndsStopsItsThreadsWithoutTouchingWhatIsGone) {
    const auto before = testsupport::threadBaseline();
    auto pool = std::make_shared<IdleDiskPool>(2);
    std::promise<void> go;
    auto mayGo = go.get_future().share();
    std::promise<void> ended;
    // The item holds the last reference: the pool goes on its own thread, as the item's end releases it.
    pool->post([held = pool, mayGo, &ended]() mutable {
        mayGo.wait();
        held.reset();
        ended.set_value();
    });
    pool.reset();
    go.set_value();
    ASSERT_EQ(ended.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
    // That thread leaves the pool's loop afterwards: it must find the queue, not freed memory, and end.
    EXPECT_TRUE(testsupport::threadsComeDownTo(before)) << testsupport::liveThreads() << " threads, " << before << " before";
}

} // namespace
} // namespace ov::idle_disk_pool_test
