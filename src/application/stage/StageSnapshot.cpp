/*
 * Derives what the stage windows draw from the board's state. snapshot() builds the waiting screen
 * first, then one window per computer that has one open, then the display-wide prompt, placement
 * and layout. The board's methods here are const, so both results follow from the state and
 * arguments alone.
 */
#include "application/stage/StageBoardState.h"
#include "application/stage/StageSnapshot.h"

#include <algorithm>

namespace ov {

std::vector<RememberedPeer> StageSnapshot::computersShowingPicture() const {
    std::vector<RememberedPeer> showing;
    for (const auto& window : windows) {
        if (window.phase.showsPicture()) {
            showing.push_back(window.computer);
        }
    }
    return showing;
}

StageWaitingScreen StageBoardState::waitingScreen(bool isSafeStart) const {
    StageWaitingScreen screen;
    screen.expectedComputer = expectedComputer;
    screen.listeningLink = listeningLink;
    screen.visibility = visibility;
    screen.isWakingExpectedComputer = expectedComputer && calledComputers.contains(expectedComputer->installationID);

    const bool anyPhase = std::any_of(computers.begin(), computers.end(),
                                      [](const StageComputer& entry) { return entry.status.phase.has_value(); });
    if (isSafeStart && !anyPhase) {
        screen.notices.push_back({WaitingScreenNotice::SafeStart{}});
    }
    if (visibility.kind == DisplayVisibility::Kind::hidden && visibility.hiddenReason) {
        screen.notices.push_back({WaitingScreenNotice::NotVisible{*visibility.hiddenReason}});
    }
    // Gathered over the display's own screen and every computer, so two scaled panels still give
    // one notice, placed after the per-computer ones.
    bool anyPanelScaled = isStageScreenScaled;
    for (const auto& entry : computers) {
        const auto& status = entry.status;
        if (status.waitingNotice) {
            screen.notices.push_back(*status.waitingNotice);
        }
        // A computer with an open window carries its speed test in that window (see snapshot()),
        // so a notice here would tell it twice.
        if (status.speedTestProgress && !status.hasOpenWindow()) {
            screen.notices.push_back({WaitingScreenNotice::SpeedTest{*status.speedTestProgress}});
        }
        anyPanelScaled = anyPanelScaled || status.isPanelScaled;
    }
    if (anyPanelScaled) {
        screen.notices.push_back({WaitingScreenNotice::ScaledDisplayMode{}});
    }
    return screen;
}

StageSnapshot StageBoardState::snapshot(const std::map<InstallationID, OverlayReadout>& readouts, bool isSafeStart) const {
    StageSnapshot snapshot;
    snapshot.waitingScreen = waitingScreen(isSafeStart);
    for (const auto& entry : computers) {
        const auto& status = entry.status;
        // The unconditional reads of status.phase below rely on hasOpenWindow() being false for an
        // entry without a phase.
        if (!status.hasOpenWindow()) {
            continue;
        }
        const InstallationID computer = status.computer();
        const bool connected = status.phase->kind == StagePhase::Kind::connected;
        StageWindow window;
        window.computer = status.peer.remembered();
        window.phase = *status.phase;
        window.link = status.link;
        window.speedTestProgress = status.speedTestProgress;
        window.awaitsSetup = status.awaitsSetup;
        window.isEncrypted = status.isEncrypted;
        window.keyboardMouse = status.keyboardMouse;
        window.canCloseApp = status.canCloseApp;
        window.standing = status.standing;
        // A toast kept on the entry is left out while the computer is not connected; if it shows
        // again on reconnecting, StageToastLedger counts it as fresh.
        window.toast = connected ? entry.toast : std::nullopt;
        window.canWakeComputer = status.phase->kind == StagePhase::Kind::computerAsleep && status.canWakeComputer;
        const auto placement = placements.find(computer);
        window.placement = placement == placements.end() ? StagePlacement::fullScreen : placement->second;
        if (connected) {
            const auto choice = statisticsChoices.find(computer);
            // The computer's own choice wins in both directions: with showsStatistics true and a
            // stored false, the overlay is off. Without a readout, statistics stays empty even
            // when the overlay is on.
            const bool overlayOn = choice == statisticsChoices.end() ? showsStatistics : choice->second;
            if (overlayOn) {
                if (const auto readout = readouts.find(computer); readout != readouts.end()) {
                    window.statistics = readout->second;
                }
            }
        }
        snapshot.windows.push_back(std::move(window));
    }
    snapshot.presentation = StagePresentation::standard;
    // The order decides: a prompt that holds pictures outranks one that is merely shown, and the
    // camera is named when both hold them.
    if (cameraPrompt == PermissionPromptState::holdingPictures) {
        snapshot.awaitsSystemPrompt = true;
        snapshot.heldForPermission = PermissionPrompt::camera;
    } else if (microphonePrompt == PermissionPromptState::holdingPictures) {
        snapshot.awaitsSystemPrompt = true;
        snapshot.heldForPermission = PermissionPrompt::microphone;
    } else if (cameraPrompt == PermissionPromptState::shown || microphonePrompt == PermissionPromptState::shown) {
        // This calls the board's own count, not the snapshot's list of the same name. A prompt
        // that is only shown is awaited while no picture runs, and heldForPermission stays empty.
        snapshot.awaitsSystemPrompt = computersShowingPicture() == 0;
    }
    // Looks at every stored placement, whether or not its computer has a window; a single picture
    // in picture among several full screen ones decides.
    snapshot.placement = std::any_of(placements.begin(), placements.end(),
                                     [](const auto& entry) { return entry.second == StagePlacement::pictureInPicture; })
                             ? StagePlacement::pictureInPicture
                             : StagePlacement::fullScreen;
    snapshot.layout = layout;
    snapshot.desktopControlAsker = desktopControlAsker;
    snapshot.settingsApp = settingsApp;
    return snapshot;
}

} // namespace ov
