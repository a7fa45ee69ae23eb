/*
 * Turns desktop control's calls into updates of the shared stage board, and reads placements back
 * from it as a single lookup or a stream.
 */
#include "application/assembly/StageDesktopControlBoard.h"

#include "application/stage/StageBoard.h"

namespace ov {

void StageDesktopControlBoard::placeForControl(InstallationID computer) {
    board_->update([computer](StageBoardState& state) { state.placeForControl(computer); });
}

void StageDesktopControlBoard::endControl(InstallationID computer, bool keepingPicture) {
    board_->update([computer, keepingPicture](StageBoardState& state) {
        // Cleared in the same update as the placement, so no watcher sees one change without the
        // other.
        state.desktopControlAsker.reset();
        state.endControlPlacement(computer, keepingPicture);
    });
}

void StageDesktopControlBoard::askForDesktopControl(std::optional<DesktopControlAsk> ask) {
    // Captured by reference and moved from, which relies on update running this once, before it
    // returns. nullopt clears the asker.
    board_->update([&ask](StageBoardState& state) { state.desktopControlAsker = std::move(ask); });
}

std::optional<StagePlacement> StageDesktopControlBoard::placement(InstallationID computer) const {
    // A local copy, so both iterators belong to one map.
    const auto placements = board_->placements.value();
    const auto found = placements.find(computer);
    if (found == placements.end()) {
        return std::nullopt;
    }
    return found->second;
}

AsyncQueue<DesktopControlBoard::Placements> StageDesktopControlBoard::placementUpdates() {
    return board_->placements.stream();
}

} // namespace ov
