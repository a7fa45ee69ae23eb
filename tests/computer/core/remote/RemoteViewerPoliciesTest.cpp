/*
 * Exercises the rules a remote viewer's session follows: stepping between screens, following the
 * pointer, visiting the secure screen and returning, reporting switch changes, and choosing a bit
 * rate with or without sound. Stepping and following depend on their arguments alone. The other
 * policies remember earlier calls, so within those tests the order of calls is part of what is
 * checked. In the rate tests the link facts are made by one helper and then worsened field by
 * field.
 */
#include "computer/core/remote/RemoteViewerPolicies.h"

#include <gtest/gtest.h>

namespace ov::remote_viewer_policies_test {
namespace {

// Position and width can be varied to test ordering and edges; a width of 0 gives an empty frame
// that contains no point.
RemoteScreen screenAt(std::uint32_t id, std::int64_t x, std::int64_t y = 0, std::int64_t width = 1920) {
    RemoteScreen screen;
    screen.id = id;
    screen.frame = DesktopRect{{x, y}, {width, 1080}};
    return screen;
}

std::vector<std::uint32_t> viewerIDs(const std::vector<RemoteScreen>& screens) {
    std::vector<std::uint32_t> result;
    for (const auto& s : screens) {
        result.push_back(s.id);
    }
    return result;
}

TEST(ScreenStepPolicyTest, OrdersAndWrapsInBothDirections) {
    const std::vector<RemoteScreen> screens{screenAt(5, 0), screenAt(7, -1920), screenAt(3, 0)};
    // Screens 5 and 3 share the same frame, so the lower identifier goes first between them, after
    // screen 7 on the left.
    EXPECT_EQ(viewerIDs(ScreenStepPolicy::ordered(screens)), (std::vector<std::uint32_t>{7, 3, 5}));
    EXPECT_EQ(ScreenStepPolicy::screen(5, 1, screens), 7u);  // from the last to the first
    EXPECT_EQ(ScreenStepPolicy::screen(7, -1, screens), 5u); // from the first to the last
    EXPECT_EQ(ScreenStepPolicy::screen(7, 5, screens), 5u);  // 5 among 3 moves 2
    // 2^63 leaves 2 when divided by 3, so going back that far is one step forward, from 7 to 3.
    // The extreme value matters because its negation does not fit in 64 bits.
    EXPECT_EQ(ScreenStepPolicy::screen(7, INT64_MIN, screens), 3u);
    // A current screen that is not in the list gives no place to step from, hence no answer.
    EXPECT_EQ(ScreenStepPolicy::screen(9, 1, screens), std::nullopt);
}

TEST(ScreenFollowPolicyTest, FollowsThePointerOnlyWhenAskedTo) {
    const std::vector<RemoteScreen> screens{screenAt(1, 0), screenAt(2, 1920), screenAt(3, 4000, 0, 0)};
    // Frames include their near edge and exclude their far one, so x 1919 still lies on screen 1.
    // That screen is already shown and there is nothing to switch to.
    EXPECT_EQ(ScreenFollowPolicy::screen(1, {1919, 10}, true, true, screens), std::nullopt);
    EXPECT_EQ(ScreenFollowPolicy::screen(1, {1920, 10}, true, true, screens), 2u); // the far edge is outside
    // Both flags have to be true; this line and the next clear one each, with the pointer plainly
    // on another screen.
    EXPECT_EQ(ScreenFollowPolicy::screen(1, {1920, 10}, false, true, screens), std::nullopt);
    EXPECT_EQ(ScreenFollowPolicy::screen(1, {1920, 10}, true, false, screens), std::nullopt);
    EXPECT_EQ(ScreenFollowPolicy::screen(1, {4000, 10}, true, true, screens), std::nullopt); // an empty frame
    // A pointer outside every frame leaves the shown screen alone.
    EXPECT_EQ(ScreenFollowPolicy::screen(1, {-5, 10}, true, true, screens), std::nullopt);
}

TEST(SecureScreenViewPolicyTest, GoesToTheSecureScreenAndBack) {
    using E = SecureScreenViewEvent;
    SecureScreenViewPolicy policy;
    EXPECT_EQ(policy.apply(E::ended({1})), std::nullopt); // nothing is up
    // Screen 2 is shown and the secure screen appears on 1: the answer is where to go, and 2 is
    // remembered for the way back.
    EXPECT_EQ(policy.apply(E::began(2, 1)), 1u);
    EXPECT_EQ(policy.returnTo(), 2u);
    // The list names the screens present at the end; the return happens because 2 is among them.
    // Afterwards the policy equals a new one.
    EXPECT_EQ(policy.apply(E::ended({1, 2})), 2u);
    EXPECT_EQ(policy, SecureScreenViewPolicy());

    policy.apply(E::began(2, 1));
    EXPECT_EQ(policy.apply(E::ended({1})), std::nullopt); // the screen to return to is gone

    policy.apply(E::began(2, 1));
    // A choice by the viewer cancels the planned return, even though the secure screen is still
    // up.
    EXPECT_EQ(policy.apply(E::chosen(3)), std::nullopt);
    EXPECT_EQ(policy.apply(E::ended({1, 2, 3})), std::nullopt); // the choice stands

    policy.apply(E::began(2, 1));
    // The secure screen is already being shown on 1, so the same home again asks for no move.
    EXPECT_EQ(policy.apply(E::homeChanged(1)), std::nullopt);
    EXPECT_EQ(policy.apply(E::homeChanged(2)), 2u); // back home: nothing to return to
    EXPECT_EQ(policy.returnTo(), std::nullopt);
    // The view was on 2 when the secure screen moved to 3, so 2 becomes the screen to return to
    // once more.
    EXPECT_EQ(policy.apply(E::homeChanged(3)), 3u);
    EXPECT_EQ(policy.returnTo(), 2u);
    // The shown screen is itself the secure one, so no move is needed.
    EXPECT_EQ(policy.apply(E::began(3, 3)), std::nullopt);

    SecureScreenViewPolicy idle;
    EXPECT_EQ(idle.apply(E::homeChanged(3)), std::nullopt);
    EXPECT_EQ(idle.apply(E::chosen(3)), std::nullopt);
    EXPECT_EQ(idle, SecureScreenViewPolicy());
}

TEST(ViewerSwitchFollowingTest, ReportsOnlyChangedSwitches) {
    ViewerSwitchFollowing following;
    // The first call reports a switch that is off, while a missing microphone state adds no entry.
    EXPECT_EQ(following.follow(DisplaySoundAvailability::turnedOff, std::nullopt),
              (std::map<ConsentFeature, bool>{{ConsentFeature::sound, false}}));
    EXPECT_TRUE(following.follow(DisplaySoundAvailability::turnedOff, std::nullopt).empty());
    // Lacking an output or being denied access is reported as switched on: the value says how the
    // switch stands, not whether sound can flow.
    EXPECT_EQ(following.follow(DisplaySoundAvailability::noOutput, DisplayMicrophoneAvailability::denied),
              (std::map<ConsentFeature, bool>{{ConsentFeature::sound, true}, {ConsentFeature::microphone, true}}));
}

// These facts count as calm. The 2 Mbit/s delivery rate is the base for the lowered rates and
// resent shares worked out in the tests.
RemoteLinkFacts calmPath(std::optional<BitRate> ceiling = std::nullopt) {
    RemoteLinkFacts facts;
    facts.path = RemotePathKind::internetIPv4;
    facts.rateCeiling = ceiling;
    facts.deliveryRate = BitRate(2'000'000);
    return facts;
}

TEST(RemoteRatePolicyTest, DropsSoundWhenThePathShareCannotCarryBoth) {
    RemoteRatePolicy policy;
    const auto decision = policy.step(calmPath(BitRate(1'000'000)), BitRate(10'000'000), BitRate(256'000));
    EXPECT_FALSE(decision.carriesSound); // 800 kbit/s < 856 kbit/s
    // Four fifths of the 1 Mbit/s ceiling. The 856 kbit/s needed for both is the 600 kbit/s floor
    // plus 256 kbit/s of sound.
    EXPECT_EQ(decision.rate, BitRate(800'000));

    // On a roomier path sound comes back once a trial step reaches floor plus sound: the third
    // calm step raises 800 kbit/s by an eighth.
    const auto roomy = policy.step(calmPath(BitRate(5'000'000)), BitRate(10'000'000), BitRate(256'000));
    EXPECT_FALSE(roomy.carriesSound);
    // The same policy object must be used throughout, since the calm step under the low ceiling
    // counts as the first of three. 800,000 plus an eighth is 900,000, which exceeds 856,000.
    const auto back = policy.step(calmPath(BitRate(5'000'000)), BitRate(10'000'000), BitRate(256'000));
    EXPECT_TRUE(back.carriesSound);
    EXPECT_EQ(back.rate, BitRate(900'000));
}

TEST(RemoteRatePolicyTest, StepsDownWhenStrugglingAndUpAfterThreeCalmSteps) {
    RemoteRatePolicy policy;
    auto struggling = calmPath();
    struggling.backlogAge = TimeSpan::milliseconds(151L);
    // One millisecond over the backlog limit is enough to step down; 1,500,000 is three quarters
    // of the delivered 2,000,000.
    EXPECT_EQ(policy.step(struggling, BitRate(10'000'000), BitRate(0)).rate, BitRate(1'500'000));
    EXPECT_EQ(policy.step(calmPath(), BitRate(10'000'000), BitRate(0)).rate, BitRate(1'500'000));
    EXPECT_EQ(policy.step(calmPath(), BitRate(10'000'000), BitRate(0)).rate, BitRate(1'500'000));
    // Two calm steps hold the rate and the third raises it by an eighth: 1,500,000 + 187,500.
    EXPECT_EQ(policy.step(calmPath(), BitRate(10'000'000), BitRate(0)).rate, BitRate(1'687'500));
    // Never below the floor.
    for (int step = 0; step < 20; ++step) {
        policy.step(struggling, BitRate(10'000'000), BitRate(0));
    }
    EXPECT_EQ(policy.stepper().rate, BitRate(600'000));

    // At the floor, a struggling path drops a sound stream larger than the floor.
    const auto decision = policy.step(struggling, BitRate(10'000'000), BitRate(700'000));
    EXPECT_FALSE(decision.carriesSound);
}

TEST(PathRateStepperTest, StrugglingThresholdsAreExclusive) {
    auto facts = calmPath();
    // Exactly 150 ms does not count as struggling, and neither does a resent share of exactly 0.05
    // below. The facts change cumulatively from here on.
    facts.backlogAge = TimeSpan::milliseconds(150L);
    EXPECT_FALSE(PathRateStepper::isStruggling(facts, BitRate(600'000)));
    facts.retransmittedShare = 0.05;
    EXPECT_FALSE(PathRateStepper::isStruggling(facts, BitRate(600'000)));
    facts.retransmittedShare = 0.06;
    // A share of 0.06 of 2,000,000 is 120,000 bit/s resent, above 5 % of the floor, which is
    // 30,000. Share and amount must both be exceeded.
    EXPECT_TRUE(PathRateStepper::isStruggling(facts, BitRate(600'000)));
    facts.deliveryRate = BitRate(100'000); // 6 kbit/s resent is below 5 % of the floor
    EXPECT_FALSE(PathRateStepper::isStruggling(facts, BitRate(600'000)));

    auto stepper = PathRateStepper::starting(BitRate(1'000'000));
    // The floor is the second argument and the upper limit the third; here the limit of 100,000
    // lies below the floor.
    EXPECT_EQ(stepper.step(calmPath(), BitRate(600'000), BitRate(100'000)), BitRate(600'000)); // the floor wins
}

} // namespace
} // namespace ov::remote_viewer_policies_test
