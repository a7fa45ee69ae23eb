/*
 * Checks that virtual time moves only when a test advances it, and that sleepers see their own
 * deadline as the current time rather than the end of the advance. Tasks sleep on the clock and
 * append to the shared `woke` list, whose order and time stamps are then compared. A sleeper
 * counts only once its coroutine has run up to its wait, so runReady comes before the checks of
 * sleeperCount.
 */
#include "core/concurrency/Task.h"
#include "core/concurrency/StepExecutor.h"
#include "core/concurrency/VirtualClock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ov::virtual_clock_test {
namespace {

// Instants are counted from a default-constructed MonotonicInstant, which is also where the
// fixture's clock starts.
MonotonicInstant at(std::int64_t milliseconds) { return MonotonicInstant() + TimeSpan::milliseconds(std::int64_t{milliseconds}); }

class ConcurrencyVirtualClockTest : public ::testing::Test {
protected:
    // How a service waits: a task sleeps through the clock seam, then records when it woke.
    Task<void> wakeAt(std::int64_t milliseconds, std::string name) {
        return spawnTask(step.executor(), [this, milliseconds, name]() -> asio::awaitable<void> {
            co_await clock.sleep(at(milliseconds));
            // Whole milliseconds are enough here: 20,000,000 ns divided by 1,000,000 gives the
            // "20" in "b1@20".
            woke.push_back(name + "@" + std::to_string((clock.now() - MonotonicInstant()).nanoseconds() / 1'000'000));
        });
    }

    StepExecutor step;
    VirtualClock clock{step};
    std::vector<std::string> woke;
};

TEST_F(ConcurrencyVirtualClockTest, SleepersWakeInDeadlineOrderAtTheirDeadlines) {
    std::vector<Task<void>> tasks;
    // Started out of deadline order on purpose; b1 and b2 share a deadline and must wake in the
    // order they were started.
    tasks.push_back(wakeAt(30, "c"));
    tasks.push_back(wakeAt(10, "a"));
    tasks.push_back(wakeAt(20, "b1"));
    tasks.push_back(wakeAt(20, "b2"));
    step.runReady();
    EXPECT_EQ(clock.sleeperCount(), 4u);

    clock.advance(TimeSpan::milliseconds(std::int64_t{20}));
    EXPECT_EQ(woke, (std::vector<std::string>{"a@10", "b1@20", "b2@20"}));
    EXPECT_EQ(clock.now(), at(20));

    clock.advance(TimeSpan::milliseconds(std::int64_t{5}));
    EXPECT_EQ(woke.size(), 3u);
    EXPECT_EQ(clock.now(), at(25));
    clock.advanceTo(at(10));  // never backward
    EXPECT_EQ(clock.now(), at(25));
    clock.advance(TimeSpan::milliseconds(std::int64_t{5}));
    EXPECT_EQ(woke.back(), "c@30");
}

TEST_F(ConcurrencyVirtualClockTest, SleepStartedInsideAnAdvanceWakesWithinIt) {
    auto periodic = spawnTask(step.executor(), [this]() -> asio::awaitable<void> {
        for (int tick = 0; tick < 3; ++tick) {
            co_await clock.sleepFor(TimeSpan::milliseconds(std::int64_t{10}));
            woke.push_back(std::to_string((clock.now() - MonotonicInstant()).nanoseconds() / 1'000'000));
        }
    });
    // The advance also starts the task, as no runReady comes before it. Wakes fall at 10 and 20,
    // and the next deadline, 30, lies beyond 25.
    clock.advance(TimeSpan::milliseconds(std::int64_t{25}));
    EXPECT_EQ(woke, (std::vector<std::string>{"10", "20"}));
    // Time goes from 25 to 125, yet the third wake must record 30, its own deadline.
    clock.advance(TimeSpan::milliseconds(std::int64_t{100}));
    EXPECT_EQ(woke, (std::vector<std::string>{"10", "20", "30"}));
    EXPECT_TRUE(periodic.isFinished());
}

TEST_F(ConcurrencyVirtualClockTest, PastDeadlineWakesAtOnceAndCancelledSleepLeaves) {
    clock.advance(TimeSpan::milliseconds(std::int64_t{50}));
    // The deadline of 40 is already behind the clock's 50, so the task records 50 without any
    // advance.
    auto past = wakeAt(40, "past");
    step.runReady();
    EXPECT_EQ(woke, std::vector<std::string>{"past@50"});

    auto cancelled = wakeAt(60, "never");
    step.runReady();
    EXPECT_EQ(clock.sleeperCount(), 1u);
    cancelled.cancel();
    step.runReady();
    EXPECT_EQ(clock.sleeperCount(), 0u);
    EXPECT_TRUE(cancelled.isFinished());
    clock.advance(TimeSpan::milliseconds(std::int64_t{100}));
    EXPECT_EQ(woke.size(), 1u);
}

} // namespace
} // namespace ov::virtual_clock_test

namespace ov::virtual_clock_test {
namespace {

// A one-shot timer through the clock seam: the work runs at its instant unless cancelled first.
TEST_F(ConcurrencyVirtualClockTest, ClockTasksRunTheirWorkAtTheInstantUnlessCancelledFirst) {
    // The inner closure holds `name`, and a coroutine lambda reads its captures through that
    // closure, so it has to live until the work ends.
    const auto record = [this](std::string name) {
        return [this, name]() -> asio::awaitable<void> {
            woke.push_back(name + "@" + std::to_string((clock.now() - MonotonicInstant()).nanoseconds() / 1'000'000));
            co_return;
        };
    };
    auto later = clock.task(step.executor(), TimeSpan::milliseconds(30), record("later"));
    auto atOnce = clock.task(step.executor(), TimeSpan::milliseconds(-5), record("negative"));
    auto zero = clock.task(step.executor(), TimeSpan::zero, record("zero"));
    // This one passes an instant, where the three above pass a span counted from now.
    auto cancelled = clock.task(step.executor(), at(10), record("cancelled"));
    step.runReady();
    EXPECT_EQ(woke, (std::vector<std::string>{"negative@0", "zero@0"}));

    cancelled.cancel();
    clock.advance(TimeSpan::milliseconds(40));
    EXPECT_EQ(woke, (std::vector<std::string>{"negative@0", "zero@0", "later@30"}));
}

TEST(ConcurrencyVirtualClockWallTimeTest, WallTimeMovesWithTheVirtualClock) {
    StepExecutor step;
    // The wall time starts from its own argument, whatever the monotonic start; 1500 ms later it
    // reads 1000.0 + 1.5 = 1001.5.
    VirtualClock clock(step, MonotonicInstant(5'000), WallClockDate(1000.0));
    EXPECT_EQ(clock.wallTime(), WallClockDate(1000.0));
    clock.advance(TimeSpan::milliseconds(1500));
    EXPECT_EQ(clock.wallTime(), WallClockDate(1001.5));
}

} // namespace
} // namespace ov::virtual_clock_test
