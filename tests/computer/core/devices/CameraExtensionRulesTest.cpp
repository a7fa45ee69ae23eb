/*
 * Checks when the camera extension is activated, replaced or repaired, and when its helper is
 * restarted. The launch action is a plain function of state, carried version and switches. The
 * repair and restart rules are state machines without a clock of their own: callers pass in the
 * instants, report how each request or attempt ended, and carry out the step or delay returned.
 * The order of calls in each test is therefore part of what it checks.
 */
#include "computer/core/devices/CameraExtensionRepairRule.h"
#include "computer/core/devices/CameraHelperRestartRule.h"

#include <gtest/gtest.h>

namespace ov::camera_extension_rules_test {
namespace {

MonotonicInstant cameraRuleAt(double seconds) { return MonotonicInstant{0} + TimeSpan::seconds(seconds); }

// With every switch off nothing is done, not even for an outdated version. With one on, an enabled
// extension is replaced unless both version parts equal the carried ones: 1.2/7 differs from 1.2/8
// in the second part alone. Only notInstalled and awaitingApproval lead to activation; the
// remaining states are left alone.
TEST(CameraExtensionLaunchActionTest, ByStateVersionAndSwitches) {
    using K = CameraExtensionState::Kind;
    using A = CameraExtensionLaunchAction;
    const CameraExtensionVersion carried{"1.2", "8"};
    const struct {
        CameraExtensionState state;
        bool anySwitchOn;
        A action;
    } rows[]{
        {CameraExtensionState::of(K::notInstalled), false, A::nothing},
        {CameraExtensionState::enabled({"1.0", "1"}), false, A::nothing},
        {CameraExtensionState::enabled({"1.2", "7"}), true, A::replace},
        {CameraExtensionState::enabled({"1.3", "8"}), true, A::replace}, // newer is replaced too
        {CameraExtensionState::enabled({"1.2", "8"}), true, A::nothing},
        {CameraExtensionState::of(K::notInstalled), true, A::activate},
        {CameraExtensionState::of(K::awaitingApproval), true, A::activate},
        {CameraExtensionState::of(K::activating), true, A::nothing},
        {CameraExtensionState::failed(3), true, A::nothing},
        {CameraExtensionState::of(K::needsInstalledPlace), true, A::nothing},
        {CameraExtensionState::of(K::turnedOff), true, A::nothing},
        {CameraExtensionState::of(K::needsRestart), true, A::nothing},
        {CameraExtensionState::of(K::removing), true, A::nothing},
        {CameraExtensionState::of(K::absentFromBuild), true, A::nothing},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(cameraExtensionLaunchAction(row.state, carried, row.anySwitchOn), row.action)
            << static_cast<int>(row.state.kind) << " " << row.anySwitchOn;
    }
}

// The full course of a repair: 20 s without an extension, deactivate, activate, then an attach
// that ends it for good.
TEST(CameraExtensionRepairRuleTest, RepairsAnUnreachableExtensionOnce) {
    using Step = CameraExtensionRepairRule::Step;
    CameraExtensionRepairRule rule;
    EXPECT_FALSE(rule.attached()); // while watching: nothing to end
    // The first report only starts the stretch. The limit is inclusive: 19.999 s is too short and
    // 20 s asks for deactivation.
    EXPECT_EQ(rule.foundNoExtension(cameraRuleAt(0), true), std::nullopt);
    EXPECT_EQ(rule.foundNoExtension(cameraRuleAt(10), true), std::nullopt);
    EXPECT_EQ(rule.foundNoExtension(cameraRuleAt(19.999), true), std::nullopt);
    EXPECT_EQ(rule.foundNoExtension(cameraRuleAt(20), true), Step::deactivate);
    EXPECT_EQ(rule.requestCompleted(Step::activate, true), std::nullopt); // not the outstanding request
    // Each completion has to match the step being waited for. Deactivation hands on to activation,
    // and after activation the rule waits for an attach.
    EXPECT_EQ(rule.requestCompleted(Step::deactivate, true), Step::activate);
    EXPECT_EQ(rule.requestCompleted(Step::activate, true), std::nullopt);
    // The same call returned false at the start. It returns true now because there is a repair to
    // end.
    EXPECT_TRUE(rule.attached());
    EXPECT_TRUE(rule.isOver());
    // Over is final.
    EXPECT_EQ(rule.foundNoExtension(cameraRuleAt(100), true), std::nullopt);
    EXPECT_EQ(rule.foundNoExtension(cameraRuleAt(200), true), std::nullopt);
    EXPECT_EQ(rule.tryAgain(), std::nullopt);
}

TEST(CameraExtensionRepairRuleTest, AnInterruptedStretchStartsANewCount) {
    CameraExtensionRepairRule rule;
    rule.foundNoExtension(cameraRuleAt(0), true);
    // Passing false breaks the stretch begun at 0, so the report at 21 starts a new one and 40 is
    // only 19 s into it.
    rule.foundNoExtension(cameraRuleAt(15), false); // a request is outstanding
    EXPECT_EQ(rule.foundNoExtension(cameraRuleAt(21), true), std::nullopt);
    EXPECT_EQ(rule.foundNoExtension(cameraRuleAt(40), true), std::nullopt);
    // Retiring the helper also clears the stretch. Without that, the report at 42 would be 21 s
    // after the one at 21 and would ask for deactivation. The new stretch runs from 42 to 62.
    rule.helperRetired();
    EXPECT_EQ(rule.foundNoExtension(cameraRuleAt(42), true), std::nullopt);
    EXPECT_EQ(rule.foundNoExtension(cameraRuleAt(62), true), CameraExtensionRepairRule::Step::deactivate);
}

TEST(CameraExtensionRepairRuleTest, FailuresAndTryingAgain) {
    using Step = CameraExtensionRepairRule::Step;
    CameraExtensionRepairRule rule;
    rule.foundNoExtension(cameraRuleAt(0), true);
    rule.foundNoExtension(cameraRuleAt(20), true);
    // A failure reported for another step is ignored, otherwise a stray answer could end a repair
    // that is still under way.
    rule.requestFailed(Step::activate); // not the outstanding request
    EXPECT_FALSE(rule.hasFailed());
    rule.requestFailed(Step::deactivate);
    EXPECT_TRUE(rule.hasFailed());
    // Trying again starts at deactivation at once, with no new 20 s wait.
    EXPECT_EQ(rule.tryAgain(), Step::deactivate);
    EXPECT_EQ(rule.requestCompleted(Step::deactivate, true), Step::activate);
    rule.requestCompleted(Step::activate, true);
    // Verifying: still unreachable for 20 s means the repair did not help.
    EXPECT_EQ(rule.foundNoExtension(cameraRuleAt(30), true), std::nullopt);
    EXPECT_EQ(rule.foundNoExtension(cameraRuleAt(50), true), std::nullopt);
    EXPECT_TRUE(rule.hasFailed());
    EXPECT_TRUE(rule.attached()); // a late attach still ends it

    CameraExtensionRepairRule switchedOff;
    switchedOff.foundNoExtension(cameraRuleAt(0), true);
    switchedOff.foundNoExtension(cameraRuleAt(20), true);
    // With false as the second argument no activation follows the completed deactivation, and the
    // rule is over.
    EXPECT_EQ(switchedOff.requestCompleted(Step::deactivate, false), std::nullopt);
    EXPECT_TRUE(switchedOff.isOver());
}

using HelperDecision = CameraHelperDecision;
using HelperTrigger = CameraHelperTrigger;

TEST(CameraHelperRestartRuleTest, CancellationsWithinAMinuteGiveUp) {
    CameraHelperRestartRule rule;
    // The first cancellation restarts at once, and the second joins that pending restart but still
    // counts. The third, at 59, makes three within a minute, so the rule gives up and names 1 s as
    // the delay before a retry.
    EXPECT_EQ(rule.trigger(HelperTrigger::sessionCancelled, cameraRuleAt(0)), HelperDecision::restart(TimeSpan::zero, false));
    EXPECT_EQ(rule.trigger(HelperTrigger::sessionCancelled, cameraRuleAt(30)), HelperDecision::joined());
    EXPECT_EQ(rule.trigger(HelperTrigger::sessionCancelled, cameraRuleAt(59)), HelperDecision::failed(TimeSpan::seconds(1)));
    EXPECT_EQ(rule.status(), CameraHelperStatus::failed);
    EXPECT_FALSE(rule.isRestarting());
    EXPECT_EQ(rule.trigger(HelperTrigger::sessionCancelled, cameraRuleAt(59.5)), HelperDecision::joined()); // not counted

    // The retry can be taken once. It moves the status from failed to starting, so a second call
    // finds nothing due.
    EXPECT_EQ(rule.failureRetryDue(), HelperDecision::restart(TimeSpan::zero, false));
    EXPECT_EQ(rule.failureRetryDue(), std::nullopt);
    EXPECT_EQ(rule.status(), CameraHelperStatus::starting);
    rule.attemptStarted();
    // By 70 the cancellation at 0 has expired, but 30, 59 and 70 again make three. The retry delay
    // grows from 1 s to 2 s.
    EXPECT_EQ(rule.trigger(HelperTrigger::sessionCancelled, cameraRuleAt(70)), HelperDecision::failed(TimeSpan::seconds(2)));

    // Anything else starts over.
    EXPECT_EQ(rule.trigger(HelperTrigger::helperNeeded, cameraRuleAt(71)), HelperDecision::restart(TimeSpan::zero, false));
    EXPECT_FALSE(rule.isFailed());
}

TEST(CameraHelperRestartRuleTest, OldCancellationsExpire) {
    CameraHelperRestartRule rule;
    rule.trigger(HelperTrigger::sessionCancelled, cameraRuleAt(0));
    rule.trigger(HelperTrigger::sessionCancelled, cameraRuleAt(30));
    // The cancellation at 0 is more than a minute old, so 30 and 61 are only two and the rule does
    // not give up.
    EXPECT_EQ(rule.trigger(HelperTrigger::sessionCancelled, cameraRuleAt(61)), HelperDecision::joined()); // still waiting
    rule.attemptStarted();
    rule.attemptEnded(CameraHelperAttempt::attached);
    EXPECT_EQ(rule.status(), CameraHelperStatus::running);
    // 30 s has expired by 95 s: two stay.
    EXPECT_EQ(rule.trigger(HelperTrigger::sessionCancelled, cameraRuleAt(95)), HelperDecision::restart(TimeSpan::zero, false));
    // 61, 95 and 100 lie within 39 s and make three. The delay is the first one again, 1 s.
    EXPECT_EQ(rule.trigger(HelperTrigger::sessionCancelled, cameraRuleAt(100)), HelperDecision::failed(TimeSpan::seconds(1)));
}

TEST(CameraHelperRestartRuleTest, MissingExtensionDelaysGrowAndReset) {
    CameraHelperRestartRule rule;
    // Delays in seconds: the first comes from the trigger, the others from one failed attempt
    // each. The repeated 10 shows that growth stops there.
    const double expected[]{0.5, 1, 2, 5, 10, 10};
    EXPECT_EQ(rule.trigger(HelperTrigger::extensionLost, cameraRuleAt(0)),
              HelperDecision::restart(TimeSpan::milliseconds(500), true));
    for (std::size_t attempt = 1; attempt < std::size(expected); ++attempt) {
        rule.attemptStarted();
        EXPECT_EQ(rule.attemptEnded(CameraHelperAttempt::noExtension),
                  HelperDecision::restart(TimeSpan::seconds(expected[attempt]), true))
            << attempt;
    }
    rule.attemptStarted();
    // Attaching needs no further action, but the extension was lost before it, so apps may need
    // reopening. It also resets the delays: the next loss starts at half a second again.
    EXPECT_EQ(rule.attemptEnded(CameraHelperAttempt::attached), std::nullopt);
    EXPECT_TRUE(rule.appsMayNeedReopening());
    EXPECT_EQ(rule.trigger(HelperTrigger::extensionLost, cameraRuleAt(1)),
              HelperDecision::restart(TimeSpan::milliseconds(500), true));
    rule.attemptStarted();
    rule.attemptEnded(CameraHelperAttempt::noExtension);
    // Another trigger restarts the count and brings the start forward.
    EXPECT_EQ(rule.trigger(HelperTrigger::helperNeeded, cameraRuleAt(2)), HelperDecision::restart(TimeSpan::zero, true));
    rule.attemptStarted();
    // The count was restarted by the trigger, so this unsuccessful attempt waits 500 ms and not a
    // later delay from the table.
    EXPECT_EQ(rule.attemptEnded(CameraHelperAttempt::retiredHelperAnswered),
              HelperDecision::restart(TimeSpan::milliseconds(500), true));
    rule.attemptStarted();
    rule.attemptEnded(CameraHelperAttempt::attached);
    EXPECT_TRUE(rule.appsMayNeedReopening()); // stays
}

TEST(CameraHelperRestartRuleTest, TriggersByPhase) {
    CameraHelperRestartRule rule;
    EXPECT_EQ(rule.trigger(HelperTrigger::helperNeeded, cameraRuleAt(0)), HelperDecision::restart(TimeSpan::zero, false));
    // An immediate restart is already pending, and a lost extension must not push it back to its
    // own half second.
    EXPECT_EQ(rule.trigger(HelperTrigger::extensionLost, cameraRuleAt(0)), HelperDecision::joined()); // keeps its delay
    EXPECT_EQ(rule.trigger(HelperTrigger::helperNeeded, cameraRuleAt(0)), HelperDecision::restart(TimeSpan::zero, true));
    rule.attemptStarted();
    EXPECT_EQ(rule.status(), CameraHelperStatus::starting);
    // Once an attempt has started, a trigger joins it and does not start a second one.
    EXPECT_EQ(rule.trigger(HelperTrigger::enabledVersionChanged, cameraRuleAt(1)), HelperDecision::joined());
    rule.attemptEnded(CameraHelperAttempt::attached);
    EXPECT_EQ(rule.status(), CameraHelperStatus::running);
    EXPECT_FALSE(rule.isRestarting());
    EXPECT_EQ(rule.trigger(HelperTrigger::activationCompleted, cameraRuleAt(2)), HelperDecision::restart(TimeSpan::zero, true));
    EXPECT_EQ(rule.status(), CameraHelperStatus::starting); // pending, though an earlier helper attached
    rule.attemptStarted();
    // An answer from a retired helper is not an attach, so the rule goes on restarting.
    rule.attemptEnded(CameraHelperAttempt::retiredHelperAnswered);
    EXPECT_TRUE(rule.isRestarting());
}

TEST(CameraHelperRestartRuleTest, AnAttachToTheSameInstanceNeedsNoReopening) {
    CameraHelperRestartRule rule;
    rule.trigger(HelperTrigger::helperNeeded, cameraRuleAt(0));
    rule.attemptStarted();
    rule.attemptEnded(CameraHelperAttempt::attached);
    // No extension was lost before this first attach, so the hint stays off.
    EXPECT_FALSE(rule.appsMayNeedReopening());
    EXPECT_EQ(std::hash<CameraHelperRestartRule>{}(rule), std::hash<CameraHelperRestartRule>{}(rule));
}

} // namespace
} // namespace ov::camera_extension_rules_test
