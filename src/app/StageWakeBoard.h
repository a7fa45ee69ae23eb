#pragma once

#include "application/devices/ComputerWake.h"
#include "application/stage/StageBoard.h"

namespace ov::app {

/// What computer wake reads and writes of the stage board: the computers at their lock screen, and
/// the computers being called, each change one update of the board.
class StageWakeBoard final : public ComputerWakeBoard {
public:
    explicit StageWakeBoard(std::shared_ptr<StageBoard> board) : board_(std::move(board)) {}

    std::unordered_set<InstallationID> lockedComputers() const override {
        std::unordered_set<InstallationID> locked;
        for (const auto& entry : board_->states.value().computers) {
            const auto& phase = entry.status.phase;
            if (phase && phase->kind == StagePhase::Kind::computerLocked) {
                locked.insert(entry.status.computer());
            }
        }
        return locked;
    }
    void showCalled(std::unordered_set<InstallationID> computers) override {
        board_->update([called = std::set<InstallationID>(computers.begin(), computers.end())](StageBoardState& state) {
            state.calledComputers = called;
        });
    }

private:
    const std::shared_ptr<StageBoard> board_;
};

} // namespace ov::app
