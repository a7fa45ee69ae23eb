#include "application/stage/SessionStageBoardAdapter.h"

#include "application/stage/StageTestSupport.h"

#include <gtest/gtest.h>

namespace ov {
namespace {

using namespace stagetest;

TEST(SessionStageBoardAdapterTest, SessionsPublishIntoTheBoardAndSeeEachOther) {
    StageBoard board;
    SessionStageBoardAdapter adapter(board);
    const auto studio = computerNumbered(1, "Studio");
    const auto laptop = computerNumbered(2, "Laptop");

    SessionStatus status;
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
    EXPECT_TRUE(adapter.otherComputerHasSurface(laptop.installationID));
    EXPECT_TRUE(adapter.otherComputerAwaitsFirstFrame(laptop.installationID));
    EXPECT_FALSE(adapter.otherComputerHasSurface(studio.installationID));

    adapter.rememberComputer(laptop.remembered());
    EXPECT_EQ(board.states.value().expectedComputer, laptop.remembered());
}

} // namespace
} // namespace ov
