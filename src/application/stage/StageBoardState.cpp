#include "application/stage/StageBoardState.h"

#include <algorithm>
#include <utility>

namespace ov {

namespace {

bool isHandOverLoss(const std::optional<StagePhase>& phase) {
    if (!phase || phase->kind != StagePhase::Kind::lost || !phase->lossCause) {
        return false;
    }
    switch (*phase->lossCause) {
    case LossCause::computerSigningIn:
    case LossCause::computerSigningOut:
    case LossCause::computerRestarting:
        return true;
    default:
        return false;
    }
}

bool isConnected(const std::optional<StagePhase>& phase) {
    return phase && phase->kind == StagePhase::Kind::connected;
}

bool phaseShowsPicture(const std::optional<StagePhase>& phase) {
    return phase && phase->showsPicture();
}

bool isEndedStatus(const MobileStatus& status) {
    switch (status.kind) {
    case MobileStatus::Kind::computerStoppedSharing:
    case MobileStatus::Kind::computerNeedsUpdate:
    case MobileStatus::Kind::thisDeviceNeedsUpdate:
        return true;
    default:
        return false;
    }
}

} // namespace

const StageComputer* StageBoardState::entry(InstallationID computer) const {
    const auto found = std::find_if(computers.begin(), computers.end(),
                                    [&](const StageComputer& entry) { return entry.status.computer() == computer; });
    return found == computers.end() ? nullptr : &*found;
}

void StageBoardState::record(const DisplaySessionStatus& status) {
    const InstallationID computer = status.computer();
    auto existing = std::find_if(computers.begin(), computers.end(),
                                 [&](const StageComputer& entry) { return entry.status.computer() == computer; });
    const std::optional<DisplaySessionStatus> previous =
        existing == computers.end() ? std::nullopt : std::optional(existing->status);
    StageComputer updated = existing == computers.end() ? StageComputer{} : *existing;
    updated.status = status;
    if (existing == computers.end() && nextLayout) {
        // A computer connects: the layout chosen meanwhile takes effect before its window opens.
        applyLayout(*std::exchange(nextLayout, std::nullopt));
    }

    if (previous && previous->awaitsFirstFrame && !status.awaitsFirstFrame && status.hasSurface) {
        ++firstFramesShown;
    }
    if (isHandOverLoss(status.phase) && (!previous || !previous->phase || *previous->phase != *status.phase)) {
        ++handOverWaitsShown;
    }
    if (status.shownConnection && (!previous || previous->shownConnection != status.shownConnection)) {
        ++connectsShown;
    }
    bool announces = false;
    if (isConnected(status.phase) && !(previous && isConnected(previous->phase) && previous->lifetime == status.lifetime)) {
        announces = true;
        if (status.link && status.quality) {
            updated.toast = StageToast{StageToast::Connected{*status.link, *status.quality}};
        } else {
            updated.toast.reset();
        }
    }
    if (existing == computers.end()) {
        computers.push_back(updated);
    } else {
        *existing = updated;
    }
    std::erase_if(endedStatuses, [&](const MobileStatusBoard::ComputerStatus& ended) {
        return ended.computer.installationID == computer;
    });
    if (announces && updated.announcedLifetime != status.lifetime) {
        announceJoin(status.peer);
    }
    settlePlacement();
}

void StageBoardState::announceJoin(const PeerDescription& arriving) {
    for (auto& entry : computers) {
        if (entry.status.computer() == arriving.installationID) {
            entry.announcedLifetime = entry.status.lifetime;
        } else if (isConnected(entry.status.phase)) {
            entry.toast = StageToast{StageToast::ComputerJoined{arriving.name, arriving.modelFamily}};
        }
    }
}

void StageBoardState::remove(InstallationID computer) {
    if (const auto* found = entry(computer); found && found->status.mobileStatus && isEndedStatus(*found->status.mobileStatus)) {
        endedStatuses.push_back({found->status.peer.remembered(), *found->status.mobileStatus});
    }
    std::erase_if(computers, [&](const StageComputer& entry) { return entry.status.computer() == computer; });
    statisticsChoices.erase(computer);
    settlePlacement();
}

bool StageBoardState::showsPicture(InstallationID computer) const {
    const auto* found = entry(computer);
    return found != nullptr && phaseShowsPicture(found->status.phase);
}

std::int64_t StageBoardState::computersShowingPicture() const {
    return std::count_if(computers.begin(), computers.end(),
                         [](const StageComputer& entry) { return phaseShowsPicture(entry.status.phase); });
}

void StageBoardState::place(InstallationID computer, StagePlacement placement) {
    if (layout == StageLayout::sideBySide) {
        placeEveryWindow(placement);
    } else {
        placements[computer] = placement;
    }
}

void StageBoardState::placeEveryWindow(StagePlacement placement) {
    for (auto& [computer, current] : placements) {
        current = placement;
    }
}

void StageBoardState::settlePlacement() {
    const bool anyPictureInPicture = std::any_of(placements.begin(), placements.end(), [](const auto& entry) {
        return entry.second == StagePlacement::pictureInPicture;
    });
    const StagePlacement sideBySide = computersShowingPicture() > 0 && anyPictureInPicture
                                          ? StagePlacement::pictureInPicture
                                          : StagePlacement::fullScreen;
    std::map<InstallationID, StagePlacement> rebuilt;
    for (const auto& entry : computers) {
        const InstallationID computer = entry.status.computer();
        if (layout == StageLayout::sideBySide) {
            rebuilt[computer] = sideBySide;
        } else if (entry.status.hasOpenWindow()) {
            const auto current = placements.find(computer);
            rebuilt[computer] = current == placements.end() ? StagePlacement::fullScreen : current->second;
        } else {
            rebuilt[computer] = StagePlacement::fullScreen;
        }
    }
    placements = std::move(rebuilt);
    if (placedForControl) {
        const auto placed = placements.find(*placedForControl);
        if (placed == placements.end() || placed->second != StagePlacement::pictureInPicture) {
            placedForControl.reset();
        }
    }
}

void StageBoardState::requestPlacement(StagePlacement placement, InstallationID computer) {
    if (layout == StageLayout::separate) {
        if (placement == StagePlacement::pictureInPicture && !showsPicture(computer)) {
            return;
        }
        if (placedForControl == computer) {
            placedForControl.reset();
        }
    } else {
        placedForControl.reset();
    }
    place(computer, placement);
    settlePlacement();
}

void StageBoardState::placeForControl(InstallationID computer) {
    const auto current = placements.find(computer);
    if (current != placements.end() && current->second == StagePlacement::pictureInPicture) {
        return;
    }
    const bool canPlace = layout == StageLayout::separate ? showsPicture(computer) : computersShowingPicture() > 0;
    if (!canPlace) {
        return;
    }
    placedForControl = computer;
    place(computer, StagePlacement::pictureInPicture);
}

void StageBoardState::endControlPlacement(InstallationID computer, bool keepingPicture) {
    if (placedForControl != computer) {
        return;
    }
    placedForControl.reset();
    if (!keepingPicture) {
        place(computer, StagePlacement::fullScreen);
    }
}

void StageBoardState::changeLayout(StageLayout newLayout) {
    if (newLayout == layout || computers.empty()) {
        nextLayout.reset();
        applyLayout(newLayout);
        return;
    }
    nextLayout = newLayout;
}

void StageBoardState::applyLayout(StageLayout newLayout) {
    if (newLayout == layout) {
        return;
    }
    for (auto& [computer, placement] : placements) {
        placement = StagePlacement::fullScreen;
    }
    placedForControl.reset();
    layout = newLayout;
}

OnboardingWaitingProgress StageBoardState::waitingProgress() const {
    OnboardingWaitingProgress progress;
    const auto known = std::find_if(computers.begin(), computers.end(),
                                    [](const StageComputer& entry) { return entry.status.phase.has_value(); });
    progress.computer = known != computers.end() ? std::optional(known->status.peer.remembered()) : expectedComputer;
    const auto testing = std::find_if(computers.begin(), computers.end(),
                                      [](const StageComputer& entry) { return entry.status.speedTestProgress.has_value(); });
    if (testing != computers.end()) {
        progress.computerSpeedTest = testing->status.speedTestProgress;
    }
    progress.visibility = visibility;
    progress.isShowingPicture = computersShowingPicture() > 0;
    return progress;
}

RunningSessionsOverview StageBoardState::runningOverview() const {
    RunningSessionsOverview overview;
    for (const auto& entry : computers) {
        if (entry.status.hasOpenWindow()) {
            overview.peers.push_back(entry.status.peer);
            if (entry.status.statedKey) {
                overview.statedKeys.emplace(entry.status.computer(), *entry.status.statedKey);
            }
        }
    }
    if (listeningPort) {
        overview.listeningPorts.push_back(*listeningPort);
    }
    overview.takenPort = takenPort;
    return overview;
}

ComputerPresence StageBoardState::computerPresence() const {
    bool any = false;
    bool allUpdating = true;
    for (const auto& entry : computers) {
        const auto& status = entry.status;
        if (!status.phase || status.phase->kind == StagePhase::Kind::computerAsleep) {
            continue;
        }
        if (status.phase->kind == StagePhase::Kind::waiting && status.waitingNotice &&
            status.waitingNotice->value == WaitingScreenNotice{WaitingScreenNotice::Incompatible{UpdateRequirement::thisMachine}}.value) {
            continue;
        }
        any = true;
        allUpdating = allUpdating && status.isComputerUpdating;
    }
    if (!any) {
        return ComputerPresence::none;
    }
    return allUpdating ? ComputerPresence::updating : ComputerPresence::present;
}

MobileStatusBoard StageBoardState::mobileStatuses() const {
    MobileStatusBoard board;
    board.waiting = waitingStatuses;
    for (const auto& entry : computers) {
        if (entry.status.mobileStatus) {
            board.computers.push_back({entry.status.peer.remembered(), *entry.status.mobileStatus});
        }
    }
    board.computers.insert(board.computers.end(), endedStatuses.begin(), endedStatuses.end());
    return board;
}

std::vector<DiagnosticsPeer> StageBoardState::diagnosticsPeers() const {
    std::vector<DiagnosticsPeer> peers;
    for (const auto& entry : computers) {
        if (entry.status.hasOpenWindow()) {
            peers.push_back({entry.status.peer.name, entry.status.link, entry.status.quality});
        }
    }
    return peers;
}

} // namespace ov
