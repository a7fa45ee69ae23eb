/*
 * Drives the recovery of a stopped screen capture by hand. Interruptions and removals go in with
 * an instant, and each answer is a decision that the caller must carry out: wait, reattach,
 * recreate the display or end the session. A capture that starts again closes the cycle and clears
 * the count of failed rounds. A separate budget limits how often a display may be recreated.
 */
#include "computer/core/stream/CaptureRecovery.h"

#include <gtest/gtest.h>

namespace ov::capture_recovery_test {
namespace {

using D = CaptureRecoveryDecision;
// Instants start 100 seconds after zero, so at(0) differs from a default instant.
MonotonicInstant at(double seconds) { return MonotonicInstant(0) + TimeSpan::seconds(100 + seconds); }
const TimeSpan three = TimeSpan::seconds(std::int64_t{3});
const CaptureConditions allowed{true, true};
const CaptureConditions nobodyAtConsole{false, true};

TEST(CaptureRecoveryTest, StopsFromTheSystemAndFromTheUser) {
    CaptureRecovery recovery;
    const CaptureGeneration first(1);
    recovery.captureStarted(first);
    EXPECT_EQ(recovery.captureStopped(CaptureInterruption::stoppedBySystem, CaptureGeneration(0), at(0)), D::idle())
        << "an earlier capture's interruption is ignored";
    EXPECT_EQ(recovery.captureStopped(CaptureInterruption::stoppedBySystem, first, at(0)), D::scheduleRound(three));
    // Asked too early, the round is not run but scheduled for the time left: due at 3, asked at 1,
    // so 2 seconds remain.
    EXPECT_EQ(recovery.roundDue(allowed, true, at(1)), D::scheduleRound(TimeSpan::seconds(std::int64_t{2})));
    EXPECT_EQ(recovery.roundDue(allowed, true, at(3)), D::reattachCapture());
    recovery.captureStarted(CaptureGeneration(2));
    // A stop made by the user ends the session at once, without a round, because recovering would
    // go against their choice.
    EXPECT_EQ(recovery.captureStopped(CaptureInterruption::stoppedByUserThroughSystem, CaptureGeneration(2), at(9)),
              D::endSession(SessionEndCause::stoppedFromRecordingIndicator));
    EXPECT_TRUE(recovery.phase().is(CaptureRecoveryPhase::Simple::ended));
}

TEST(CaptureRecoveryTest, FiveFailedRoundsEndTheSession) {
    CaptureRecovery recovery;
    recovery.captureStarted(CaptureGeneration(1));
    recovery.captureStopped(CaptureInterruption::displayNotFound, CaptureGeneration(1), at(0));
    double now = 3;
    // Each failure comes 0.5 seconds after its round and the next round 3 seconds later, hence the
    // step of 3.5. The extra round after the second failure uses one more step, so the rounds fall
    // at 3, 6.5, 10 (not counted), 13.5, 17 and 20.5.
    for (int round = 1; round <= 5; ++round) {
        ASSERT_EQ(recovery.roundDue(allowed, true, at(now)), D::reattachCapture()) << round;
        const auto decision = recovery.roundFailed(RecoveryRoundFailure::captureDidNotStart, at(now + 0.5));
        EXPECT_EQ(decision, round < 5 ? D::scheduleRound(three) : D::endSession(SessionEndCause::captureFailed)) << round;
        if (round == 2) {
            // Nothing capturable is retried for ever and does not count.
            recovery.roundDue(allowed, true, at(now + 3.5));
            EXPECT_EQ(recovery.roundFailed(RecoveryRoundFailure::nothingCapturable, at(now + 4)),
                      D::postponeRound(three, true));
            now += 3.5;
        }
        now += 3.5;
    }
    EXPECT_EQ(recovery.failedRounds(), 5);

    CaptureRecovery reset;
    reset.captureStarted(CaptureGeneration(1));
    reset.captureStopped(CaptureInterruption::stoppedBySystem, CaptureGeneration(1), at(0));
    reset.roundDue(allowed, true, at(3));
    reset.roundFailed(RecoveryRoundFailure::captureDidNotStart, at(4));
    reset.captureStarted(CaptureGeneration(2));
    EXPECT_EQ(reset.failedRounds(), 0) << "a capture that starts resets the count";
}

TEST(CaptureRecoveryTest, WaitingForTheConsoleLogsOnce) {
    CaptureRecovery recovery;
    recovery.captureStarted(CaptureGeneration(1));
    recovery.captureStopped(CaptureInterruption::stoppedBySystem, CaptureGeneration(1), at(0));
    // The second argument says whether to log the wait: true for the first postponement, false for
    // the repeat. It is armed again once a capture starts.
    EXPECT_EQ(recovery.roundDue(nobodyAtConsole, true, at(3)), D::postponeRound(three, true));
    EXPECT_EQ(recovery.roundDue(nobodyAtConsole, true, at(6)), D::postponeRound(three, false));
    // The round had been put off until 9, but the return of the console user at 7 brings it
    // forward to run immediately.
    EXPECT_EQ(recovery.conditionsChanged(allowed, at(7)), D::scheduleRound(TimeSpan::zero));
    EXPECT_EQ(recovery.roundDue(allowed, true, at(7)), D::reattachCapture());
    recovery.captureStarted(CaptureGeneration(2));
    EXPECT_FALSE(recovery.hasLoggedWait());

    // A console user who went away while capturing makes the return reattach capture.
    recovery.conditionsChanged(nobodyAtConsole, at(8));
    // No interruption was reported here, so no round is pending and the decision comes straight
    // from the change of conditions.
    EXPECT_EQ(recovery.conditionsChanged(allowed, at(9)), D::reattachCapture());
}

TEST(CaptureRecoveryTest, RemovedDisplayIsRecreated) {
    CaptureRecovery recovery;
    recovery.captureStarted(CaptureGeneration(1));
    // A removed display gets a shorter wait than a stopped capture, 300 milliseconds instead of 3
    // seconds.
    EXPECT_EQ(recovery.displayRemoved(at(0)), D::scheduleRound(TimeSpan::milliseconds(std::int64_t{300})));
    recovery.captureStarted(CaptureGeneration(2));
    EXPECT_EQ(recovery.stream(), CaptureGeneration(1)) << "a start before the round is ignored";
    EXPECT_EQ(recovery.roundDue(allowed, true, at(0.3)), D::recreateDisplay());
    EXPECT_EQ(recovery.recreationRefused(), D::endSession(SessionEndCause::displayRemovedRepeatedly))
        << "a refused recreation ends recovery instead of going round again";
    // Once recovery has ended, later reports are ignored. The same goes below for a recovery whose
    // capture never started.
    EXPECT_EQ(recovery.roundFailed(RecoveryRoundFailure::captureDidNotStart, at(1)), D::idle());
    EXPECT_EQ(CaptureRecovery().displayRemoved(at(0)), D::idle());
}

TEST(DisplayRecreationBudgetTest, ThreeWithinTwoMinutes) {
    DisplayRecreationBudget budget;
    for (double when : {0.0, 10.0, 20.0}) {
        EXPECT_TRUE(budget.allows(at(when)));
        budget.record(at(when));
    }
    // The window is two minutes long and open at its far end: the recreation at 0 still counts at
    // 119.999 and no longer at 120.
    EXPECT_FALSE(budget.allows(at(100)));
    EXPECT_FALSE(budget.allows(at(119.999)));
    EXPECT_TRUE(budget.allows(at(120)));
    budget.record(at(120));
    // Recording also drops expired entries, leaving 10, 20 and 120.
    EXPECT_EQ(budget.recreations.size(), 3u) << "the first recreation left the window";
}

} // namespace
} // namespace ov::capture_recovery_test
