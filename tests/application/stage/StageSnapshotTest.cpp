/*
 * These tests check what a StageBoardState derives from recorded session statuses, and how a
 * StageToastLedger numbers toasts. The board tests build statuses with the shared support helpers,
 * pass them to record, set the remaining board fields directly, and only then read a snapshot or a
 * waiting screen. The phase of a recorded status largely decides the outcome: whether a computer
 * gets a window, which of its fields show and whether a system prompt is awaited. The ledger test
 * bypasses the board and feeds window lists straight in, where the order of calls matters because
 * each one changes what counts as fresh next.
 */
#include "application/stage/StageBoardState.h"
#include "application/stage/StageToastLedger.h"

#include "application/stage/StageTestSupport.h"

#include <gtest/gtest.h>

namespace ov::stage_snapshot_test {
namespace {

using namespace stagetest;

// The tests compare only whether a readout is present, so the frame rate merely tells the two
// computers' readouts apart.
OverlayReadout readoutOf(std::int64_t frameRate) {
    OverlayReadout readout;
    readout.frameRate = frameRate;
    readout.quality = QualityLevel::high;
    return readout;
}

TEST(StageSnapshotWindows, OnlyOpenWindowsAndTheirFieldsByPhase) {
    StageBoardState state;
    auto waiting = statusOf(studio, StagePhase::waiting());
    waiting.speedTestProgress = ProgressFraction(0.5);
    state.record(waiting);
    auto connecting = statusOf(laptop, StagePhase::connecting());
    connecting.canWakeComputer = true;
    state.record(connecting);
    // Index 1 is the laptop because it was recorded second; swapping the two record calls would
    // put the toast on the studio.
    state.computers[1].toast = connectedToast();  // a toast held while connecting is not shown
    state.showsStatistics = true;

    // With statistics switched on and a readout supplied for the laptop, only its connecting phase
    // can explain the missing statistics below.
    const OverlayReadouts readouts{{laptop.installationID, readoutOf(60)}};
    auto snapshot = state.snapshot(readouts, false);
    // The studio was recorded first but is waiting, so it gets no window and the laptop moves up
    // to index 0. The assertion stops the test before the indexing below if the list is empty.
    ASSERT_EQ(snapshot.windows.size(), 1u);
    EXPECT_EQ(snapshot.windows[0].computer, laptop.remembered());
    EXPECT_EQ(snapshot.windows[0].toast, std::nullopt);
    EXPECT_EQ(snapshot.windows[0].statistics, std::nullopt);
    // The status says the computer can be woken, but the window withholds that until the phase is
    // computerAsleep, as the second snapshot shows.
    EXPECT_FALSE(snapshot.windows[0].canWakeComputer);
    // The waiting computer's speed test shows on the waiting screen instead.
    EXPECT_EQ(snapshot.waitingScreen.notices,
              std::vector<WaitingScreenNotice>{{WaitingScreenNotice::SpeedTest{ProgressFraction(0.5)}}});

    connecting.phase = StagePhase::computerAsleep();
    state.record(connecting);
    EXPECT_TRUE(state.snapshot(readouts, false).windows[0].canWakeComputer);
}

// An empty studioChoice means the studio follows the global setting. The laptop is never given a
// choice of its own, so laptopHasReadout equals globalSetting in each row.
struct OverlayCase {
    const char* name;
    bool globalSetting;
    std::optional<bool> studioChoice;
    bool studioHasReadout;
    bool laptopHasReadout;
};

class StageSnapshotOverlay : public ::testing::TestWithParam<OverlayCase> {};

TEST_P(StageSnapshotOverlay, ReadoutsFollowTheGlobalSettingAndPerComputerChoices) {
    const auto& given = GetParam();
    StageBoardState state;
    state.record(connectedStatus(studio));
    state.record(connectedStatus(laptop));
    state.showsStatistics = given.globalSetting;
    // The entry is written only when a choice exists, because a stored false differs from no
    // entry: under a global true, false hides the studio's readout while no entry shows it.
    if (given.studioChoice) {
        state.statisticsChoices[studio.installationID] = *given.studioChoice;
    }
    // Both computers have a readout in each case, so a missing one comes from the settings and not
    // from missing data.
    const OverlayReadouts readouts{{studio.installationID, readoutOf(30)}, {laptop.installationID, readoutOf(60)}};
    const auto snapshot = state.snapshot(readouts, false);
    // The checks below rely on windows keeping the order of recording, studio at 0 and laptop at
    // 1.
    ASSERT_EQ(snapshot.windows.size(), 2u);
    EXPECT_EQ(snapshot.windows[0].statistics.has_value(), given.studioHasReadout);
    EXPECT_EQ(snapshot.windows[1].statistics.has_value(), given.laptopHasReadout);
}

// In onButOneSwitchedOff the global setting is true and the studio's choice false, so only the
// laptop shows a readout; onForOneOnly is the reverse.
INSTANTIATE_TEST_SUITE_P(Choices, StageSnapshotOverlay,
                         ::testing::Values(OverlayCase{"offEverywhere", false, std::nullopt, false, false},
                                           OverlayCase{"onForOneOnly", false, true, true, false},
                                           OverlayCase{"onButOneSwitchedOff", true, false, false, true},
                                           OverlayCase{"onEverywhere", true, std::nullopt, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StageSnapshotWindows, AConnectedComputerWithoutAReadoutHasNoStatistics) {
    StageBoardState state;
    state.showsStatistics = true;
    state.record(connectedStatus(studio));
    EXPECT_EQ(state.snapshot({}, false).windows.at(0).statistics, std::nullopt);
}

// The awaits field is compared with awaitsSystemPrompt and held with heldForPermission, where an
// empty held means that no permission is holding the pictures back.
struct PromptCase {
    const char* name;
    PermissionPromptState camera;
    PermissionPromptState microphone;
    bool pictureShows;
    bool awaits;
    std::optional<PermissionPrompt> held;
};

class StageSnapshotPrompts : public ::testing::TestWithParam<PromptCase> {};

TEST_P(StageSnapshotPrompts, FirstRuleThatApplies) {
    const auto& given = GetParam();
    StageBoardState state;
    state.cameraPrompt = given.camera;
    state.microphonePrompt = given.microphone;
    // A connected studio stands for a showing picture and a connecting one for none; that is the
    // only difference pictureShows makes.
    state.record(given.pictureShows ? connectedStatus(studio) : statusOf(studio, StagePhase::connecting()));
    const auto snapshot = state.snapshot({}, false);
    EXPECT_EQ(snapshot.awaitsSystemPrompt, given.awaits);
    EXPECT_EQ(snapshot.heldForPermission, given.held);
}

using P = PermissionPromptState;
// The rows fix the precedence. A holding prompt is awaited even while a picture shows, and the
// camera is named before the microphone when both hold. With the camera merely shown and the
// microphone holding, the microphone is named. A prompt that is only shown is awaited just when no
// picture shows, and it names no held permission.
INSTANTIATE_TEST_SUITE_P(
    Prompts, StageSnapshotPrompts,
    ::testing::Values(PromptCase{"bothHolding", P::holdingPictures, P::holdingPictures, true, true, PermissionPrompt::camera},
                      PromptCase{"microphoneHolding", P::shown, P::holdingPictures, true, true, PermissionPrompt::microphone},
                      PromptCase{"shownWhilePictureShows", P::shown, P::none, true, false, std::nullopt},
                      PromptCase{"shownWithoutPicture", P::none, P::shown, false, true, std::nullopt},
                      PromptCase{"none", P::none, P::none, false, false, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StageSnapshotWaitingScreen, NoticesInOrderAndTheProminentOne) {
    StageBoardState state;
    state.visibility = DisplayVisibility::hidden(DisplayHiddenReason::registrationRefused);
    state.isStageScreenScaled = true;
    auto incompatible = statusOf(studio, StagePhase::waiting());
    incompatible.waitingNotice = WaitingScreenNotice{WaitingScreenNotice::Incompatible{UpdateRequirement::peer}};
    // The board's own scaled flag is set as well, yet one ScaledDisplayMode notice is expected,
    // not two.
    incompatible.isPanelScaled = true;
    state.record(incompatible);
    // The laptop has no phase at all, and its speed test still reaches the waiting screen.
    auto testing = statusOf(laptop, std::nullopt);
    testing.speedTestProgress = ProgressFraction(0.25);
    state.record(testing);

    const auto screen = state.waitingScreen(true);
    // A computer with a phase rules the safe-start notice out.
    EXPECT_EQ(screen.notices,
              (std::vector<WaitingScreenNotice>{
                  {WaitingScreenNotice::NotVisible{DisplayHiddenReason::registrationRefused}},
                  {WaitingScreenNotice::Incompatible{UpdateRequirement::peer}},
                  {WaitingScreenNotice::SpeedTest{ProgressFraction(0.25)}},
                  {WaitingScreenNotice::ScaledDisplayMode{}},
              }));
    // The prominent notice is the first in the list, so the order checked above also decides which
    // one stands out.
    EXPECT_EQ(screen.notice(), WaitingScreenNotice{WaitingScreenNotice::NotVisible{DisplayHiddenReason::registrationRefused}});

    // Nothing is recorded on this second board, so the same argument now yields the safe-start
    // notice. The studio is both expected and among the called computers, which makes the screen
    // report it as being woken.
    StageBoardState empty;
    empty.expectedComputer = studio.remembered();
    empty.calledComputers.insert(studio.installationID);
    const auto safe = empty.waitingScreen(true);
    EXPECT_EQ(safe.notices, std::vector<WaitingScreenNotice>{{WaitingScreenNotice::SafeStart{}}});
    EXPECT_TRUE(safe.isWakingExpectedComputer);
    EXPECT_EQ(StageWaitingScreen{}.notice(), std::nullopt);
}

StageWindow windowWith(const PeerDescription& peer, StagePhase phase, std::optional<StageToast> toast) {
    StageWindow window;
    window.computer = peer.remembered();
    window.phase = phase;
    window.toast = std::move(toast);
    return window;
}

// Both freshToasts and record advance the ledger; freshToasts also returns the toasts that were
// new. A computer the ledger has not met has sequence 0.
TEST(StageToastLedgerTest, SequenceRisesOnlyForFreshToasts) {
    StageToastLedger ledger;
    const auto id = studio.installationID;
    EXPECT_EQ(ledger.sequence(id), 0);
    const std::vector<StageWindow> connected{windowWith(studio, StagePhase::connected(), connectedToast())};
    EXPECT_EQ(ledger.freshToasts(connected), std::vector<StageToast>{connectedToast()});
    // The same list a second time yields nothing and leaves the number at 1, because the first
    // call already remembered the toast.
    EXPECT_EQ(ledger.freshToasts(connected), std::vector<StageToast>{});
    EXPECT_EQ(ledger.sequence(id), 1);

    ledger.record({windowWith(studio, StagePhase::connected(), joinedToast(laptop))});
    EXPECT_EQ(ledger.sequence(id), 2);
    // While the computer is locked its toast does not count, but the ledger forgets the one it
    // showed. That is why the same toast raises the number from 2 to 3 on the return to connected.
    ledger.record({windowWith(studio, StagePhase::computerLocked(), joinedToast(laptop))});
    EXPECT_EQ(ledger.sequence(id), 2);
    ledger.record({windowWith(studio, StagePhase::connected(), joinedToast(laptop))});
    EXPECT_EQ(ledger.sequence(id), 3) << "a return to connected shows the toast again";

    // Gone and back with the same toast: fresh again. An empty list clears every toast.
    EXPECT_EQ(ledger.freshToasts({}), std::vector<StageToast>{});
    // Clearing forgets the toast but keeps the number, so the next showing gives 4 and does not
    // start again from 1.
    EXPECT_EQ(ledger.sequence(id), 3);
    ledger.record({windowWith(studio, StagePhase::connected(), joinedToast(laptop))});
    EXPECT_EQ(ledger.sequence(id), 4);
    // A window without a toast never raises the number.
    ledger.record({windowWith(studio, StagePhase::connected(), std::nullopt)});
    EXPECT_EQ(ledger.sequence(id), 4);
}

} // namespace
} // namespace ov::stage_snapshot_test
