// Desktop control as the program assembles it: the hub on the display's real stage board, reached
// through the sessions' and the stage facade's adapters.

#include "application/assembly/StageDesktopControlBoard.h"

#include "../stage/StageTestSupport.h"
#include "application/assembly/SessionHubAdapters.h"
#include "application/devices/DesktopControlHub.h"
#include "application/stage/StageBoard.h"
#include "core/concurrency/StepExecutor.h"
#include "core/concurrency/VirtualClock.h"
#include "core/logging/testing/RecordingLogSink.h"
#include "ports/testing/FakeDesktopControl.h"

#include <gtest/gtest.h>

namespace ov::stage_desktop_control_board_test {
namespace {

using stagetest::studio;
using Status = DesktopControlStatus;

// A real stage board and hub meet here, with fakes only at the edges: input posting, permission,
// approvals, clock and log. Each step runs work by hand through step.runReady(), so a check sees a
// settled state.
class StageDesktopControl : public ::testing::Test {
protected:
    // The board hears of the connected computer before the hub starts, and the posting permission
    // is already granted, so what an ask still waits for is the user's answer.
    void SetUp() override {
        board->report(stagetest::connectedStatus(studio));
        permission->set(AccessibilityPermission::granted);
        hub->start();
        step.runReady();
    }
    // Stopping only queues work, so the executor runs once more while the members the hub uses
    // still exist.
    void TearDown() override {
        hub->stop();
        step.runReady();
    }

    // The coroutine captures active and tell by reference, so step.runReady() has to carry it past
    // its use of them before this method returns.
    void ask(bool active) {
        std::function<void(Status)> tell = [this](Status status) { told.push_back(status); };
        auto task = spawnTask(step.executor(), [&]() -> asio::awaitable<void> {
            co_await sessions.request(active, studio.installationID, "Studio", connection, key, key, false, tell);
        });
        step.runReady();
    }
    StageBoardState stage() const { return board->states.value(); }

    StepExecutor step;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>(step);
    std::shared_ptr<StageBoard> board = std::make_shared<StageBoard>();
    std::shared_ptr<testing::FakeDesktopInputPoster> poster = std::make_shared<testing::FakeDesktopInputPoster>();
    std::shared_ptr<testing::FakeInputPostingPermission> permission =
        std::make_shared<testing::FakeInputPostingPermission>();
    std::shared_ptr<testing::FakeDesktopControlApprovalStore> approvals =
        std::make_shared<testing::FakeDesktopControlApprovalStore>();
    // Members are initialised in declaration order, so the executor, fakes, board and clock handed
    // over here must stay declared above the hub.
    std::shared_ptr<DesktopControlHub> hub = DesktopControlHub::make(step.executor(), poster, permission, approvals,
                                                                     std::make_shared<StageDesktopControlBoard>(board),
                                                                     clock, std::make_shared<RecordingLogSink>());
    SessionDesktopControlAdapter sessions{hub};
    // The user's side answers through this view of the same hub the sessions ask through.
    DesktopControlAnswers& answers{*hub};
    ConnectionID connection = stagetest::connectionNumbered(1);
    PeerIdentityKey key{std::vector<std::uint8_t>(32, 0x3D)};
    std::vector<Status> told;
};

TEST_F(StageDesktopControl, TheUsersApprovalOnTheStageLetsTheComputerControlUntilItsWindowGoesBackToFullScreen) {
    ask(true);
    // Comparing the whole list also proves that no other status was told before the user answered.
    EXPECT_EQ(told, std::vector<Status>{Status::needsPermission()});
    ASSERT_TRUE(stage().desktopControlAsker) << "the stage asks the user";
    EXPECT_EQ(stage().desktopControlAsker->name, "Studio");
    EXPECT_EQ(stage().desktopControlAsker->key, key.bytes);
    EXPECT_EQ(stage().placements.at(studio.installationID), StagePlacement::pictureInPicture);
    EXPECT_EQ(stage().placedForControl, studio.installationID);

    // The claim is copied out now because the asker is gone from the board once the answer is
    // handled.
    const auto claim = stage().desktopControlAsker->claim;
    auto answered =
        spawnTask(step.executor(), [&]() -> asio::awaitable<void> { co_await answers.answerPermission(claim, true); });
    step.runReady();
    ASSERT_EQ(approvals->stored().size(), 1U);
    EXPECT_EQ(approvals->stored()[0].computerKey, key);
    // The approval is already stored before time moves; the active status is checked after one
    // full waitingCheck on the virtual clock.
    clock->advance(DesktopControlHub::waitingCheck);
    EXPECT_EQ(told.back(), Status::active());
    EXPECT_EQ(stage().desktopControlAsker, std::nullopt);

    sessions.post({DesktopInputEvent(DesktopInputEvent::ButtonDown{DesktopPointerButton::left})}, studio.installationID,
                  connection);
    // Same computer, other connection: the press from connection 1 counts and this release from
    // connection 2 does not, so the poster holds 1 event. The button is therefore still down when
    // control ends.
    sessions.post({DesktopInputEvent(DesktopInputEvent::ButtonUp{DesktopPointerButton::left})}, studio.installationID,
                  stagetest::connectionNumbered(2));
    step.runReady();
    EXPECT_EQ(poster->posted().size(), 1U) << "only the controlling connection's input is posted";

    // The user puts the window back to full screen: control ends and nothing stays pressed.
    board->update(
        [](StageBoardState& state) { state.requestPlacement(StagePlacement::fullScreen, studio.installationID); });
    step.runReady();
    EXPECT_EQ(told.back(), Status::off(DesktopControlEnd::backToFullScreen));
    // One release answers the left button whose own release was dropped above.
    EXPECT_EQ(poster->releases(), 1);
    EXPECT_EQ(stage().placedForControl, std::nullopt);
    EXPECT_EQ(stage().placements.at(studio.installationID), StagePlacement::fullScreen);
}

TEST_F(StageDesktopControl, TheUsersRefusalEndsTheClaimAndRemembersNothing) {
    ask(true);
    ASSERT_TRUE(stage().desktopControlAsker);
    const auto claim = stage().desktopControlAsker->claim;
    auto answered =
        spawnTask(step.executor(), [&]() -> asio::awaitable<void> { co_await answers.answerPermission(claim, false); });
    step.runReady();
    EXPECT_EQ(told.back(), Status::off(DesktopControlEnd::declined));
    EXPECT_TRUE(approvals->stored().empty());
    EXPECT_EQ(stage().desktopControlAsker, std::nullopt);
    EXPECT_EQ(stage().placedForControl, std::nullopt);
    // Here nobody moves the window: the refusal alone brings it back from picture in picture.
    EXPECT_EQ(stage().placements.at(studio.installationID), StagePlacement::fullScreen);
}

} // namespace
} // namespace ov::stage_desktop_control_board_test
