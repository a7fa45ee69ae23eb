#include "application/stage/SessionStageBoardAdapter.h"

#include <algorithm>

namespace ov {

DisplaySessionStatus SessionStageBoardAdapter::boardStatus(InstallationID computer, const DisplaySessionStatus& status) {
    DisplaySessionStatus entry = status;
    entry.peer.installationID = computer;
    return entry;
}

void SessionStageBoardAdapter::publish(InstallationID computer, const DisplaySessionStatus& status) {
    board_.report(boardStatus(computer, status));
}

bool SessionStageBoardAdapter::otherComputerHasSurface(InstallationID self) const {
    const auto state = board_.states.value();
    return std::any_of(state.computers.begin(), state.computers.end(), [self](const StageComputer& entry) {
        return entry.status.computer() != self && entry.status.hasSurface;
    });
}

bool SessionStageBoardAdapter::otherComputerAwaitsFirstFrame(InstallationID self) const {
    const auto state = board_.states.value();
    return std::any_of(state.computers.begin(), state.computers.end(), [self](const StageComputer& entry) {
        return entry.status.computer() != self && entry.status.hasSurface && entry.status.awaitsFirstFrame;
    });
}

std::int64_t SessionStageBoardAdapter::computersShowingPicture() const {
    return board_.states.value().computersShowingPicture();
}

StagePlacement SessionStageBoardAdapter::placement(InstallationID computer) const {
    const auto placements = board_.placements.value();
    const auto found = placements.find(computer);
    return found == placements.end() ? StagePlacement::fullScreen : found->second;
}

void SessionStageBoardAdapter::requestPlacement(StagePlacement placement, InstallationID computer) {
    board_.update([placement, computer](StageBoardState& state) { state.requestPlacement(placement, computer); });
}

} // namespace ov
