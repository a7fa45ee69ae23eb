#include "application/stage/StageBoardState.h"

#include "application/stage/StageTestSupport.h"

#include <gtest/gtest.h>

namespace ov::stage_board_state_test {
namespace {

using namespace stagetest;

TEST(StageBoardStateCounters, FirstFramesConnectionsAndHandOverWaits) {
    StageBoardState state;
    auto status = connectedStatus(studio);
    status.awaitsFirstFrame = false;
    state.record(status);
    // A first report never counts a first frame, even without a pending frame.
    EXPECT_EQ(state.firstFramesShown, 0);
    EXPECT_EQ(state.connectsShown, 1);

    status.awaitsFirstFrame = true;
    state.record(status);
    status.awaitsFirstFrame = false;
    state.record(status);
    EXPECT_EQ(state.firstFramesShown, 1);
    // The same shown connection is not a new connection; another one is.
    EXPECT_EQ(state.connectsShown, 1);
    status.shownConnection = connectionNumbered(2);
    state.record(status);
    EXPECT_EQ(state.connectsShown, 2);

    status.phase = StagePhase::lost(LossCause::computerRestarting);
    state.record(status);
    state.record(status);
    status.phase = StagePhase::lost(LossCause::computerSigningIn);
    state.record(status);
    state.record(status);
    status.phase = StagePhase::lost(LossCause::linkLost);
    state.record(status);
    EXPECT_EQ(state.handOverWaitsShown, 2);
}

TEST(StageBoardStateToasts, ConnectedAndJoinedToastsFollowLifetimes) {
    StageBoardState state;
    state.record(connectedStatus(studio));
    ASSERT_EQ(state.computers.size(), 1u);
    EXPECT_EQ(state.computers[0].toast, connectedToast());

    // The second computer connects: the first window hears of it, once per lifetime.
    auto second = connectedStatus(laptop, 7);
    second.link = LinkKind::ethernet;
    state.record(second);
    EXPECT_EQ(state.computers[0].toast, joinedToast(laptop));
    EXPECT_EQ(state.computers[1].toast, connectedToast(LinkKind::ethernet));

    state.computers[0].toast = connectedToast();  // as if the first window's toast were reset
    auto away = second;
    away.phase = StagePhase::computerLocked();
    state.record(away);
    state.record(second);
    EXPECT_EQ(state.computers[0].toast, connectedToast()) << "same lifetime: no second announcement";
    EXPECT_EQ(state.computers[1].toast, connectedToast(LinkKind::ethernet)) << "own toast set again on return";

    auto nextLifetime = connectedStatus(laptop, 8);
    state.record(nextLifetime);
    EXPECT_EQ(state.computers[0].toast, joinedToast(laptop));

    // Connected without a known quality clears the own toast.
    auto unknownQuality = connectedStatus(laptop, 9);
    unknownQuality.quality.reset();
    state.record(unknownQuality);
    EXPECT_EQ(state.computers[1].toast, std::nullopt);
}

TEST(StageBoardStatePlacements, SeparateLayoutPlacesOnlyWindowsThatShowAPicture) {
    StageBoardState state;
    state.record(statusOf(studio, StagePhase::connecting()));
    state.record(connectedStatus(laptop));
    state.requestPlacement(StagePlacement::pictureInPicture, studio.installationID);
    EXPECT_EQ(state.placements.at(studio.installationID), StagePlacement::fullScreen);
    state.requestPlacement(StagePlacement::pictureInPicture, laptop.installationID);
    EXPECT_EQ(state.placements.at(laptop.installationID), StagePlacement::pictureInPicture);
    EXPECT_EQ(state.placements.at(studio.installationID), StagePlacement::fullScreen);

    // A request for a computer without an entry is dropped again by the settle.
    const auto stranger = computerNumbered(9, "Stranger").installationID;
    state.requestPlacement(StagePlacement::fullScreen, stranger);
    EXPECT_FALSE(state.placements.contains(stranger));
}

TEST(StageBoardStatePlacements, SideBySidePlacesEveryWindowWhileAPictureShows) {
    StageBoardState state;
    state.changeLayout(StageLayout::sideBySide);
    state.record(connectedStatus(studio));
    state.record(statusOf(laptop, StagePhase::connecting()));
    state.requestPlacement(StagePlacement::pictureInPicture, laptop.installationID);
    EXPECT_EQ(state.placements.at(studio.installationID), StagePlacement::pictureInPicture);
    EXPECT_EQ(state.placements.at(laptop.installationID), StagePlacement::pictureInPicture);
    // Once no computer shows a picture the next settle returns every window to full screen.
    state.record(statusOf(studio, StagePhase::computerAsleep()));
    EXPECT_EQ(state.placements.at(studio.installationID), StagePlacement::fullScreen);
    EXPECT_EQ(state.placements.at(laptop.installationID), StagePlacement::fullScreen);
}

TEST(StageBoardStatePlacements, ControlPlacementComesAndGoes) {
    StageBoardState state;
    state.changeLayout(StageLayout::sideBySide);
    state.record(connectedStatus(studio));
    state.record(connectedStatus(laptop));
    state.placeForControl(laptop.installationID);
    EXPECT_EQ(state.placedForControl, laptop.installationID);
    EXPECT_EQ(state.placements.at(studio.installationID), StagePlacement::pictureInPicture);
    state.endControlPlacement(studio.installationID, false);  // not the one placed: nothing
    EXPECT_EQ(state.placedForControl, laptop.installationID);
    state.endControlPlacement(laptop.installationID, false);
    EXPECT_EQ(state.placedForControl, std::nullopt);
    EXPECT_EQ(state.placements.at(studio.installationID), StagePlacement::fullScreen);
    EXPECT_EQ(state.placements.at(laptop.installationID), StagePlacement::fullScreen);

    state.placeForControl(laptop.installationID);
    state.changeLayout(StageLayout::sideBySide);  // the same layout changes nothing
    EXPECT_EQ(state.placedForControl, laptop.installationID);
}

TEST(StageBoardStatePlacements, ALayoutChosenWhileComputersAreShownTakesEffectWhenAComputerNextConnects) {
    StageBoardState state;
    state.changeLayout(StageLayout::sideBySide);
    EXPECT_EQ(state.layout, StageLayout::sideBySide) << "with no computer on the board: at once";
    state.record(connectedStatus(studio));
    state.placeForControl(studio.installationID);

    // Chosen while a computer shows: nothing changes for the windows shown now, its own reports
    // included.
    state.changeLayout(StageLayout::separate);
    state.record(connectedStatus(studio));
    EXPECT_EQ(state.layout, StageLayout::sideBySide);
    EXPECT_EQ(state.nextLayout, StageLayout::separate);
    EXPECT_EQ(state.placedForControl, studio.installationID);
    EXPECT_EQ(state.placements.at(studio.installationID), StagePlacement::pictureInPicture);

    // The next computer to connect brings it in, before its own window is placed.
    state.record(statusOf(laptop, StagePhase::connecting()));
    EXPECT_EQ(state.layout, StageLayout::separate);
    EXPECT_EQ(state.nextLayout, std::nullopt);
    EXPECT_EQ(state.placedForControl, std::nullopt);
    EXPECT_EQ(state.placements.at(studio.installationID), StagePlacement::fullScreen);

    // Chosen and chosen back before anyone connects: the layout in effect stays, nothing waits.
    state.changeLayout(StageLayout::sideBySide);
    state.changeLayout(StageLayout::separate);
    EXPECT_EQ(state.nextLayout, std::nullopt);
    state.record(connectedStatus(computerNumbered(5, "Third")));
    EXPECT_EQ(state.layout, StageLayout::separate);

    // Every computer gone, a waiting choice takes effect at once when chosen.
    for (const auto& entry : std::vector(state.computers)) {
        state.remove(entry.status.computer());
    }
    state.changeLayout(StageLayout::sideBySide);
    EXPECT_EQ(state.layout, StageLayout::sideBySide);
}

TEST(StageBoardStateDerived, PresenceStatusesAndOverview) {
    StageBoardState state;
    EXPECT_EQ(state.computerPresence(), ComputerPresence::none);
    auto incompatible = statusOf(studio, StagePhase::waiting());
    incompatible.waitingNotice = WaitingScreenNotice{WaitingScreenNotice::Incompatible{UpdateRequirement::thisMachine}};
    state.record(incompatible);
    EXPECT_EQ(state.computerPresence(), ComputerPresence::none);
    auto updating = connectedStatus(laptop);
    updating.isComputerUpdating = true;
    state.record(updating);
    EXPECT_EQ(state.computerPresence(), ComputerPresence::updating);
    updating.isComputerUpdating = false;
    state.record(updating);
    EXPECT_EQ(state.computerPresence(), ComputerPresence::present);

    state.listeningPort = ListeningPort::fromNumber(50123);
    const auto overview = state.runningOverview();
    EXPECT_EQ(overview.peers, std::vector<PeerDescription>{laptop});
    EXPECT_EQ(overview.listeningPorts.size(), 1u);
    EXPECT_EQ(state.diagnosticsPeers(), (std::vector<DiagnosticsPeer>{{"Laptop", LinkKind::wifi, QualityLevel::high}}));
    EXPECT_EQ(state.waitingProgress().computer, studio.remembered());
    EXPECT_TRUE(state.waitingProgress().isShowingPicture);

    // A computer that needs an update keeps its status after it leaves, until it reports again.
    updating.mobileStatus = MobileStatus::of(MobileStatus::Kind::computerNeedsUpdate);
    state.record(updating);
    state.remove(laptop.installationID);
    ASSERT_EQ(state.mobileStatuses().computers.size(), 1u);
    EXPECT_EQ(state.mobileStatuses().computers[0].computer, laptop.remembered());
    state.record(connectedStatus(laptop));
    EXPECT_TRUE(state.mobileStatuses().computers.empty());
}

} // namespace
} // namespace ov::stage_board_state_test
