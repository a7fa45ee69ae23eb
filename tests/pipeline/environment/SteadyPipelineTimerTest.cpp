/*
 * Runs the steady pipeline timer on a real asio context and counts how often its callback fires.
 * Scheduling replaces a pending wait, while cancelling or releasing the timer silences it. The
 * last case applies timer requests to a timer and to none.
 */
#include "pipeline/environment/SteadyPipelineTimer.h"

#include <asio/io_context.hpp>
#include <gtest/gtest.h>

namespace ov::steady_pipeline_timer_test {
namespace {

// Each case runs the context until it has no work left: a pending wait keeps it running until the
// timer fires, so nothing here depends on how fast the machine is.
struct TimerCase {
    asio::io_context context{1};
    int firings = 0;
    std::unique_ptr<PipelineTimer> timer =
        SteadyPipelineTimerFactory{}.makeTimer(context.get_executor(), [this] { ++firings; });
    void runToIdle() {
        // A context that ran out of work stays stopped, and run() would return at once without
        // this.
        context.restart();
        context.run();
    }
};

TEST(SteadyPipelineTimer, FiresOncePerScheduleAndAScheduleReplacesThePendingOne) {
    TimerCase negative;
    negative.timer->schedule(TimeSpan::milliseconds(-5L));
    negative.runToIdle();
    EXPECT_EQ(negative.firings, 1);

    TimerCase twice;
    twice.timer->schedule(TimeSpan::seconds(30L));
    // Were the 30 s wait still pending, the run would last that long and count two firings.
    twice.timer->schedule(TimeSpan::milliseconds(1L));
    twice.runToIdle();
    EXPECT_EQ(twice.firings, 1);
    twice.timer->schedule(TimeSpan::zero); // and again after it fired
    twice.runToIdle();
    EXPECT_EQ(twice.firings, 2);
}

TEST(SteadyPipelineTimer, CancelReturnsItToIdleAndAReleasedTimerNeverFires) {
    TimerCase cancelled;
    cancelled.timer->schedule(TimeSpan::milliseconds(1L));
    cancelled.timer->cancel();
    cancelled.runToIdle();
    EXPECT_EQ(cancelled.firings, 0);
    cancelled.timer->schedule(TimeSpan::milliseconds(1L));
    cancelled.runToIdle();
    EXPECT_EQ(cancelled.firings, 1);

    TimerCase released;
    released.timer->schedule(TimeSpan::zero);
    // The wait is already due, but the context has not run yet, so the release comes first.
    released.timer.reset();
    released.runToIdle();
    EXPECT_EQ(released.firings, 0);
}

TEST(TimerRequest, AppliesToATimerAndLeavesAnAbsentOneAlone) {
    TimerCase held;
    TimerRequest::schedule(TimeSpan::milliseconds(1L)).apply(held.timer.get());
    // Has to leave the 1 ms wait pending, or the count below would be 0.
    TimerRequest::unchanged().apply(held.timer.get());
    TimerRequest::cancel().apply(nullptr);
    held.runToIdle();
    EXPECT_EQ(held.firings, 1);
    EXPECT_EQ(TimerRequest::schedule(TimeSpan::zero), TimerRequest::schedule(TimeSpan::zero));
    EXPECT_NE(TimerRequest::schedule(TimeSpan::zero), TimerRequest::cancel());
}

} // namespace
} // namespace ov::steady_pipeline_timer_test
