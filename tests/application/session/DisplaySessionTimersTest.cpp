/*
 * Checks which armings of the session's timers end up as TimerFired inputs in a mailbox after
 * rearming, cancelling one timer or cancelling them all. Time is virtual: a test arms timers, runs
 * the ready work, advances the clock, runs again, then sets pending and reads the tags back
 * through a coroutine on the same executor. The tag given at arming is what tells one arming from
 * another.
 */
#include "application/session/DisplaySessionMailbox.h"
#include "application/session/DisplaySessionTimers.h"
#include "core/concurrency/StepExecutor.h"
#include "core/concurrency/VirtualClock.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include <gtest/gtest.h>

namespace ov::testing::display_session_timers_test {
namespace {

class DisplaySessionTimersTest : public ::testing::Test {
protected:
    ~DisplaySessionTimersTest() override {
        // Cancelled waits get a last run here, while the executor, clock and mailbox they were
        // armed with still exist.
        timers.cancelAll();
        step.runReady();
    }

    EffectTag timerTag(std::uint64_t id) { return EffectTag{EffectID{id}, SessionStateGeneration(0)}; }

    /// The timer firings that reached the mailbox, in order.
    std::vector<std::uint64_t> firedTags() {
        std::vector<std::uint64_t> tags;
        asio::co_spawn(step.executor(), [&]() -> asio::awaitable<void> {
            // pending must match the inputs waiting, unless the mailbox is finished: next()
            // suspends on an empty mailbox, and the coroutine refers to the local tags.
            for (; pending > 0; --pending) {
                auto input = co_await mailbox->next();
                if (!input) {
                    break;
                }
                if (const auto* fired = std::get_if<SessionInputs::TimerFired>(&*input)) {
                    tags.push_back(fired->tag.id.value);
                }
            }
        }, asio::detached);
        step.runReady();
        return tags;
    }

    StepExecutor step;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>(step);
    std::shared_ptr<DisplaySessionMailbox> mailbox = std::make_shared<DisplaySessionMailbox>();
    DisplaySessionTimers timers;
    int pending = 0;
};

TEST_F(DisplaySessionTimersTest, RearmingLeavesOnlyTheLaterArmingToFire) {
    timers.arm(DisplaySessionTimer::lingerEnd, timerTag(1), MonotonicInstant(1'000), step.executor(), clock, mailbox);
    timers.arm(DisplaySessionTimer::lingerEnd, timerTag(2), MonotonicInstant(5'000), step.executor(), clock, mailbox);
    step.runReady();
    clock->advance(TimeSpan(10'000));
    step.runReady();
    // One input is expected although both instants have passed; had tag 1 fired too, it would be
    // read first and fail the comparison.
    pending = 1;
    EXPECT_EQ(firedTags(), std::vector<std::uint64_t>{2});
}

TEST_F(DisplaySessionTimersTest, CancelledTimersPostNothingAndOthersStillFire) {
    timers.arm(DisplaySessionTimer::lingerQuiet, timerTag(1), MonotonicInstant(1'000), step.executor(), clock, mailbox);
    timers.arm(DisplaySessionTimer::lingerEnd, timerTag(2), MonotonicInstant(2'000), step.executor(), clock, mailbox);
    timers.arm(DisplaySessionTimer::pictureLasted, timerTag(3), MonotonicInstant(3'000), step.executor(), clock, mailbox);
    step.runReady();
    timers.cancel(DisplaySessionTimer::lingerQuiet);
    timers.cancel(DisplaySessionTimer::livenessCheck);  // never armed
    step.runReady();
    clock->advance(TimeSpan(10'000));
    step.runReady();
    pending = 2;
    EXPECT_EQ(firedTags(), (std::vector<std::uint64_t>{2, 3}));

    // The clock already stands past 10'000, so this instant is taken from now() to lie ahead.
    timers.arm(DisplaySessionTimer::lingerEnd, timerTag(4), clock->now() + TimeSpan(1'000), step.executor(), clock,
               mailbox);
    step.runReady();
    timers.cancelAll();
    step.runReady();
    clock->advance(TimeSpan(10'000));
    step.runReady();
    EXPECT_FALSE(timers.isArmed(DisplaySessionTimer::lingerEnd));
    // Nothing was posted, so finishing the mailbox is what makes next() return empty and ends the
    // drain despite pending being 1.
    mailbox->finish();
    pending = 1;
    EXPECT_TRUE(firedTags().empty());
}

} // namespace
} // namespace ov::testing::display_session_timers_test
