#include "application/stage/SessionStageBoardAdapter.h"

#include <algorithm>

namespace ov {

DisplaySessionStatus SessionStageBoardAdapter::boardStatus(InstallationID computer, const SessionStatus& status) {
    DisplaySessionStatus entry;
    entry.peer = status.peer;
    entry.peer.installationID = computer;
    entry.lifetime = status.lifetime;
    entry.phase = status.phase;
    entry.shownConnection = status.shownConnection;
    entry.waitingNotice = status.waitingNotice;
    entry.link = status.link;
    entry.speedTestProgress = status.speedTestProgress;
    entry.keepsPanelAwake = status.keepsPanelAwake;
    entry.hasSurface = status.hasSurface;
    entry.awaitsFirstFrame = status.awaitsFirstFrame;
    entry.awaitsSetup = status.awaitsSetup;
    entry.isEncrypted = status.isEncrypted;
    entry.mobileStatus = status.mobileStatus;
    entry.isComputerUpdating = status.isComputerUpdating;
    entry.canWakeComputer = status.canWakeComputer;
    entry.canCloseApp = status.canCloseApp;
    entry.keyboardMouse = status.keyboardMouse;
    return entry;
}

void SessionStageBoardAdapter::publish(InstallationID computer, const SessionStatus& status) {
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

} // namespace ov
