#include "core/concurrency/Actor.h"
#include "core/concurrency/IoRuntime.h"
#include "core/concurrency/MainQueue.h"
#include "core/concurrency/StepExecutor.h"

#include <gtest/gtest.h>

#include <asio/use_future.hpp>

#include <thread>
#include <vector>

namespace ov::actor_test {
namespace {

// The shape every service copies: state touched only on the strand, public operations that hop
// onto it, results sent to the main thread through the main-queue seam.
class Tally final : public Actor {
public:
    Tally(const asio::any_io_executor& executor, MainQueue& main) : Actor(executor), main_(main) {}

    void add(int amount) {
        post([this, amount] {
            EXPECT_TRUE(isOnStrand());
            total_ += amount;
        });
    }

    asio::awaitable<long> total() {
        return onStrand([this] { return total_; });
    }

    void reportTo(long& shown) {
        post([this, &shown] { main_.post([&shown, total = total_] { shown = total; }); });
    }

private:
    MainQueue& main_;
    long total_ = 0;  // only on the strand
};

TEST(ConcurrencyActorTest, OperationsFromManyThreadsRunOneAtATimeOnTheStrand) {
    ManualMainQueue main;
    IoRuntime runtime(3);
    runtime.start();
    Tally tally(runtime.executor(), main);
    {
        std::vector<std::jthread> callers;
        for (int t = 0; t < 4; ++t) {
            callers.emplace_back([&tally] {
                for (int i = 0; i < 1000; ++i) {
                    tally.add(1);
                }
            });
        }
    }
    auto total = asio::co_spawn(runtime.executor(), tally.total(), asio::use_future);
    EXPECT_EQ(total.get(), 4000);

    long shown = 0;
    tally.reportTo(shown);
    // The report reaches the main thread only when the main thread runs its queue.
    while (main.pendingCount() == 0) {
        std::this_thread::yield();
    }
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(main.pump(), 1u);
    EXPECT_EQ(shown, 4000);
    runtime.stop();
    runtime.join();
}

TEST(ConcurrencyActorTest, StepExecutorRunsActorWorkOnlyWhenStepped) {
    ManualMainQueue main;
    StepExecutor step;
    Tally tally(step.executor(), main);
    tally.add(2);
    tally.add(3);
    long seen = -1;
    auto reader = spawnTask(step.executor(), [&]() -> asio::awaitable<void> { seen = co_await tally.total(); });
    EXPECT_EQ(seen, -1);
    step.runReady();
    EXPECT_EQ(seen, 5);
}

TEST(ConcurrencyMainQueueTest, PumpRunsWorkInOrderIncludingWorkPostedMeanwhile) {
    ManualMainQueue main;
    std::vector<int> ran;
    main.post([&] {
        ran.push_back(1);
        main.post([&] { ran.push_back(3); });
    });
    main.post([&] { ran.push_back(2); });
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(main.pump(), 3u);
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(main.pump(), 0u);
}

TEST(ConcurrencyIoRuntimeTest, RunsIdleUntilStoppedAndRestarts) {
    IoRuntime runtime(2);
    runtime.start();
    // With nothing posted the pool keeps running, so later work still runs.
    std::this_thread::yield();
    auto first = asio::post(runtime.executor(), asio::use_future([] { return 1; }));
    EXPECT_EQ(first.get(), 1);
    runtime.stop();
    runtime.join();
    runtime.start();
    auto second = asio::post(runtime.makeStrand(), asio::use_future([] { return 2; }));
    EXPECT_EQ(second.get(), 2);
}

} // namespace
} // namespace ov::actor_test
