#include "computer/core/files/DisplayFilesTracker.h"

#include <gtest/gtest.h>

namespace ov::display_files_tracker_test {
namespace {

MonotonicInstant trackerAt(double seconds) { return MonotonicInstant{0} + TimeSpan::seconds(seconds); }

const ConnectionID firstConnection = *ConnectionID::fromString("DDDDDDDD-0000-0000-0000-000000000001");
const ConnectionID secondConnection = *ConnectionID::fromString("DDDDDDDD-0000-0000-0000-000000000002");

DisplayFilesRoute sharingRoute(std::optional<ConnectionID> connection = firstConnection, bool sharing = true,
                               std::optional<bool> sharesFiles = true) {
    return {connection, sharesFiles, sharing, true, false};
}

using FilesOutcome = FilesConnectionOutcome;
using FilesState = DisplayFilesState;

TEST(DisplayFilesTrackerTest, StateBeforeAnyConnection) {
    const struct {
        DisplayFilesRoute route;
        FilesState state;
    } rows[]{
        {sharingRoute(std::nullopt), FilesState::notConnected},
        {sharingRoute(firstConnection, true, std::nullopt), FilesState::notConnected},
        {sharingRoute(firstConnection, true, false), FilesState::displayNeedsUpdate},
        {sharingRoute(firstConnection, true), FilesState::notConnected},
        {sharingRoute(firstConnection, false), FilesState::notShared},
    };
    for (const auto& row : rows) {
        DisplayFilesTracker tracker;
        tracker.follow(row.route);
        EXPECT_EQ(tracker.state(), row.state) << toToken(row.state);
        tracker.ask(FilesAskTrigger::switchTurnedOn, trackerAt(0));
        EXPECT_EQ(tracker.pendingAsk().has_value(), row.route.connection && row.route.sharesFiles == true);
    }
    DisplayFilesTracker unconnected;
    unconnected.follow(sharingRoute(std::nullopt));
    EXPECT_FALSE(unconnected.shouldDial(true, trackerAt(0)));
}

TEST(DisplayFilesTrackerTest, DialsAnsweredAndRetriesAFailureAfterThirtySeconds) {
    DisplayFilesTracker tracker;
    tracker.follow(sharingRoute());
    EXPECT_FALSE(tracker.shouldDial(false, trackerAt(0)));
    EXPECT_TRUE(tracker.shouldDial(true, trackerAt(0)));
    tracker.dialStarted();
    EXPECT_TRUE(tracker.holdsConnection());
    EXPECT_FALSE(tracker.shouldDial(true, trackerAt(0)));
    EXPECT_EQ(tracker.record(FilesOutcome::failed(trackerAt(5))), std::nullopt);
    EXPECT_EQ(tracker.state(), FilesState::failed);
    EXPECT_EQ(tracker.nextDeadline(), trackerAt(35));
    EXPECT_FALSE(tracker.shouldDial(true, trackerAt(34.999)));
    EXPECT_TRUE(tracker.shouldDial(true, trackerAt(35)));
    tracker.record(FilesOutcome::closed()); // keeps the failure
    EXPECT_EQ(tracker.outcome(), FilesOutcome::failed(trackerAt(5)));

    tracker.dialStarted();
    tracker.record(FilesOutcome::answered(FilesAccess::allowed));
    EXPECT_EQ(tracker.state(), FilesState::available);
    EXPECT_TRUE(tracker.holdsConnection());
    tracker.record(FilesOutcome::closed());
    EXPECT_EQ(tracker.state(), FilesState::notConnected);
    EXPECT_TRUE(tracker.shouldDial(true, trackerAt(40)));
    tracker.follow(sharingRoute(firstConnection, false));
    EXPECT_EQ(tracker.state(), FilesState::notShared);
    EXPECT_FALSE(tracker.shouldDial(true, trackerAt(40)));
}

TEST(DisplayFilesTrackerTest, ADenialBlocksDiallingUntilAskedAgain) {
    DisplayFilesTracker tracker;
    tracker.follow(sharingRoute());
    tracker.dialStarted();
    tracker.record(FilesOutcome::answered(FilesAccess::denied));
    tracker.record(FilesOutcome::closed()); // keeps the denial
    EXPECT_EQ(tracker.state(), FilesState::denied);
    EXPECT_FALSE(tracker.shouldDial(true, trackerAt(100)));
    tracker.ask(FilesAskTrigger::askAgain, trackerAt(100));
    EXPECT_FALSE(tracker.isDeniedUntilAskAgain());
    EXPECT_EQ(tracker.outcome(), std::nullopt);
    EXPECT_TRUE(tracker.shouldDial(true, trackerAt(100)));
    EXPECT_EQ(tracker.state(), FilesState::awaitingApproval);
}

TEST(DisplayFilesTrackerTest, AnAskRidesOnANotSharedAnswer) {
    DisplayFilesTracker tracker;
    tracker.follow(sharingRoute(firstConnection, false));
    tracker.ask(FilesAskTrigger::switchTurnedOn, trackerAt(0));
    EXPECT_EQ(tracker.nextDeadline(), trackerAt(10));
    EXPECT_TRUE(tracker.shouldDial(true, trackerAt(1)));
    tracker.dialStarted();
    EXPECT_EQ(tracker.record(FilesOutcome::answered(FilesAccess::notShared)), FilesAskTrigger::switchTurnedOn);
    EXPECT_EQ(tracker.outcome(), FilesOutcome::opening());
    EXPECT_TRUE(tracker.holdsConnection());
    EXPECT_EQ(tracker.state(), FilesState::awaitingApproval);
    tracker.askSent();
    EXPECT_EQ(tracker.record(FilesOutcome::answered(FilesAccess::notShared)), std::nullopt);
    EXPECT_EQ(tracker.state(), FilesState::notShared);
    // The display starts sharing: the answer is forgotten until the next dial.
    tracker.follow(sharingRoute(firstConnection, true));
    EXPECT_EQ(tracker.state(), FilesState::notConnected);
}

TEST(DisplayFilesTrackerTest, AsksExpireAndApprovalsEndThem) {
    DisplayFilesTracker tracker;
    tracker.follow(sharingRoute());
    tracker.ask(FilesAskTrigger::switchTurnedOn, trackerAt(0));
    tracker.expireAsk(trackerAt(9.999));
    EXPECT_TRUE(tracker.pendingAsk());
    tracker.expireAsk(trackerAt(10));
    EXPECT_FALSE(tracker.pendingAsk());

    tracker.ask(FilesAskTrigger::askAgain, trackerAt(20));
    tracker.dialStarted();
    tracker.record(FilesOutcome::answered(FilesAccess::awaitingApproval));
    EXPECT_FALSE(tracker.pendingAsk());
    EXPECT_EQ(tracker.state(), FilesState::awaitingApproval);
    EXPECT_EQ(tracker.nextDeadline(), std::nullopt);
}

TEST(DisplayFilesTrackerTest, ANewConnectionDropsAnswersButNotAnOpeningDial) {
    DisplayFilesTracker tracker;
    tracker.follow(sharingRoute());
    tracker.dialStarted();
    tracker.record(FilesOutcome::answered(FilesAccess::allowed));
    tracker.follow(sharingRoute(std::nullopt)); // gone: the answer stays for now
    EXPECT_EQ(tracker.outcome(), FilesOutcome::answered(FilesAccess::allowed));
    tracker.follow(sharingRoute(secondConnection));
    EXPECT_EQ(tracker.outcome(), std::nullopt);
    EXPECT_EQ(tracker.outcomeConnection(), std::nullopt);

    tracker.dialStarted();
    EXPECT_EQ(tracker.outcomeConnection(), secondConnection);
    tracker.follow(sharingRoute(firstConnection));
    EXPECT_EQ(tracker.outcome(), FilesOutcome::opening());
    tracker.record(FilesOutcome::identityChanged());
    tracker.record(FilesOutcome::closed());
    EXPECT_EQ(tracker.state(), FilesState::identityChanged);
    EXPECT_FALSE(tracker.shouldDial(true, trackerAt(1000)));
}

} // namespace
} // namespace ov::display_files_tracker_test
