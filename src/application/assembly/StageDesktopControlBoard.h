#pragma once

#include "application/devices/DesktopControlBoard.h"

#include <memory>

namespace ov {

class StageBoard;

/// Desktop control's view of the display's stage board: each change is one update of the board,
/// applied under its lock and republished with everything derived from it.
class StageDesktopControlBoard final : public DesktopControlBoard {
public:
    explicit StageDesktopControlBoard(std::shared_ptr<StageBoard> board) : board_(std::move(board)) {}

    void placeForControl(InstallationID computer) override;
    void endControl(InstallationID computer, bool keepingPicture) override;
    void askForDesktopControl(std::optional<DesktopControlAsk> ask) override;
    std::optional<StagePlacement> placement(InstallationID computer) const override;
    AsyncQueue<Placements> placementUpdates() override;

private:
    /// Shared: the desktop control hub's tasks on its strand reach the board through this.
    std::shared_ptr<StageBoard> board_;
};

} // namespace ov
