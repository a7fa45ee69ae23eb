/*
 * Drives the set-up of a virtual display's identity through refusals and vanishings, and checks
 * the step it answers with each time. A set-up object counts failures across calls, so the order
 * and number of calls in a test decide the outcome. It answers with a retry, a switch to the next
 * shift or a final failure, and separately reports whether the shift it has reached should be
 * stored.
 */
#include "computer/core/arrangement/DisplayIdentitySetup.h"

#include "ArrangementSamples.h"

#include <gtest/gtest.h>

namespace ov::computer::display_identity_setup_test {
namespace {

using samples::installationA;

// Steps are compared whole, so a retry with another delay or another connecting step would fail
// the tests.
const auto retry = IdentitySetupStep::retry(TimeSpan::seconds(2), ConnectingStep::waitingForPreviousSession);

VirtualDisplayIdentity identityWith(std::uint32_t shift) {
    return *VirtualDisplayIdentity::make(installationA(), {shift});
}

// Starting at shift 4, the first two refusals ask for a retry and the third moves to 5. Nothing is
// offered for storing, so the stored shift stays 4.
TEST(DisplayIdentitySetup, ThreeRefusalsMoveToTheNextShiftForThisSessionOnly) {
    DisplayIdentitySetup setup(installationA(), {4});
    EXPECT_EQ(setup.identity(), identityWith(4));
    EXPECT_EQ(setup.creationRefused(), retry);
    EXPECT_EQ(setup.creationRefused(), retry);
    EXPECT_EQ(setup.creationRefused(),
              IdentitySetupStep::useIdentity(identityWith(5), IdentityChangeReason::creationRefused));
    EXPECT_TRUE(setup.isShiftedForSession());
    EXPECT_EQ(setup.shiftToStore(), std::nullopt);
    // Refusals start from zero on the new identity.
    EXPECT_EQ(setup.attemptsOnIdentity(), 0);
    EXPECT_EQ(setup.creationRefused(), retry);
}

TEST(DisplayIdentitySetup, NineRefusalsGiveUp) {
    // Only the ninth answer is returned. With three refusals per identity, the third and sixth
    // switch and the ninth finds all three identities used up.
    const auto refuseNine = [](DisplayIdentitySetup& setup) {
        IdentitySetupStep last;
        for (int i = 0; i < 9; ++i) {
            last = setup.creationRefused();
        }
        return last;
    };
    DisplayIdentitySetup plain(installationA(), {});
    EXPECT_EQ(refuseNine(plain), IdentitySetupStep::fail(SessionFailure::virtualDisplayCreationFailed));
    EXPECT_EQ(plain.identitiesTried(), 3);

    DisplayIdentitySetup afterVanishing(installationA(), {});
    // The vanishing uses up the first identity, so six refusals on the other two are enough to
    // end. The failure then names the vanishing, although the last events were refusals.
    afterVanishing.neverAppeared(true);
    for (int i = 0; i < 5; ++i) {
        afterVanishing.creationRefused();
    }
    EXPECT_EQ(afterVanishing.creationRefused(), IdentitySetupStep::fail(SessionFailure::virtualDisplayNeverAppeared));
}

TEST(DisplayIdentitySetup, IdentityThatNeverAppearedWhileAwakeIsStored) {
    DisplayIdentitySetup awake(installationA(), {});
    EXPECT_EQ(awake.neverAppeared(false),
              IdentitySetupStep::useIdentity(identityWith(1), IdentityChangeReason::neverAppeared));
    EXPECT_EQ(awake.shiftToStore(), DisplayIdentityShift{1});

    // The same switch with the flag true moves the identity just as far, but only for this
    // session: there is no shift to store.
    DisplayIdentitySetup asleep(installationA(), {});
    EXPECT_EQ(asleep.neverAppeared(true),
              IdentitySetupStep::useIdentity(identityWith(1), IdentityChangeReason::neverAppeared));
    EXPECT_EQ(asleep.shiftToStore(), std::nullopt);
    EXPECT_TRUE(asleep.isShiftedForSession());

    // After two switches a third vanishing gives up and keeps the identity.
    awake.neverAppeared(false);
    EXPECT_EQ(awake.identity(), identityWith(2));
    EXPECT_EQ(awake.neverAppeared(false), IdentitySetupStep::fail(SessionFailure::virtualDisplayNeverAppeared));
    EXPECT_EQ(awake.identity(), identityWith(2));
    // Once both switches are spent, having nothing to capture also ends the set-up, with a failure
    // of its own.
    EXPECT_EQ(awake.nothingCapturable(), IdentitySetupStep::fail(SessionFailure::noCapturableDisplays));
}

TEST(DisplayIdentitySetup, NeverUsesAShiftThatWouldWrapTheProductNumber) {
    const auto largest = VirtualDisplayIdentity::largestShift;
    // The last usable shift cannot move on: the set-up ends instead of wrapping.
    DisplayIdentitySetup atTheEdge(installationA(), {largest});
    // A first vanishing would normally switch identity; here it fails at once because no higher
    // shift exists.
    EXPECT_EQ(atTheEdge.neverAppeared(false), IdentitySetupStep::fail(SessionFailure::virtualDisplayNeverAppeared));
    for (int i = 0; i < 2; ++i) {
        atTheEdge.creationRefused();
    }
    // The third refusal is where a switch would be due. As none is possible it fails, and the
    // earlier vanishing decides which failure is reported.
    EXPECT_EQ(atTheEdge.creationRefused(), IdentitySetupStep::fail(SessionFailure::virtualDisplayNeverAppeared));

    // A stored shift beyond it starts from no shift, which replaces the stored one.
    DisplayIdentitySetup corrupted(installationA(), {0xFFFFFFFFu});
    EXPECT_EQ(corrupted.identity(), identityWith(0));
    EXPECT_EQ(corrupted.identity().productID(), VirtualDisplayIdentity::baseProductID);
    EXPECT_EQ(corrupted.shiftToStore(), DisplayIdentityShift{0});
}

TEST(IdentityChangeReason, Tokens) {
    EXPECT_EQ(toToken(IdentityChangeReason::neverAppeared), "neverAppeared");
    EXPECT_EQ(fromToken<IdentityChangeReason>("creationRefused"), IdentityChangeReason::creationRefused);
}

} // namespace
} // namespace ov::computer::display_identity_setup_test
