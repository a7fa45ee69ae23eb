/*
 * Exercises two failure policies with hand-built instants, so no real time passes. CaptureRetry
 * hands out growing delays, while EncoderFailureBudget counts consecutive failures and dropped
 * frames, and answers with an action plus a log decision. The owner closes the loop: it has to
 * report a recreated session or a success back to the budget, because both change what the next
 * failure leads to.
 */
#include "core/recovery/EncoderFailureBudget.h"

#include <gtest/gtest.h>

namespace ov::encoder_failure_budget_test {
namespace {

MonotonicInstant at(double seconds) { return MonotonicInstant(0) + TimeSpan::seconds(seconds); }
const EncoderFailureAction keep{EncoderFailureAction::KeepEncoding{}};
const EncoderFailureAction recreate{EncoderFailureAction::RecreateSession{}};
const EncoderFailureAction endSession{EncoderFailureAction::EndSession{SessionEndCause::encoderFailed}};

TEST(CaptureRetryTest, DelaysGrowThenHold) {
    CaptureRetry retry;
    std::vector<std::int64_t> seconds;
    for (int attempt = 0; attempt < 5; ++attempt) {
        // Integer division cuts to whole seconds, so a delay of 1.9 s would also pass as 1.
        seconds.push_back(retry.failed().nanoseconds() / 1'000'000'000);
    }
    EXPECT_EQ(seconds, (std::vector<std::int64_t>{1, 2, 5, 10, 10}));
}

TEST(EncoderFailureBudgetTest, ThirtyFailuresRecreateOnceThenEndTheSession) {
    EncoderFailureBudget budget;
    const EncoderFailure failure{EncoderFailureKind::outputRejected, -12902};
    for (int count = 1; count <= 29; ++count) {
        EXPECT_EQ(count % 2 == 0 ? budget.recordDroppedFrame() : budget.recordFailure(failure, at(count)).action, keep)
            << count << " (failures and dropped frames count together)";
    }
    // The 30th entry in a row tips the budget: 15 failures and 14 dropped frames came before it.
    EXPECT_EQ(budget.recordFailure(failure, at(30)).action, recreate);
    EXPECT_EQ(budget.recordFailure(failure, at(31)).action, recreate) << "until the owner recreates";
    budget.sessionRecreated();
    EXPECT_EQ(budget.consecutiveFailures(), 0);
    for (int count = 1; count <= 10; ++count) {
        EXPECT_EQ(budget.recordDroppedFrame(), keep);
    }
    budget.recordSuccess(); // a success restarts the run but does not restore the recreation
    for (int count = 1; count <= 29; ++count) {
        EXPECT_EQ(budget.recordDroppedFrame(), keep);
    }
    // The 30th drop since the success ends the session, as the one recreation is spent. Had the
    // success not cleared the earlier 10 drops, the 20th drop in the loop above would already have
    // done it.
    EXPECT_EQ(budget.recordDroppedFrame(), endSession);
    EXPECT_EQ(budget.recordDroppedFrame(), endSession);
}

TEST(EncoderFailureBudgetTest, LogIsLimitedToOneLineASecond) {
    using Limiter = RateLimitedLogLimiter<EncoderFailure>;
    EncoderFailureBudget budget;
    const EncoderFailure first{EncoderFailureKind::submissionRejected, 1};
    const EncoderFailure second{EncoderFailureKind::outputMissing, 2};
    EXPECT_TRUE(std::holds_alternative<Limiter::Report>(budget.recordFailure(first, at(10)).log));
    // The report at 10 s opens a one-second window that closes at 11 s, so 750 ms remain at 10.25
    // s.
    EXPECT_EQ(budget.recordFailure(second, at(10.25)).log, Limiter::Decision(Limiter::ScheduleFlush{TimeSpan::milliseconds(std::int64_t{750})}));
    EXPECT_EQ(budget.recordFailure(second, at(10.5)).log, Limiter::Decision(Limiter::FlushAlreadyScheduled{}));
    const auto summary = budget.flushLog(at(11));
    ASSERT_TRUE(summary);
    // Counts the two held-back failures at 10.25 s and 10.5 s; the one logged at once at 10 s is
    // not repeated.
    EXPECT_EQ(summary->occurrences, 2);
    EXPECT_EQ(summary->latestDetail, second);
    EXPECT_FALSE(budget.flushLog(at(12)));
    // The last report stays at 11 s after an empty flush: a failure at 11.5 s is still held back.
    EXPECT_TRUE(std::holds_alternative<Limiter::ScheduleFlush>(budget.recordFailure(first, at(11.5)).log));
}

} // namespace
} // namespace ov::encoder_failure_budget_test
