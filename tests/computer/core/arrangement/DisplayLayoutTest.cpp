/*
 * Checks how a list of displays is read and turned into mirror sets and origin plans. Each test
 * builds a layout from sample displays and asks it questions; the planning tests also pass records
 * of which peer's display is shown where, and the sets held so far. Planning first joins displays
 * into groups, then picks a master, then decides who may follow, and the tests take these stages
 * in turn. The origin tests work on coordinates alone, where the display at (0, 0) is the main
 * one. Expected sets are written as a master followed by its followers.
 */
#include "computer/core/arrangement/DisplayLayout.h"

#include "ArrangementSamples.h"

#include <gtest/gtest.h>

namespace ov::computer::display_layout_test {
namespace {

using namespace samples;

SystemDisplayID id(std::uint32_t n) {
    return SystemDisplayID{n};
}
// All bytes but the last are zero, so two screens differ exactly when their last bytes do. The
// tests use the display number as that byte to keep the pairs readable.
Uuid screenUuid(std::uint8_t last) {
    Uuid::Bytes bytes{};
    bytes[15] = last;
    return Uuid(bytes);
}

ArrangedDisplay builtIn(std::uint32_t n, DesktopRect frame) {
    auto d = display(n, frame);
    d.isBuiltIn = true;
    return d;
}
ArrangedDisplay withUuid(ArrangedDisplay d, std::uint8_t last) {
    d.uuid = screenUuid(last);
    return d;
}
// Marks the follower only. The master's own record is left as it is, so a test can name a master
// that is not in the layout.
ArrangedDisplay mirroring(ArrangedDisplay d, std::uint32_t master) {
    d.mirrors = id(master);
    d.isInMirrorSet = true;
    return d;
}
ArrangedDisplay offline(ArrangedDisplay d) {
    d.isOnline = false;
    return d;
}

TEST(DisplayLayout, ChosenAndMirroringScreens) {
    const DisplayLayout layout{{mainDisplay(9, rect(0, 0, 1920, 1080)),
                                withUuid(builtIn(4, rect(1920, 0, 1512, 982)), 4),
                                withUuid(ours(20, rect(-1440, 0, 1440, 900)), 20),
                                withUuid(offline(display(30, rect(0, -900, 1440, 900))), 30)}};
    // Displays 9 and 4 count as physical; 20 is ours and 30 is offline.
    EXPECT_EQ(layout.physicalScreens().size(), 2u);
    // An explicit choice resolves only through a screen's UUID. Automatic and a peer's display
    // name no physical screen, so both give nothing.
    EXPECT_FALSE(layout.chosenScreen(MirrorMember::automatic()));
    EXPECT_FALSE(layout.chosenScreen(MirrorMember::display(installationA())));
    EXPECT_EQ(layout.chosenScreen(MirrorMember::screen(screenUuid(4)))->display, id(4));
    EXPECT_FALSE(layout.chosenScreen(MirrorMember::screen(screenUuid(20)))) << "ours";
    EXPECT_FALSE(layout.chosenScreen(MirrorMember::screen(screenUuid(30)))) << "offline";

    // A built-in screen that is not main wins over an external main screen.
    EXPECT_EQ(layout.mirroringScreen(MirrorMember::automatic())->display, id(4));
    // An unknown UUID falls back to the automatic choice here, whereas chosenScreen gives nothing
    // for a screen it cannot use.
    EXPECT_EQ(layout.mirroringScreen(MirrorMember::screen(screenUuid(99)))->display, id(4));
    const DisplayLayout externals{{display(3, rect(0, 0, 10, 10)), mainDisplay(2, rect(10, 0, 10, 10))}};
    EXPECT_EQ(externals.mirroringScreen(MirrorMember::automatic())->display, id(2));
    // With neither a built-in nor a main screen the smaller number does not decide: 3 is listed
    // first and wins over 2. The fold in the OwnScreens tests does go by number.
    const DisplayLayout plain{{display(3, rect(0, 0, 10, 10)), display(2, rect(10, 0, 10, 10))}};
    EXPECT_EQ(plain.mirroringScreen(MirrorMember::automatic())->display, id(3));
    const DisplayLayout onlyOurs{{ours(20, rect(0, 0, 10, 10))}};
    EXPECT_FALSE(onlyOurs.mirroringScreen(MirrorMember::automatic()));
}

TEST(DisplayLayout, MirrorSetsTheSystemReports) {
    const DisplayLayout layout{{mirroring(display(12, rect(0, 0, 10, 10)), 7), display(7, rect(0, 0, 10, 10)),
                                mirroring(display(3, rect(0, 0, 10, 10)), 7),
                                offline(mirroring(display(4, rect(0, 0, 10, 10)), 7)),
                                mirroring(display(5, rect(0, 0, 10, 10)), 2),
                                // mirrors a follower: a set of its own
                                mirroring(display(6, rect(0, 0, 10, 10)), 12)}};
    // Sets come out ordered by master number, not by where they were found. Master 2 is not in the
    // layout and still gets its set, while offline follower 4 is left out of the set of 7.
    EXPECT_EQ(layout.mirrorSets(),
              (std::vector<MirrorSet>{{id(2), {id(5)}}, {id(7), {id(3), id(12)}}, {id(12), {id(6)}}}));
    EXPECT_TRUE(DisplayLayout{{display(1, rect(0, 0, 1, 1))}}.mirrorSets().empty());

    const MirrorSet set{id(7), {id(3)}};
    EXPECT_EQ(set.members(), (DisplayIDSet{id(7), id(3)}));
    // An empty set shares nothing, and the master counts as a member as much as the followers do.
    EXPECT_FALSE(set.shares({}));
    EXPECT_TRUE(set.shares({id(7)}));
    EXPECT_FALSE(set.shares({id(8)}));

    // Equal sets built in another order hash alike.
    DisplayIDSet forwards;
    DisplayIDSet backwards;
    for (std::uint32_t n = 1; n <= 40; ++n) {
        forwards.insert(id(n));
        // Inserts 40 down to 1 while the other set gets 1 up to 40. Sets that compare equal must
        // hash equally, or lookups in a hashed container would miss them.
        backwards.insert(id(41 - n));
    }
    EXPECT_EQ(std::hash<MirrorSet>{}(MirrorSet{id(7), forwards}), std::hash<MirrorSet>{}(MirrorSet{id(7), backwards}));
    EXPECT_NE(std::hash<MirrorSet>{}(MirrorSet{id(7), forwards}), std::hash<MirrorSet>{}(MirrorSet{id(8), forwards}));
}

// Tells displays that are really asleep from those that are inactive because they follow another
// one. Each case is a layout of one display, so the answer rests on that display's flags alone.
TEST(DisplayLayout, DisplayAsleep) {
    struct Case {
        const char* what;
        ArrangedDisplay d;
        bool counts;
    };
    auto inactiveInSet = mirroring(display(1, rect(0, 0, 1, 1)), 5);
    inactiveInSet.isActive = false;
    // Copied after isActive was cleared, so this display is inactive too. It keeps isInMirrorSet
    // on; dropping the master it mirrors is what makes it count.
    auto asleepAlone = inactiveInSet;
    asleepAlone.isAsleep = true;
    asleepAlone.mirrors.reset();
    auto activeAsleepMirroring = mirroring(display(1, rect(0, 0, 1, 1)), 5);
    activeAsleepMirroring.isAsleep = true;
    auto inactive = display(1, rect(0, 0, 1, 1));
    inactive.isActive = false;
    const Case cases[] = {
        {"inactive in a mirror set, awake", inactiveInSet, false},
        {"asleep, mirroring nothing", asleepAlone, true},
        {"active, asleep, mirroring", activeAsleepMirroring, false},
        {"inactive outside a set", inactive, true},
        {"offline", offline(inactive), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DisplayLayout{{c.d}}.hasDisplayAsleep(), c.counts) << c.what;
    }
}

// By default a record has no preferred master and is running, which is the state in which a
// display may both lead and follow. Tests name only what departs from that.
MirroredDisplay mirrored(const InstallationID& peer, std::uint32_t n, MirrorMember shownOn,
                         MirrorMember optimizedFor = MirrorMember::automatic(),
                         DisplayCapture capture = DisplayCapture::running) {
    return {peer, id(n), shownOn, optimizedFor, capture};
}

// Both displays resolve to panel 1, which puts 1, 20 and 21 in one group; the two plans differ
// only in who becomes master.
TEST(MirrorPlanning, AutomaticDisplaysJoinTheBuiltInPanel) {
    const DisplayLayout layout{
        {builtIn(1, rect(0, 0, 1512, 982)), ours(20, rect(1512, 0, 1440, 900)), ours(21, rect(2952, 0, 1440, 900))}};
    const std::vector<MirroredDisplay> displays{mirrored(installationB(), 21, MirrorMember::automatic()),
                                                mirrored(installationA(), 20, MirrorMember::automatic())};
    // No held set and no preference: the display whose peer sorts first (B) leads, even beside a panel.
    EXPECT_EQ(layout.plannedMirrorSets(displays, {}), (std::vector<MirrorSet>{{id(21), {id(1), id(20)}}}));
    // A preference for the panel makes it the master.
    auto preferPanel = displays;
    // This is A's record, second in peer order. B's preference is automatic and names nobody, so
    // A's is the one that decides.
    preferPanel[1].optimizedFor = MirrorMember::screen(screenUuid(1));
    // The preference names the panel by UUID, so this layout repeats the first one with a UUID on
    // the panel.
    const DisplayLayout withUuids{{withUuid(builtIn(1, rect(0, 0, 1512, 982)), 1), ours(20, rect(1512, 0, 1440, 900)),
                                   ours(21, rect(2952, 0, 1440, 900))}};
    EXPECT_EQ(withUuids.plannedMirrorSets(preferPanel, {}), (std::vector<MirrorSet>{{id(1), {id(20), id(21)}}}));
}

TEST(MirrorPlanning, ChainsAndMergesFormOneGroup) {
    const DisplayLayout layout{{withUuid(display(1, rect(0, 0, 1920, 1080)), 1),
                                withUuid(display(2, rect(0, 0, 10, 10)), 2), ours(20, rect(0, 0, 10, 10)),
                                ours(21, rect(0, 0, 10, 10)), ours(22, rect(0, 0, 10, 10))}};
    // B shown on screen 1, A shown on B's display: one group {1, 20, 21}.
    const std::vector<MirroredDisplay> chain{mirrored(installationA(), 20, MirrorMember::display(installationB())),
                                             mirrored(installationB(), 21, MirrorMember::screen(screenUuid(1)))};
    // Without a preference or a held set the display whose peer sorts first (B) leads.
    EXPECT_EQ(layout.plannedMirrorSets(chain, {}), (std::vector<MirrorSet>{{id(21), {id(1), id(20)}}}));

    // A on screen 1 and C on screen 2 make two groups; B shown on A joins A's group only.
    const std::vector<MirroredDisplay> two{mirrored(installationA(), 20, MirrorMember::screen(screenUuid(1))),
                                           mirrored(installationC(), 22, MirrorMember::screen(screenUuid(2)))};
    // The groups share no member, so each has its own master: 20 leads screen 1 and 22 leads
    // screen 2.
    EXPECT_EQ(layout.plannedMirrorSets(two, {}), (std::vector<MirrorSet>{{id(20), {id(1)}}, {id(22), {id(2)}}}));
    // C's pair touches both earlier groups ({21, 2} and {20, 22}) and merges them.
    const std::vector<MirroredDisplay> bridged{mirrored(installationA(), 20, MirrorMember::display(installationC())),
                                               mirrored(installationB(), 21, MirrorMember::screen(screenUuid(2))),
                                               mirrored(installationC(), 22, MirrorMember::display(installationB()))};
    // Display 1 stays out because no record leads to it. Peer order is applied to the merged
    // group, so 21 leads all of it.
    EXPECT_EQ(layout.plannedMirrorSets(bridged, {}), (std::vector<MirrorSet>{{id(21), {id(2), id(20), id(22)}}}));
}

// A group needs at least two displays. One shown on itself, one shown on a peer without a record
// and an automatic one without a physical screen all stay alone. In the first two cases panel 1 is
// present but is not used as a substitute.
TEST(MirrorPlanning, NoPartnerMeansNoGroup) {
    const DisplayLayout layout{{builtIn(1, rect(0, 0, 10, 10)), ours(20, rect(0, 0, 10, 10))}};
    EXPECT_TRUE(
        layout.plannedMirrorSets(std::vector{mirrored(installationA(), 20, MirrorMember::display(installationA()))}, {})
            .empty());
    EXPECT_TRUE(
        layout.plannedMirrorSets(std::vector{mirrored(installationA(), 20, MirrorMember::display(installationC()))}, {})
            .empty());
    const DisplayLayout noScreens{{ours(20, rect(0, 0, 10, 10))}};
    EXPECT_TRUE(
        noScreens.plannedMirrorSets(std::vector{mirrored(installationA(), 20, MirrorMember::automatic())}, {}).empty());
}

TEST(MirrorPlanning, HeldSetsKeepOrHandOverTheirMaster) {
    const DisplayLayout layout{
        {builtIn(3, rect(0, 0, 10, 10)), withUuid(display(5, rect(0, 0, 10, 10)), 5), ours(20, rect(0, 0, 10, 10))}};
    // Automatic resolves to built-in screen 3, so the group is {3, 20} in every plan below and
    // external screen 5 stays out.
    const std::vector<MirroredDisplay> one{mirrored(installationA(), 20, MirrorMember::automatic())};
    // The held master still in the group stays master.
    EXPECT_EQ(layout.plannedMirrorSets(one, std::vector<MirrorSet>{{id(3), {id(20)}}}),
              (std::vector<MirrorSet>{{id(3), {id(20)}}}));
    // The held master left the group: its smallest physical screen takes over.
    EXPECT_EQ(layout.plannedMirrorSets(one, std::vector<MirrorSet>{{id(9), {id(20)}}}),
              (std::vector<MirrorSet>{{id(3), {id(20)}}}));
    // optimizedFor resolving outside the group is passed over; automatic never resolves.
    auto elsewhere = one;
    elsewhere[0].optimizedFor = MirrorMember::screen(screenUuid(5));
    // Screen 5 exists but is not in the group, so the preference has no effect and the choice
    // falls to the only peer's display, 20.
    EXPECT_EQ(layout.plannedMirrorSets(elsewhere, {}), (std::vector<MirrorSet>{{id(20), {id(3)}}}));
}

TEST(MirrorPlanning, CaptureStateDecidesWhoFollows) {
    const DisplayLayout layout{
        {builtIn(1, rect(0, 0, 10, 10)), ours(20, rect(0, 0, 10, 10)), ours(21, rect(0, 0, 10, 10))}};
    // A's preference names a screen that is not in the layout and is passed over, which leaves B's
    // preference for A's display to decide. Display 20 therefore leads in each plan, and only the
    // followers change.
    const auto planWith = [&](DisplayCapture a, DisplayCapture b, std::vector<MirrorSet> held) {
        const std::vector<MirroredDisplay> displays{
            mirrored(installationA(), 20, MirrorMember::automatic(), MirrorMember::screen(screenUuid(77)), a),
            mirrored(installationB(), 21, MirrorMember::automatic(), MirrorMember::display(installationA()), b)};
        return layout.plannedMirrorSets(displays, held);
    };
    using C = DisplayCapture;
    // B prefers A's display as master; a requested display still leads but never follows.
    EXPECT_EQ(planWith(C::requested, C::running, {}), (std::vector<MirrorSet>{{id(20), {id(1), id(21)}}}));
    // B's display is requested but not yet running, so it is dropped from the followers; panel 1
    // needs no capture and stays.
    EXPECT_EQ(planWith(C::running, C::requested, {}), (std::vector<MirrorSet>{{id(20), {id(1)}}}));
    // An idle display follows only while it is in the held set.
    EXPECT_EQ(planWith(C::running, C::idle, {}), (std::vector<MirrorSet>{{id(20), {id(1)}}}));
    // Held as a follower of 20, the idle display keeps its place, so a pause in capture does not
    // break up the set.
    EXPECT_EQ(planWith(C::running, C::idle, {{id(20), {id(21)}}}), (std::vector<MirrorSet>{{id(20), {id(1), id(21)}}}));
    // Nobody left to follow: no set.
    const DisplayLayout pair{{ours(20, rect(0, 0, 10, 10)), ours(21, rect(0, 0, 10, 10))}};
    const std::vector<MirroredDisplay> requestedOnly{
        mirrored(installationA(), 20, MirrorMember::display(installationB()), MirrorMember::automatic(), C::idle),
        mirrored(installationB(), 21, MirrorMember::automatic(), MirrorMember::automatic(), C::requested)};
    EXPECT_TRUE(pair.plannedMirrorSets(requestedOnly, {}).empty());
}

// Displays 20 and 21 both belong to A, and a reference to A means the first record, 20. B's
// preference therefore makes 20 the master; without it B's own 22 would lead. Display 21 is still
// in the group because it joins panel 1 itself.
TEST(MirrorPlanning, RecordsOfOnePeerResolveToTheFirst) {
    const DisplayLayout layout{{builtIn(1, rect(0, 0, 10, 10)), ours(20, rect(0, 0, 10, 10)),
                                ours(21, rect(0, 0, 10, 10)), ours(22, rect(0, 0, 10, 10))}};
    const std::vector<MirroredDisplay> displays{
        mirrored(installationA(), 20, MirrorMember::automatic()),
        mirrored(installationA(), 21, MirrorMember::automatic()),
        mirrored(installationB(), 22, MirrorMember::display(installationA()), MirrorMember::display(installationA()))};
    EXPECT_EQ(layout.plannedMirrorSets(displays, {}), (std::vector<MirrorSet>{{id(20), {id(1), id(21), id(22)}}}));
}

// A set puts physical screens behind one of our displays; a fold goes the other way and puts our
// displays behind a physical screen.
TEST(OwnScreens, MembersSetsAndFolds) {
    const DisplayLayout panelOnly{{builtIn(4, rect(0, 0, 10, 10)), ours(20, rect(0, 0, 10, 10))}};
    const std::vector<MirroredDisplay> idle{
        mirrored(installationA(), 20, MirrorMember::automatic(), MirrorMember::automatic(), DisplayCapture::idle)};
    // An idle display that nothing holds does not take part, which leaves screen 4 alone with
    // nothing to fold.
    EXPECT_FALSE(panelOnly.ownScreenFold(idle, {}));
    // Named as the master, display 20 gets its set although it is idle.
    EXPECT_EQ(panelOnly.ownScreenSet(id(20), idle, {}), (MirrorSet{id(20), {id(4)}}));
    // An idle display counts while a held set holds it, as master or follower.
    EXPECT_EQ(panelOnly.ownScreenFold(idle, std::vector<MirrorSet>{{id(20), {id(99)}}}), (MirrorSet{id(4), {id(20)}}));
    auto requested = idle;
    requested[0].capture = DisplayCapture::requested;
    // Being held helps an idle display only; a requested one stays out even though it is the held
    // master.
    EXPECT_FALSE(panelOnly.ownScreenFold(requested, std::vector<MirrorSet>{{id(20), {id(99)}}}));
    // Running but offline or missing: not a member.
    const DisplayLayout offlineOurs{{builtIn(4, rect(0, 0, 10, 10)), offline(ours(20, rect(0, 0, 10, 10)))}};
    const std::vector<MirroredDisplay> running{mirrored(installationA(), 20, MirrorMember::automatic())};
    // The record says running, but the layout has the last word on whether the display is there.
    EXPECT_FALSE(offlineOurs.ownScreenFold(running, {}));
    EXPECT_FALSE(DisplayLayout{{builtIn(4, rect(0, 0, 10, 10))}}.ownScreenFold(running, {}));

    // Physical screens alone can be folded as long as there are two. The result is dereferenced
    // directly, so each list passed in needs at least that many.
    const auto leader = [](std::vector<ArrangedDisplay> displays) {
        return DisplayLayout{std::move(displays)}.ownScreenFold({}, {})->master;
    };
    // Built-in comes before main, main before the rest, and among the rest the smaller number
    // leads whatever the list order.
    EXPECT_EQ(leader({mainDisplay(9, rect(0, 0, 1, 1)), builtIn(4, rect(0, 0, 1, 1))}), id(4));
    EXPECT_EQ(leader({mainDisplay(9, rect(0, 0, 1, 1)), display(12, rect(0, 0, 1, 1))}), id(9));
    EXPECT_EQ(leader({display(12, rect(0, 0, 1, 1)), display(5, rect(0, 0, 1, 1))}), id(5));
}

// Picks the record whose display can lend its place. The second argument lists displays that may
// not be picked, and idle displays are passed over.
TEST(OwnScreens, Lender) {
    const DisplayLayout layout{
        {ours(6, rect(0, 0, 1, 1)), mainDisplay(11, rect(0, 0, 1, 1)), builtIn(1, rect(0, 0, 1, 1))}};
    auto eleven = mirrored(installationA(), 11, MirrorMember::automatic());
    eleven.capture = DisplayCapture::requested;
    const auto six = mirrored(installationB(), 6, MirrorMember::automatic());
    // Display 11 is main and wins, although 6 comes first in the list, in the layout and by
    // number. Being only requested does not rule it out.
    EXPECT_EQ(layout.lender(std::vector{six, eleven}, {}), eleven);
    EXPECT_EQ(layout.lender(std::vector{six, eleven}, {id(11)}), six);
    auto idleEleven = eleven;
    idleEleven.capture = DisplayCapture::idle;
    EXPECT_EQ(layout.lender(std::vector{idleEleven, six}, {}), six);
    EXPECT_EQ(layout.lender(std::vector{idleEleven}, {}), std::nullopt);
    // Display 40 has a running record but is not in the layout, so there is nothing to lend.
    EXPECT_EQ(layout.lender(std::vector{mirrored(installationC(), 40, MirrorMember::automatic())}, {}), std::nullopt);
}

// A plan names only displays that have a place of their own: follower 3 and inactive 4 are left
// out, while 5 is asleep but active and stays.
TEST(OriginPlans, CurrentAndMakingMain) {
    auto follower = mirroring(display(3, rect(1920, 0, 1920, 1080)), 2);
    auto inactive = display(4, rect(0, 1080, 100, 100));
    inactive.isActive = false;
    auto asleep = display(5, rect(-100, 0, 100, 100));
    asleep.isAsleep = true;
    const DisplayLayout layout{
        {mainDisplay(1, rect(0, 0, 1920, 1080)), display(2, rect(1920, 0, 1920, 1080)), follower, inactive, asleep}};
    const OriginPlan current{{id(1), {0, 0}}, {id(2), {1920, 0}}, {id(5), {-100, 0}}};
    EXPECT_EQ(layout.origins(), current);
    EXPECT_EQ(layout.origins(id(1)), current);
    // Making 2 main moves every origin by the negative of its own, (-1920, 0), so display 5 goes
    // from -100 to -2020.
    EXPECT_EQ(layout.origins(id(2)), (OriginPlan{{id(1), {-1920, 0}}, {id(2), {0, 0}}, {id(5), {-2020, 0}}}));
    EXPECT_EQ(layout.origins(id(3)), (OriginPlan{{id(1), {-1920, 0}}, {id(2), {0, 0}}, {id(5), {-2020, 0}}}))
        << "a follower's own origin is used though it is not named";
    // An unknown display gives an empty plan and not the current one, so a caller can tell that
    // nothing can be arranged.
    EXPECT_TRUE(layout.origins(id(77)).empty());
}

TEST(OriginPlans, RestoringAroundASet) {
    const DisplayLayout layout{{mainDisplay(1, rect(0, 0, 1920, 1080)), display(20, rect(1920, 0, 1440, 900))}};
    const OriginPlan plan{{id(1), {500, 0}}, {id(20), {-1440, 0}}};
    // Main display 1 follows 20 in this set, so 20 has to take the main position. The whole plan
    // moves by 1440: 20 goes from -1440 to 0, and 1 from 500 to 1940.
    EXPECT_EQ(layout.origins(plan, MirrorSet{id(20), {id(1)}}), (OriginPlan{{id(1), {1940, 0}}, {id(20), {0, 0}}}));
    EXPECT_EQ(layout.origins(plan, MirrorSet{id(30), {id(20)}}), plan) << "main display outside the set";
    EXPECT_EQ(layout.origins(plan, MirrorSet{id(30), {id(1)}}), plan) << "no entry for the master";
}

// A display outside the set that moved after the baseline was taken keeps its present place
// relative to the master. All others take their planned origin.
TEST(OriginPlans, KeepingMovesSinceABaseline) {
    const DisplayLayout layout{{mainDisplay(1, rect(0, 0, 1920, 1080)), display(2, rect(1920, 0, 1920, 1080)),
                                display(3, rect(0, 1080, 800, 600)), display(4, rect(-800, 0, 800, 600))}};
    const MirrorSet set{id(1), {id(3)}};
    const OriginPlan planned{{id(1), {-1920, 0}}, {id(2), {5, 5}}, {id(3), {6, 6}}, {id(4), {7, 7}}};
    const OriginPlan baseline{{id(1), {0, 0}}, {id(2), {1800, 0}}, {id(3), {0, 0}}};
    // Display 2 went from 1800 to 1920 since the baseline. It stands 1920 right of the master,
    // which is planned at -1920, so it lands at 0 and not at its planned (5, 5). Display 3 also
    // moved but belongs to the set, and 4 has no baseline to compare with.
    EXPECT_EQ(layout.origins(planned, baseline, set),
              (OriginPlan{{id(1), {-1920, 0}}, {id(2), {0, 0}}, {id(3), {6, 6}}, {id(4), {7, 7}}}));
    const OriginPlan unmoved{{id(2), {1920, 0}}};
    EXPECT_EQ(layout.origins(planned, unmoved, set), planned);
    // The kept place is measured from the master's planned origin, so without that entry the plan
    // is returned unchanged although display 2 moved.
    EXPECT_EQ(layout.origins(OriginPlan{{id(2), {5, 5}}}, baseline, set), (OriginPlan{{id(2), {5, 5}}}))
        << "no planned entry for the master";
}

} // namespace
} // namespace ov::computer::display_layout_test
