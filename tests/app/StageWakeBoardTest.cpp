// The stage board as computer wake reads and writes it.

#include "app/StageWakeBoard.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <unordered_set>

namespace ov::app::stage_wake_board_test {
namespace {

/// A computer's status on the stage, with a surface, in the phase.
DisplaySessionStatus wakeBoardStatus(InstallationID computer, StagePhase phase) {
    DisplaySessionStatus status;
    status.peer.installationID = computer;
    status.peer.name = "Computer";
    status.lifetime = 1;
    status.phase = phase;
    // Lifetime and surface are the same for each status made here, so two reports differ only in
    // their computer and phase.
    status.hasSurface = true;
    return status;
}

TEST(StageWakeBoard, ReadsTheComputersAtTheirLockScreenAndShowsTheOnesCalled) {
    const auto shared = std::make_shared<StageBoard>();
    // The same board that the wake side holds, so what is reported here is seen there and what is
    // shown there can be read here.
    auto& board = *shared;
    StageWakeBoard wake(shared);
    EXPECT_TRUE(wake.lockedComputers().empty());
    const auto locked = InstallationID(Uuid::random());
    board.report(wakeBoardStatus(locked, StagePhase::computerLocked()));
    board.report(wakeBoardStatus(InstallationID(Uuid::random()), StagePhase::connected()));
    // Two computers are reported, but only the one whose phase is locked is in the answer.
    EXPECT_EQ(wake.lockedComputers(), std::unordered_set<InstallationID>{locked});

    const auto computer = InstallationID(Uuid::random());
    wake.showCalled({computer});
    EXPECT_EQ(board.states.value().calledComputers, std::set<InstallationID>{computer});
    // Each call replaces the whole set instead of adding to it, so an empty set is how the called
    // computers are cleared.
    wake.showCalled({});
    EXPECT_TRUE(board.states.value().calledComputers.empty());
}

} // namespace
} // namespace ov::app::stage_wake_board_test
