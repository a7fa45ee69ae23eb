/*
 * Runs coroutines on an executor that the tests step by hand, and checks what a waiter gets from a
 * Task, what destroying its owner does, and what cancelling a waiter leaves alone. The fixture's
 * clock is built on the same executor, so runReady carries tasks to their next wait and advance
 * ends their sleeps. Outcomes go into local strings through references, so each string is declared
 * before the task that writes to it.
 */
#include "core/concurrency/Task.h"
#include "core/concurrency/StepExecutor.h"
#include "core/concurrency/VirtualClock.h"

#include <gtest/gtest.h>

#include <asio/error.hpp>

#include <stdexcept>
#include <string>
#include <system_error>

namespace ov::task_test {
namespace {

class ConcurrencyTaskTest : public ::testing::Test {
protected:
    // A task that sleeps on the virtual clock and reports how it ended.
    Task<int> sleeper(TimeSpan span, std::string& how) {
        return spawnTask(step.executor(), [this, span, &how]() -> asio::awaitable<int> {
            try {
                co_await clock.sleepFor(span);
                how = "woke";
            } catch (const std::system_error& error) {
                // The error code tells a cancelled sleep from one that failed otherwise, so a test
                // cannot mistake the two.
                how = error.code() == asio::error::operation_aborted ? "cancelled" : "failed";
            }
            co_return 1;
        });
    }

    StepExecutor step;
    VirtualClock clock{step};
};

TEST_F(ConcurrencyTaskTest, ResultAndExceptionReachEveryWaiter) {
    auto good = spawnTask(step.executor(), []() -> asio::awaitable<std::string> { co_return "done"; });
    auto bad = spawnTask(step.executor(), []() -> asio::awaitable<int> {
        throw std::runtime_error("job failed");
        // This line is never reached, but it makes the lambda a coroutine; without it the throw
        // would leave a plain function call instead of a running task.
        co_return 0;
    });
    std::string seen[3];
    auto watcher = spawnTask(step.executor(), [&]() -> asio::awaitable<void> {
        seen[0] = co_await good.result();
        seen[1] = co_await good.result();
        try {
            co_await bad.result();
        } catch (const std::runtime_error& error) {
            seen[2] = error.what();
        }
    });
    step.runReady();
    EXPECT_EQ(seen[0], "done");
    EXPECT_EQ(seen[1], "done");
    EXPECT_EQ(seen[2], "job failed");
    EXPECT_TRUE(good.isFinished());
    EXPECT_TRUE(bad.isFinished());
    EXPECT_TRUE(watcher.isFinished());
}

TEST_F(ConcurrencyTaskTest, DestroyingTheOwnerCancelsButReleaseKeepsItRunning) {
    std::string owned;
    std::string released;
    {
        auto ownedTask = sleeper(TimeSpan::seconds(std::int64_t{1}), owned);
        auto releasedTask = sleeper(TimeSpan::seconds(std::int64_t{1}), released);
        // Both tasks must be asleep before the block ends, or the test would cancel work that had
        // not begun.
        step.runReady();
        auto handle = releasedTask.release();
        EXPECT_FALSE(handle.isFinished());
    }
    // Lets the cancelled sleeper reach its catch block; the clock has not moved, so the released
    // one sleeps on.
    step.runReady();
    EXPECT_EQ(owned, "cancelled");
    EXPECT_EQ(released, "");
    clock.advance(TimeSpan::seconds(std::int64_t{1}));
    EXPECT_EQ(released, "woke");
}

TEST_F(ConcurrencyTaskTest, CancellingAWaiterLeavesTheTaskAlone) {
    std::string how;
    auto task = sleeper(TimeSpan::seconds(std::int64_t{2}), how);
    std::string waiterSaw;
    auto waiter = spawnTask(step.executor(), [&]() -> asio::awaitable<void> {
        try {
            co_await task.result();
            waiterSaw = "result";
        } catch (const std::system_error&) {
            waiterSaw = "stopped";
        }
    });
    step.runReady();
    waiter.cancel();
    step.runReady();
    EXPECT_EQ(waiterSaw, "stopped");
    clock.advance(TimeSpan::seconds(std::int64_t{2}));
    EXPECT_EQ(how, "woke");
    // Cancelling a finished task does nothing.
    task.cancel();
    step.runReady();
    EXPECT_EQ(how, "woke");
}

} // namespace
} // namespace ov::task_test
