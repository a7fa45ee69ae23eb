#include "computer/core/arrangement/MainDisplayHandOff.h"

#include "ArrangementSamples.h"

#include <gtest/gtest.h>

namespace ov::computer::main_display_hand_off_test {
namespace {

using namespace samples;
using Step = MainDisplayHandOff::Step;
using HandOffKind = Step::Kind;

SystemDisplayID handOffDisplay(std::uint32_t n) {
    return SystemDisplayID{n};
}

ArrangedDisplay ourMain(std::uint32_t n, DesktopRect frame) {
    auto d = ours(n, frame);
    d.isMain = true;
    return d;
}
// Clears isActive as well as setting isAsleep, so a sleeping display here is also an inactive one.
ArrangedDisplay asleep(ArrangedDisplay d) {
    d.isActive = false;
    d.isAsleep = true;
    return d;
}
ArrangedDisplay inMirrorSet(ArrangedDisplay d) {
    d.isInMirrorSet = true;
    return d;
}

TEST(MainDisplayHandOff, NothingToHandOff) {
    MainDisplayHandOff handOff;
    const std::vector<ArrangedDisplay> notOurs{mainDisplay(1, rect(0, 0, 1920, 1080)),
                                               ours(20, rect(1920, 0, 1440, 900))};
    EXPECT_EQ(handOff.handOff(notOurs), Step::of(HandOffKind::none));
    // The other displays cannot take the role: 21 is ours as well, and 3 is in a mirror set.
    const std::vector<ArrangedDisplay> onlyOurs{ourMain(20, rect(0, 0, 1440, 900)), ours(21, rect(1440, 0, 1440, 900)),
                                                inMirrorSet(display(3, rect(0, 900, 10, 10)))};
    EXPECT_EQ(handOff.handOff(onlyOurs), Step::of(HandOffKind::none));
    const std::vector<ArrangedDisplay> panelAsleep{ourMain(20, rect(0, 0, 1440, 900)),
                                                   asleep(display(1, rect(1440, 0, 1512, 982)))};
    // A candidate exists but sleeps. That is reported apart from none, so the caller can tell a
    // temporary obstacle from having no candidate.
    EXPECT_EQ(handOff.handOff(panelAsleep), Step::of(HandOffKind::displaysAsleep));
    auto ourAsleep = panelAsleep;
    ourAsleep[0] = asleep(ourAsleep[0]);
    // Display 1 is active again but still marked asleep, and now our main display sleeps too.
    ourAsleep[1].isActive = true;
    EXPECT_EQ(handOff.handOff(ourAsleep), Step::of(HandOffKind::displaysAsleep));
    EXPECT_FALSE(handOff.isHandedOff());
}

TEST(MainDisplayHandOff, PicksTheNearestThenTheSmallerNumber) {
    MainDisplayHandOff handOff;
    // 7 and 5 are equally far from the virtual display's centre; 5 wins whatever the order.
    const std::vector<ArrangedDisplay> displays{
        ourMain(20, rect(0, 0, 1000, 1000)), display(7, rect(1000, 0, 1000, 1000)),
        display(5, rect(-1000, 0, 1000, 1000)), display(2, rect(0, 3000, 1000, 1000))};
    const auto step = handOff.handOff(displays);
    EXPECT_EQ(step.kind, HandOffKind::arrange);
    EXPECT_EQ(step.main, handOffDisplay(5));
    // Display 5 moves from -1000 to 0, and 20 moves by the same 1000.
    EXPECT_EQ(step.origins.at(handOffDisplay(20)), (DesktopPoint{1000, 0}));
    EXPECT_EQ(step.origins.at(handOffDisplay(5)), (DesktopPoint{0, 0}));
}

TEST(MainDisplayHandOff, ArrangeMovesEveryDisplay) {
    MainDisplayHandOff handOff;
    // Display 1 has to move 1440 to the right to reach (0, 0), and the others move with it.
    // Sleeping 2 and mirrored 3 could not take the role, yet they are moved too, so the relative
    // layout stays intact: 2 goes from 1440 to 2880.
    const std::vector<ArrangedDisplay> displays{
        ourMain(20, rect(0, 0, 1440, 900)), display(1, rect(-1440, 0, 1440, 900)),
        asleep(display(2, rect(1440, 0, 10, 10))), inMirrorSet(display(3, rect(0, 900, 10, 10)))};
    EXPECT_EQ(handOff.handOff(displays),
              Step::arrange({{handOffDisplay(20), {1440, 0}}, {handOffDisplay(1), {0, 0}}, {handOffDisplay(2), {2880, 0}}, {handOffDisplay(3), {1440, 900}}}, handOffDisplay(1)));
    EXPECT_TRUE(handOff.isHandedOff());
}

/// The arrangement after the caller applied a hand-off to display 1.
std::vector<ArrangedDisplay> afterHandOff() {
    // These are the origins of the next test's starting list, each 1440 further right: 20 from 0,
    // 1 from -1440 and 4 from 3000.
    return {ours(20, rect(1440, 0, 1440, 900)), mainDisplay(1, rect(0, 0, 1440, 900)),
            display(4, rect(4440, 0, 800, 600))};
}

TEST(MainDisplayHandOff, GivesTheMainRoleBackOnlyToAnUnchangedArrangement) {
    const std::vector<ArrangedDisplay> before{ourMain(20, rect(0, 0, 1440, 900)), display(1, rect(-1440, 0, 1440, 900)),
                                              display(4, rect(3000, 0, 800, 600))};
    MainDisplayHandOff handOff;
    ASSERT_EQ(handOff.handOff(before).kind, HandOffKind::arrange);
    // Confirming the hand-off comes before any giving back; without it even a matching arrangement
    // counts as changed, as the end of this test shows.
    ASSERT_TRUE(handOff.handOffLanded(std::span<const ArrangedDisplay>(afterHandOff())));

    auto mainAsleep = afterHandOff();
    mainAsleep[1] = asleep(mainAsleep[1]);
    EXPECT_EQ(handOff.giveBack(mainAsleep), Step::of(HandOffKind::displaysAsleep));
    EXPECT_TRUE(handOff.isHandedOff()) << "kept for a later call";

    // Giving back uses up the hand-off, so each ending below runs on a fresh copy of the landed
    // state.
    auto copy = handOff;
    // Every origin moves back by 1440, which restores the starting list with 20 as the main
    // display.
    EXPECT_EQ(copy.giveBack(afterHandOff()),
              Step::arrange({{handOffDisplay(20), {0, 0}}, {handOffDisplay(1), {-1440, 0}}, {handOffDisplay(4), {3000, 0}}}, handOffDisplay(20)));
    EXPECT_FALSE(copy.isHandedOff());

    auto moved = afterHandOff();
    // Ten points on a display that is neither the old nor the new main one are enough to count as
    // a change.
    moved[2].frame.origin.y = 10;
    copy = handOff;
    EXPECT_EQ(copy.giveBack(moved), Step::of(HandOffKind::layoutChangedMeanwhile));
    // A changed layout drops the hand-off for good, unlike sleeping displays, which leave it in
    // place.
    EXPECT_FALSE(copy.isHandedOff());

    auto added = afterHandOff();
    added.push_back(display(8, rect(0, 900, 10, 10)));
    copy = handOff;
    EXPECT_EQ(copy.giveBack(added), Step::of(HandOffKind::layoutChangedMeanwhile));

    auto mirroredNow = afterHandOff();
    mirroredNow[0] = inMirrorSet(mirroredNow[0]);
    copy = handOff;
    EXPECT_EQ(copy.giveBack(mirroredNow), Step::of(HandOffKind::layoutChangedMeanwhile));

    MainDisplayHandOff notLanded;
    notLanded.handOff(before);
    EXPECT_EQ(notLanded.giveBack(afterHandOff()), Step::of(HandOffKind::layoutChangedMeanwhile));
    // The refused attempt above already cleared the state, so a second one finds nothing to give
    // back.
    EXPECT_EQ(notLanded.giveBack(afterHandOff()), Step::of(HandOffKind::none));
}

TEST(MainDisplayHandOff, HandOffThatDidNotLandIsDropped) {
    const std::vector<ArrangedDisplay> before{ourMain(20, rect(0, 0, 1440, 900)),
                                              display(1, rect(-1440, 0, 1440, 900))};
    MainDisplayHandOff handOff;
    // Without a hand-off under way there is nothing that could have landed.
    EXPECT_FALSE(handOff.handOffLanded(std::nullopt));
    handOff.handOff(before);
    EXPECT_FALSE(handOff.handOffLanded(std::nullopt));
    EXPECT_FALSE(handOff.isHandedOff());
    // The failed confirmation cleared the state, so the hand-off has to be made again before the
    // next check.
    handOff.handOff(before);
    EXPECT_FALSE(handOff.handOffLanded(std::span<const ArrangedDisplay>(before))) << "target present but not main";
    EXPECT_FALSE(handOff.isHandedOff());
}

// Remembers the installation whose display was main, so that its new display can take the role
// after the old one vanished. The live map tells which installation each display number belongs
// to.
TEST(MainDisplayHandOff, StandInForAVanishedMainDisplayOfOurs) {
    auto identityA = *VirtualDisplayIdentity::make(installationA(), {});
    auto ourMainWithIdentity = ourMain(20, rect(0, 0, 1440, 900));
    // The identity ties display 20 to installation A even when the live map no longer lists that
    // number.
    ourMainWithIdentity.identity = identityA;
    const std::vector<ArrangedDisplay> withMain{ourMainWithIdentity, display(1, rect(1440, 0, 1512, 982))};
    MainDisplayHandOff handOff;

    // Live: nothing is left behind.
    EXPECT_EQ(handOff.standIn(withMain, {{handOffDisplay(20), installationA()}}, false), std::nullopt);
    EXPECT_FALSE(handOff.awaitsHandBack(withMain));
    // Not live, but its identity is a live installation's: remembered.
    EXPECT_EQ(handOff.standIn(withMain, {{handOffDisplay(30), installationA()}, {handOffDisplay(31), installationB()}}, false), std::nullopt);
    // A hand-back is awaited only once display 20 is gone from the list. Passing an empty list, as
    // below, shows whether a record exists at all.
    EXPECT_FALSE(handOff.awaitsHandBack(withMain));
    EXPECT_TRUE(handOff.awaitsHandBack({}));

    // Display 20 vanished; A is live on display 30.
    auto panelMain = display(1, rect(0, 0, 1512, 982));
    panelMain.isMain = true;
    const std::vector<ArrangedDisplay> vanished{panelMain, ours(30, rect(1512, 0, 1440, 900))};
    const MainDisplayHandOff::LiveMap live{{handOffDisplay(30), installationA()}};
    EXPECT_TRUE(handOff.awaitsHandBack(vanished));
    EXPECT_EQ(handOff.standIn(vanished, live, true), std::nullopt);
    EXPECT_EQ(handOff.standIn(vanished, live, false), handOffDisplay(30));
    EXPECT_TRUE(handOff.awaitsHandBack(vanished)) << "the record stays until the stand-in is main";

    auto standInIsMain = vanished;
    standInIsMain[0].isMain = false;
    standInIsMain[1].isMain = true;
    EXPECT_EQ(handOff.standIn(standInIsMain, live, false), std::nullopt);
    EXPECT_FALSE(handOff.awaitsHandBack({}));

    // Nobody owns it live any more: forgotten.
    handOff.standIn(withMain, {{handOffDisplay(30), installationA()}}, false);
    EXPECT_EQ(handOff.standIn(vanished, {{handOffDisplay(30), installationB()}}, false), std::nullopt);
    EXPECT_FALSE(handOff.awaitsHandBack({}));

    handOff.standIn(withMain, {{handOffDisplay(30), installationA()}}, false);
    // Reporting the hand-back clears the record directly, without another look at the displays.
    handOff.handedBack();
    EXPECT_FALSE(handOff.awaitsHandBack({}));
}

// The new main display goes to (0, 0) and the rest move with it, mirrored ones included. There is
// no plan if the target is already main, in a mirror set or absent, or if the current main display
// sleeps.
TEST(MainDisplayHandOff, MakingMain) {
    const std::vector<ArrangedDisplay> displays{mainDisplay(1, rect(0, 0, 1920, 1080)),
                                                display(2, rect(1920, 0, 1440, 900)),
                                                inMirrorSet(display(3, rect(0, 1080, 10, 10)))};
    // Display 2 starts at 1920, so everything moves 1920 to the left: 1 from 0 to -1920, and 3
    // from (0, 1080) to (-1920, 1080).
    EXPECT_EQ(MainDisplayHandOff::makingMain(handOffDisplay(2), displays),
              (OriginPlan{{handOffDisplay(1), {-1920, 0}}, {handOffDisplay(2), {0, 0}}, {handOffDisplay(3), {-1920, 1080}}}));
    EXPECT_EQ(MainDisplayHandOff::makingMain(handOffDisplay(1), displays), std::nullopt);
    EXPECT_EQ(MainDisplayHandOff::makingMain(handOffDisplay(3), displays), std::nullopt);
    EXPECT_EQ(MainDisplayHandOff::makingMain(handOffDisplay(9), displays), std::nullopt);
    auto mainAsleep = displays;
    mainAsleep[0] = asleep(mainAsleep[0]);
    EXPECT_EQ(MainDisplayHandOff::makingMain(handOffDisplay(2), mainAsleep), std::nullopt);
}

} // namespace
} // namespace ov::computer::main_display_hand_off_test
