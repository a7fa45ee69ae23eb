/*
 * Drives the arrangement policy as its caller would, with hand-made layout facts and explicit
 * times, and compares the decisions it returns. The policy keeps state between calls: a restore
 * begins when the display appears, a requested move stays outstanding until moveFinished, and
 * later changes are judged after a quiet period. Inside the guard window a displaced display is
 * asked back a limited number of times; after it, a new place is saved. Further tests cover
 * unstable layouts, refused or occupied places, a display that becomes main, and the hand-off of
 * the main display.
 */
#include "computer/core/arrangement/ArrangementPolicy.h"

#include "ArrangementSamples.h"

#include <gtest/gtest.h>

namespace ov::computer::arrangement_policy_test {
namespace {

using namespace samples;
using NoteKind = ArrangementNote::Kind;

constexpr PointSize intended{1440, 900};
// Starts at the main display's right edge and has the intended size, so the lookup returns its
// origin (1920, 0) unchanged.
const ArrangementRecord rightOfMain{rect(1920, 0, 1440, 900), DisplaySide::right};

// Test clock: the policy takes the time as an argument, so quiet periods and windows pass without
// waiting.
MonotonicInstant at(double seconds) {
    return MonotonicInstant(0) + TimeSpan::seconds(seconds);
}

/// The virtual display beside main display 1 (1920×1080 at the origin), settled at `origin`.
DisplayLayoutFacts factsAt(DesktopPoint origin) {
    DisplayLayoutFacts facts;
    facts.bounds = {origin, intended};
    facts.isActive = true;
    facts.isOnline = true;
    facts.isInIntendedMode = true;
    facts.mainDisplay = SystemDisplayID{1};
    facts.mainDisplayBounds = rect(0, 0, 1920, 1080);
    facts.otherDisplays = {mainDisplay(1, rect(0, 0, 1920, 1080))};
    return facts;
}

ArrangementDecision noted(ArrangementNote note) {
    return ArrangementDecision::noting(std::move(note));
}
// The target is set apart from the note because some notes, such as reapplying, name just one
// point while others name two.
ArrangementDecision moving(DesktopPoint to, ArrangementNote note) {
    auto decision = noted(std::move(note));
    decision.move = to;
    return decision;
}

/// Pushes the display to `origin` and lets the quiet period run out, as the caller would.
ArrangementDecision settleAfterQuiet(ArrangementPolicy& policy, DesktopPoint origin, double seconds) {
    const auto first = policy.evaluate(factsAt(origin), at(seconds));
    EXPECT_EQ(first, ArrangementDecision::evaluating(ArrangementPolicy::quietPeriod)) << origin.description();
    return policy.evaluate(factsAt(origin), at(seconds + 0.7));
}

TEST(ArrangementPolicy, RestoresTheRememberedPlaceAndDefendsItWithinTheGuardWindow) {
    ArrangementPolicy policy(rightOfMain, true);
    const DesktopPoint home{1920, 0};
    // Appearing does not move anything yet; it asks for an evaluation one second later.
    EXPECT_EQ(policy.displayAppeared(intended, at(0)), ArrangementDecision::evaluating(TimeSpan::seconds(1)));
    EXPECT_FALSE(policy.isPlaced());

    // The system put the display somewhere else; the policy asks for the remembered place.
    EXPECT_EQ(policy.evaluate(factsAt({3000, 500}), at(1)),
              moving(home, ArrangementNote::between(NoteKind::restoring, {3000, 500}, home)));
    EXPECT_EQ(policy.evaluate(factsAt({3000, 500}), at(1.1)), ArrangementDecision::idle()) << "a move is outstanding";
    // Confirming the mode while a move is outstanding must not trigger a second request.
    EXPECT_EQ(policy.modeConfirmed(), ArrangementDecision::idle());
    EXPECT_EQ(policy.moveFinished(home), noted(ArrangementNote::at(NoteKind::restored, home)));
    // The display counts as placed once the move has been read back, not when it was requested.
    EXPECT_TRUE(policy.isPlaced());
    // At the known place with no layout change reported, there is nothing to do or note.
    EXPECT_EQ(policy.evaluate(factsAt(home), at(1.5)), ArrangementDecision::idle());

    // Pushed away twice: asked for again with 1 and then 0 re-requests left.
    EXPECT_EQ(settleAfterQuiet(policy, {1920, 100}, 2), moving(home, ArrangementNote::reapplying(home, 1)));
    EXPECT_EQ(policy.moveFinished(home), noted(ArrangementNote::at(NoteKind::restored, home)));
    EXPECT_EQ(settleAfterQuiet(policy, {1920, 100}, 3), moving(home, ArrangementNote::reapplying(home, 0)));
    EXPECT_EQ(policy.moveFinished(home), noted(ArrangementNote::at(NoteKind::restored, home)));
    // The third push is accepted for the session, not saved.
    EXPECT_EQ(settleAfterQuiet(policy, {1920, 100}, 4),
              noted(ArrangementNote::at(NoteKind::acceptedForSession, {1920, 100})));
    // Accepting a place for the session leaves the record alone, so the remembered place survives
    // for a later restore.
    EXPECT_EQ(policy.record(), rightOfMain);

    // After the guard window, a place the user gives the display is saved with its side.
    const auto saved = settleAfterQuiet(policy, {-1440, 90}, 20);
    // The side is derived from the contact: -1440 + 1440 = 0 is the main display's left edge.
    const ArrangementRecord leftOfMain{rect(-1440, 90, 1440, 900), DisplaySide::left};
    auto expected = noted(ArrangementNote::about(NoteKind::saved, leftOfMain));
    // The save field carries the record for the caller to store; the note beside it is for the
    // log.
    expected.save = leftOfMain;
    EXPECT_EQ(saved, expected);
    EXPECT_EQ(policy.record(), leftOfMain);
    EXPECT_EQ(policy.evaluate(factsAt({-1440, 90}), at(22)), ArrangementDecision::idle());

    // Back at a known origin after a quiet period: settled, nothing saved.
    policy.layoutChanged(at(30));
    EXPECT_EQ(policy.evaluate(factsAt({-1440, 90}), at(30.7)),
              noted(ArrangementNote::at(NoteKind::settled, {-1440, 90})));
}

TEST(ArrangementNote, DescriptionsForTheLog) {
    struct Case {
        ArrangementNote note;
        const char* text;
    };
    const Case cases[] = {
        {ArrangementNote::between(NoteKind::restoring, {0, 0}, {1920, 0}), "restoring (0, 0) -> (1920, 0)"},
        {ArrangementNote::reapplying({1920, 0}, 1), "reapplying (1920, 0) (1 left)"},
        {ArrangementNote::ignored(LayoutInstability::unintendedMode), "ignoredUnstableLayout unintendedMode"},
        {ArrangementNote::at(NoteKind::settled, {-1440, 90}), "settled (-1440, 90)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.note.description(), c.text);
    }
    const auto saved = ArrangementNote::about(NoteKind::saved, rightOfMain).description();
    // rfind with position 0 can match at the start alone, so this is a prefix check.
    EXPECT_EQ(saved.rfind("saved ", 0), 0u) << saved;
    EXPECT_NE(saved.find("right"), std::string::npos) << saved;
}

// Both policies get the same calls at the same times, so they must agree in equality and hash.
// Finishing the move in one of them has to show in both.
TEST(ArrangementPolicy, EqualStatesHashAlike) {
    ArrangementPolicy first(rightOfMain, true);
    ArrangementPolicy second(rightOfMain, true);
    for (auto* policy : {&first, &second}) {
        policy->displayAppeared(intended, at(0));
        policy->evaluate(factsAt({3000, 500}), at(1));
    }
    EXPECT_EQ(first, second);
    EXPECT_EQ(std::hash<ArrangementPolicy>{}(first), std::hash<ArrangementPolicy>{}(second));
    second.moveFinished({1920, 0});
    EXPECT_NE(first, second);
    EXPECT_NE(std::hash<ArrangementPolicy>{}(first), std::hash<ArrangementPolicy>{}(second));
}

TEST(ArrangementPolicy, QuietPeriodAsksForTheTimeLeft) {
    ArrangementPolicy policy(std::nullopt, true);
    policy.displayAppeared(intended, at(0));
    EXPECT_EQ(policy.evaluate(factsAt({1920, 0}), at(1)),
              noted(ArrangementNote::at(NoteKind::noSavedPosition, {1920, 0})));
    EXPECT_EQ(policy.evaluate(factsAt({1920, 40}), at(10)), ArrangementDecision::evaluating(TimeSpan::seconds(0.7)));
    // Seeing the same origin again does not restart the quiet period: 0.3 s of the 0.7 s have
    // passed, so 0.4 s remain.
    EXPECT_EQ(policy.evaluate(factsAt({1920, 40}), at(10.3)), ArrangementDecision::evaluating(TimeSpan::seconds(0.4)));
    const auto saved = policy.evaluate(factsAt({1920, 40}), at(10.7));
    // ASSERT stops the test here if nothing was saved, since the next line dereferences the
    // optional.
    ASSERT_TRUE(saved.save);
    EXPECT_EQ(*saved.save, (ArrangementRecord{rect(1920, 40, 1440, 900), DisplaySide::right}));
}

// When the read-back place differs from the requested one, the policy takes it as the new target,
// remembers the record as refused and gives up its remaining re-requests. This prevents an endless
// exchange with a system that keeps snapping the display elsewhere.
TEST(ArrangementPolicy, MoveThatSnapsElsewhereIsNotAskedForAgain) {
    ArrangementPolicy policy(rightOfMain, true);
    policy.displayAppeared(intended, at(0));
    EXPECT_TRUE(policy.evaluate(factsAt({3000, 500}), at(1)).move);
    EXPECT_EQ(policy.moveFinished({1920, 180}),
              noted(ArrangementNote::between(NoteKind::snapped, {1920, 0}, {1920, 180})));
    EXPECT_EQ(policy.refusedRecord(), rightOfMain);
    EXPECT_EQ(policy.reappliesLeft(), 0);
    // The read-back place is the target now.
    policy.layoutChanged(at(2));
    EXPECT_EQ(policy.evaluate(factsAt({1920, 180}), at(2.7)),
              noted(ArrangementNote::at(NoteKind::settled, {1920, 180})));
    // A new restore of the same record names the point it would have asked for and moves nothing.
    EXPECT_EQ(policy.resized(intended, factsAt({3000, 500}), at(3)),
              noted(ArrangementNote::at(NoteKind::refusedBefore, {1920, 0})));
    // No move is outstanding, so a stray completion is ignored and its origin (0, 0) is not
    // adopted.
    EXPECT_EQ(policy.moveFinished({0, 0}), ArrangementDecision::idle());
}

// The last noted reason is remembered: repeating it stays silent, while a different one is noted.
TEST(ArrangementPolicy, UnstableReasonsAreNotedOnce) {
    ArrangementPolicy policy(rightOfMain, true);
    policy.displayAppeared(intended, at(0));
    auto inactive = factsAt({3000, 500});
    inactive.isActive = false;
    auto offline = factsAt({3000, 500});
    offline.isOnline = false;
    EXPECT_EQ(policy.evaluate(inactive, at(1)), noted(ArrangementNote::ignored(LayoutInstability::inactive)));
    EXPECT_EQ(policy.evaluate(inactive, at(1.2)), ArrangementDecision::idle());
    EXPECT_EQ(policy.evaluate(offline, at(1.4)), noted(ArrangementNote::ignored(LayoutInstability::offline)));

    // Stable facts whose place is covered by our own display clear the memory and keep waiting.
    auto covered = factsAt({3000, 500});
    // Covers 2000..3000 of the saved span 1920..3360. As the display is ours, the restore waits
    // instead of giving up.
    covered.otherDisplays.push_back(ours(7, rect(2000, 0, 1000, 1000)));
    EXPECT_EQ(policy.evaluate(covered, at(1.6)),
              noted(ArrangementNote::about(NoteKind::waitingForOurDisplay, rightOfMain)));
    EXPECT_EQ(policy.evaluate(covered, at(1.8)), ArrangementDecision::idle()) << "waiting is noted once";
    EXPECT_TRUE(policy.isRestorePending());
    // Offline was already noted before the stable facts came in; it is noted again because they
    // cleared the remembered reason.
    EXPECT_EQ(policy.evaluate(offline, at(2)), noted(ArrangementNote::ignored(LayoutInstability::offline)));
}

TEST(ArrangementPolicy, OutcomesOfTheLookup) {
    auto occupiedFacts = factsAt({3000, 500});
    // The same rectangle as one of our own displays would lead to waiting; a foreign display ends
    // the restore with a note.
    occupiedFacts.otherDisplays.push_back(display(8, rect(2000, 0, 1000, 1000)));
    const ArrangementRecord impossible{rect(100, 100, 1440, 900), std::nullopt};
    // Its size differs from the intended one, so the old origin cannot simply be reused, and at
    // (9000, 9000) it touches no display.
    const ArrangementRecord lonely{rect(9000, 9000, 1280, 800), std::nullopt};

    // The second argument turns remembering off: the record is present but the display stays where
    // the system put it.
    ArrangementPolicy notRemembering(rightOfMain, false);
    notRemembering.displayAppeared(intended, at(0));
    EXPECT_EQ(notRemembering.evaluate(factsAt({3000, 500}), at(1)),
              noted(ArrangementNote::at(NoteKind::notRemembering, {3000, 500})));

    ArrangementPolicy occupied(rightOfMain, true);
    occupied.displayAppeared(intended, at(0));
    EXPECT_EQ(occupied.evaluate(occupiedFacts, at(1)),
              noted(ArrangementNote::about(NoteKind::savedPlaceOccupied, rightOfMain)));

    ArrangementPolicy noNeighbour(lonely, true);
    noNeighbour.displayAppeared(intended, at(0));
    EXPECT_EQ(noNeighbour.evaluate(factsAt({3000, 500}), at(1)),
              noted(ArrangementNote::about(NoteKind::noNeighbourForRecord, lonely)));

    ArrangementPolicy discarded(impossible, true);
    discarded.displayAppeared(intended, at(0));
    auto expected = noted(ArrangementNote::about(NoteKind::discardedImpossibleRecord, impossible));
    // The flag tells the caller to drop its stored record too; the policy has already cleared its
    // own.
    expected.discardsRecord = true;
    EXPECT_EQ(discarded.evaluate(factsAt({3000, 500}), at(1)), expected);
    EXPECT_FALSE(discarded.record());
    EXPECT_FALSE(discarded.knownOrigin());

    ArrangementPolicy alreadyThere(rightOfMain, true);
    alreadyThere.displayAppeared(intended, at(0));
    EXPECT_EQ(alreadyThere.evaluate(factsAt({1920, 0}), at(1)),
              noted(ArrangementNote::at(NoteKind::alreadyAtSavedPosition, {1920, 0})));
    // Finding the display in place spends nothing, so both re-requests are still there to defend
    // it.
    EXPECT_EQ(alreadyThere.reappliesLeft(), 2);
}

TEST(ArrangementPolicy, RestoreWindowThatRanOutAcceptsTheNextStablePlace) {
    ArrangementPolicy policy(rightOfMain, true);
    policy.displayAppeared(intended, at(0));
    // The first stable facts arrive after the restore window has closed, so the display is not
    // moved although a usable record exists. The record is kept.
    EXPECT_EQ(policy.evaluate(factsAt({3000, 500}), at(9)),
              noted(ArrangementNote::at(NoteKind::acceptedForSession, {3000, 500})));
    EXPECT_FALSE(policy.isRestorePending());
    EXPECT_EQ(policy.record(), rightOfMain);
}

TEST(ArrangementPolicy, VirtualDisplayThatStaysMainLosesItsRecordOnlyAfterTheGuardWindow) {
    // The virtual display sits at the origin as main under ID 9, with matching main bounds, and
    // former main display 1 is now an ordinary neighbour starting at x = 1440.
    const auto mainFacts = [](bool asleep) {
        auto facts = factsAt({0, 0});
        facts.isMain = true;
        facts.mainDisplay = SystemDisplayID{9};
        facts.mainDisplayBounds = facts.bounds;
        facts.otherDisplays = {display(1, rect(1440, 0, 1920, 1080))};
        facts.isSystemAsleep = asleep;
        return facts;
    };
    ArrangementPolicy policy(rightOfMain, true);
    policy.displayAppeared(intended, at(0));
    EXPECT_TRUE(policy.evaluate(factsAt({3000, 500}), at(1)).move);
    policy.moveFinished({1920, 0});
    // Placing the display also records which display was main at that time.
    EXPECT_EQ(policy.formerMain(), SystemDisplayID{1});

    // Inside the guard window: only noted.
    policy.layoutChanged(at(2));
    EXPECT_EQ(policy.evaluate(mainFacts(false), at(2.7)),
              noted(ArrangementNote::ignored(LayoutInstability::mainDisplay)));
    // After it, but asleep: still only noted (and once).
    policy.layoutChanged(at(20));
    // Idle for two reasons: sleep blocks the forgetting, and the mainDisplay reason was already
    // noted at 2.7.
    EXPECT_EQ(policy.evaluate(mainFacts(true), at(20.7)), ArrangementDecision::idle());
    policy.layoutChanged(at(21));
    auto forgotten = noted(ArrangementNote::about(NoteKind::forgottenAsMain, rightOfMain));
    forgotten.discardsRecord = true;
    // Awake, past the guard window and after a full quiet period, the display still being main
    // costs it the record.
    EXPECT_EQ(policy.evaluate(mainFacts(false), at(21.7)), forgotten);
    EXPECT_FALSE(policy.record());
}

TEST(ArrangementPolicy, NeighboursThatMovedStartANewRestoreInsteadOfSaving) {
    ArrangementPolicy policy(rightOfMain, true);
    policy.displayAppeared(intended, at(0));
    policy.evaluate(factsAt({1920, 0}), at(1));
    // Screen 5 takes 1920..3360 and pushes the virtual display to 3360. The time is past the guard
    // window, so without the check for changed neighbours this push would be saved as if the user
    // had chosen it.
    auto withNewScreen = factsAt({3360, 0});
    withNewScreen.otherDisplays.push_back(display(5, rect(1920, 0, 1440, 900)));
    EXPECT_EQ(policy.evaluate(withNewScreen, at(20)), ArrangementDecision::evaluating(ArrangementPolicy::quietPeriod));
    // The remembered place is taken by a new screen now, so the restore gives up with a note.
    EXPECT_EQ(policy.evaluate(withNewScreen, at(20.7)),
              noted(ArrangementNote::about(NoteKind::savedPlaceOccupied, rightOfMain)));
    EXPECT_EQ(policy.record(), rightOfMain);
    // The new restore opens a fresh guard window of 8 s, counted from the evaluation at 20.7 that
    // started it.
    EXPECT_EQ(policy.guardEndsAt(), at(28.7));
}

// While held, the policy ignores layouts it would otherwise act on. The hold ends in one of three
// ways: the display moved along with the main display, the hold was released, or the main display
// was handed back.
TEST(ArrangementPolicy, MainDisplayHandOffHoldsThePolicy) {
    ArrangementPolicy policy(rightOfMain, true);
    EXPECT_EQ(policy.mainDisplayHandedBack({0, 0}, at(0)), ArrangementDecision::idle()) << "not created yet";
    policy.displayAppeared(intended, at(0));
    policy.holdForMainDisplay();
    EXPECT_EQ(policy.evaluate(factsAt({3000, 500}), at(1)), ArrangementDecision::idle());
    // The new place is accepted without an evaluation and without touching the record, and the
    // display counts as placed.
    EXPECT_EQ(policy.movedWithMainDisplay({500, -900}),
              noted(ArrangementNote::at(NoteKind::acceptedForSession, {500, -900})));
    EXPECT_FALSE(policy.isHeldForMainDisplay());
    EXPECT_TRUE(policy.isPlaced());

    policy.holdForMainDisplay();
    EXPECT_EQ(policy.releasedByMainDisplay(), ArrangementDecision::evaluating(TimeSpan::zero));
    policy.holdForMainDisplay();
    // Unlike a plain release, handing back starts a restore, and the zero delay lets the
    // evaluation at the same instant ask for the move.
    EXPECT_EQ(policy.mainDisplayHandedBack({3000, 500}, at(40)), ArrangementDecision::evaluating(TimeSpan::zero));
    EXPECT_TRUE(policy.isRestorePending());
    EXPECT_EQ(policy.evaluate(factsAt({3000, 500}), at(40)),
              moving({1920, 0}, ArrangementNote::between(NoteKind::restoring, {3000, 500}, {1920, 0})));
}

TEST(ArrangementPolicy, RecordForgottenElsewhereKeepsTheLastSeenOrigin) {
    ArrangementPolicy policy(rightOfMain, true);
    // Before the display has been seen, the known origin comes from the record, so forgetting the
    // record leaves none.
    EXPECT_EQ(policy.knownOrigin(), (DesktopPoint{1920, 0}));
    policy.recordForgotten();
    EXPECT_FALSE(policy.record());
    EXPECT_FALSE(policy.knownOrigin());
    policy.displayAppeared(intended, at(0));
    policy.evaluate(factsAt({700, 1080}), at(1));
    policy.recordForgotten();
    // An origin seen in an evaluation does not depend on the record and survives when the record
    // is forgotten.
    EXPECT_EQ(policy.knownOrigin(), (DesktopPoint{700, 1080}));
}

} // namespace
} // namespace ov::computer::arrangement_policy_test
