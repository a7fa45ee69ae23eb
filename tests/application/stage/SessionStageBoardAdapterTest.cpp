/*
 * Checks how SessionStageBoardAdapter copies a session's status into the board and answers that
 * session's questions about the other computers from the same board. Tests publish statuses under
 * a computer's installation ID, then read either the board's state or the adapter's queries. Both
 * are up to date as soon as publish() returns, so no executor is needed.
 */
#include "application/stage/SessionStageBoardAdapter.h"

#include "application/stage/StageTestSupport.h"

#include <gtest/gtest.h>

namespace ov::session_stage_board_adapter_test {
namespace {

using namespace stagetest;

TEST(SessionStageBoardAdapterTest, SessionsPublishIntoTheBoardAndSeeEachOther) {
    StageBoard board;
    SessionStageBoardAdapter adapter(board);
    const auto studio = computerNumbered(1, "Studio");
    const auto laptop = computerNumbered(2, "Laptop");

    DisplaySessionStatus status;
    status.peer = studio;
    status.lifetime = 3;
    status.phase = StagePhase::connected();
    status.hasSurface = true;
    status.awaitsFirstFrame = true;
    status.link = LinkKind::wifi;
    adapter.publish(studio.installationID, status);

    const auto state = board.states.value();
    ASSERT_EQ(state.computers.size(), 1u);
    EXPECT_EQ(state.computers[0].status.peer, studio);
    EXPECT_EQ(state.computers[0].status.lifetime, 3);
    EXPECT_EQ(state.computers[0].status.link, LinkKind::wifi);
    // The same entry is asked about from both sides. The laptop, which has published nothing, sees
    // the studio's surface; the studio gets false, because its own entry does not count as another
    // computer.
    EXPECT_TRUE(adapter.otherComputerHasSurface(laptop.installationID));
    EXPECT_TRUE(adapter.otherComputerAwaitsFirstFrame(laptop.installationID));
    EXPECT_FALSE(adapter.otherComputerHasSurface(studio.installationID));

    adapter.rememberComputer(laptop.remembered());
    EXPECT_EQ(board.states.value().expectedComputer, laptop.remembered());
}

// Guards the field-by-field copy. A new field in the status needs a line in both halves of this
// test, since nothing here notices a field that is neither set nor compared.
TEST(SessionStageBoardAdapterTest, EveryFactASessionStatesReachesItsBoardEntry) {
    const auto studio = computerNumbered(1, "Studio");
    DisplaySessionStatus status;
    status.peer = studio;
    status.lifetime = 2;
    status.phase = StagePhase::connected();
    // A random ID has no literal to compare with, so the check below reads it back from the
    // status.
    status.shownConnection = ConnectionID::random();
    status.link = LinkKind::ethernet;
    status.speedTestProgress = ProgressFraction(0.25);
    status.keepsPanelAwake = true;
    status.hasSurface = true;
    status.awaitsFirstFrame = true;
    status.awaitsSetup = true;
    status.isEncrypted = true;
    status.isComputerUpdating = true;
    status.canWakeComputer = true;
    status.canCloseApp = true;

    // boardStatus() is static, so the conversion can be checked without a board.
    const auto entry = SessionStageBoardAdapter::boardStatus(studio.installationID, status);
    EXPECT_EQ(entry.peer, studio);
    EXPECT_EQ(entry.lifetime, 2);
    EXPECT_EQ(entry.phase, StagePhase::connected());
    EXPECT_EQ(entry.shownConnection, status.shownConnection);
    EXPECT_EQ(entry.link, LinkKind::ethernet);
    EXPECT_EQ(entry.speedTestProgress, ProgressFraction(0.25));
    EXPECT_TRUE(entry.keepsPanelAwake);
    EXPECT_TRUE(entry.hasSurface);
    EXPECT_TRUE(entry.awaitsFirstFrame);
    EXPECT_TRUE(entry.awaitsSetup);
    EXPECT_TRUE(entry.isEncrypted);
    EXPECT_TRUE(entry.isComputerUpdating);
    EXPECT_TRUE(entry.canWakeComputer);
    EXPECT_TRUE(entry.canCloseApp);
}

TEST(SessionStageBoardAdapterTest, ComputersShowingAPictureAreTheConnectedAndTheLost) {
    StageBoard board;
    SessionStageBoardAdapter adapter(board);
    // Only the first two of these seven should count. The last one is a session that has stated no
    // phase at all.
    const std::optional<StagePhase> phases[] = {StagePhase::connected(), StagePhase::lost(LossCause::linkLost),
                                                StagePhase::waiting(), StagePhase::connecting(),
                                                StagePhase::computerAsleep(), StagePhase::computerLocked(),
                                                std::nullopt};
    std::uint8_t n = 1;
    for (const auto& phase : phases) {
        // Numbers 1 to 7 give each phase a computer of its own; with a shared ID, a later publish
        // would replace the earlier entry.
        const auto peer = computerNumbered(n++, "Computer");
        DisplaySessionStatus status;
        status.peer = peer;
        status.phase = phase;
        // Set for all seven, so the phase alone decides: counting surfaces would give 7 instead of
        // 2.
        status.hasSurface = true;
        adapter.publish(peer.installationID, status);
    }
    EXPECT_EQ(adapter.computersShowingPicture(), 2);
}

} // namespace
} // namespace ov::session_stage_board_adapter_test
