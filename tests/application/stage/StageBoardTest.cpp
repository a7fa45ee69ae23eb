/*
 * Checks what StageBoard publishes: the whole state, and separate values derived from it such as
 * placements, overview and counters. Tests write through report(), update() and
 * setShowsStatistics(), then drain streams to see which of them received something. A new stream
 * first delivers the current value, so it has to be drained once before an empty drain can mean
 * that nothing changed.
 */
#include "application/stage/StageBoard.h"
#include "core/concurrency/StepExecutor.h"

#include "application/stage/StageTestSupport.h"
#include "core/concurrency/StreamProbe.h"

#include <gtest/gtest.h>

#include <thread>

namespace ov::stage_board_test {
namespace {

using namespace stagetest;
using ov::testing::takeReady;


class StageBoardTest : public ::testing::Test {
protected:
    // Takes the values that are ready now and leaves the stream open, so the next call returns
    // only what was published in between.
    template <class T>
    std::vector<T> drain(AsyncQueue<T>& stream) {
        return takeReady(step, stream).values;
    }
    StepExecutor step;
    StageBoard board;
};

TEST_F(StageBoardTest, AFreshBoardHoldsTheInitialValues) {
    auto states = board.states.stream();
    auto waiting = board.waiting.stream();
    auto presence = board.computerPresence.stream();
    EXPECT_EQ(drain(states), std::vector<StageBoardState>{StageBoardState{}});
    EXPECT_EQ(drain(waiting), std::vector<OnboardingWaitingProgress>{OnboardingWaitingProgress{}});
    EXPECT_EQ(drain(presence), std::vector<ComputerPresence>{ComputerPresence::none});
    EXPECT_EQ(board.remotePicture.value(), std::nullopt);
}

TEST_F(StageBoardTest, AFirstFrameWakesOnlyTheStatesAndItsCounter) {
    auto status = connectedStatus(studio);
    // The first report must leave the frame pending, because a computer's first report never
    // counts as a first frame.
    status.awaitsFirstFrame = true;
    board.report(status);

    auto states = board.states.stream();
    auto firstFrames = board.firstFramesShown.stream();
    auto connects = board.connectsShown.stream();
    auto overview = board.overview.stream();
    auto placements = board.placements.stream();
    auto waiting = board.waiting.stream();
    // This and the drains below remove the starting values, so that what arrives later comes from
    // the second report alone.
    drain(states);
    EXPECT_EQ(drain(firstFrames), std::vector<std::int64_t>{0});
    EXPECT_EQ(drain(connects), std::vector<std::int64_t>{1});
    drain(overview);
    drain(placements);
    drain(waiting);

    // The only difference between the two reports. The counter goes from 0 to 1, while the other
    // derived values come out equal and are not sent again.
    status.awaitsFirstFrame = false;
    board.report(status);
    EXPECT_EQ(drain(states).size(), 1u);
    EXPECT_EQ(drain(firstFrames), std::vector<std::int64_t>{1});
    EXPECT_TRUE(drain(connects).empty());
    EXPECT_TRUE(drain(overview).empty());
    EXPECT_TRUE(drain(placements).empty());
    EXPECT_TRUE(drain(waiting).empty());
}

TEST_F(StageBoardTest, StatisticsChoicesAndLayoutChanges) {
    board.report(connectedStatus(studio));
    // A choice for one computer is stored in statisticsChoices, apart from the setting for all.
    board.setShowsStatistics(false, studio.installationID);
    EXPECT_EQ(board.states.value().statisticsChoices.size(), 1u);
    board.setShowsStatistics(true);
    EXPECT_TRUE(board.states.value().showsStatistics);
    EXPECT_TRUE(board.states.value().statisticsChoices.empty()) << "the global setting forgets every choice";

    board.update([](StageBoardState& state) { state.requestPlacement(StagePlacement::pictureInPicture, studio.installationID); });
    auto placements = board.placements.stream();
    EXPECT_EQ(drain(placements).at(0).at(studio.installationID), StagePlacement::pictureInPicture);
    // A layout chosen while the computer shows waits for the next computer to connect.
    board.update([](StageBoardState& state) { state.changeLayout(StageLayout::sideBySide); });
    EXPECT_TRUE(drain(placements).empty()) << "the shown window keeps its placement";
    // The laptop brings in the waiting layout, and the change of layout returns the studio from
    // picture in picture to full screen.
    board.report(connectedStatus(laptop));
    EXPECT_EQ(drain(placements).at(0).at(studio.installationID), StagePlacement::fullScreen);
    EXPECT_EQ(board.states.value().layout, StageLayout::sideBySide);
    // Already the layout in effect, so the placements are not published again.
    board.update([](StageBoardState& state) { state.changeLayout(StageLayout::sideBySide); });
    EXPECT_TRUE(drain(placements).empty());
}

TEST_F(StageBoardTest, WritersOnManyThreadsPublishConsistentStates) {
    std::vector<std::jthread> writers;
    for (int n = 1; n <= 4; ++n) {
        writers.emplace_back([this, n] {
            // Each thread reports for a computer of its own, so four entries remain however the
            // threads interleave.
            const auto peer = computerNumbered(n, "Computer");
            for (int i = 0; i < 50; ++i) {
                // The last argument runs 1, 2, 3, 1 and so on, so consecutive reports from one
                // thread differ.
                board.report(connectedStatus(peer, 1, i % 3 + 1));
            }
        });
    }
    // Destroying a jthread joins it, so all 200 reports are done before anything is read.
    // Otherwise the state could change between the reads below.
    writers.clear();
    const auto state = board.states.value();
    EXPECT_EQ(state.computers.size(), 4u);
    // Each derived value must match the final state. If two writers could publish out of order, an
    // older value might be left as the last one.
    EXPECT_EQ(board.placements.value(), state.placements);
    EXPECT_EQ(board.connectsShown.value(), state.connectsShown);
    EXPECT_EQ(board.overview.value(), state.runningOverview());
}

} // namespace
} // namespace ov::stage_board_test
