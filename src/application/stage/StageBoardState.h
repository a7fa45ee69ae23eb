#pragma once

#include "application/stage/DesktopControlAsk.h"
#include "application/stage/DisplaySessionStatus.h"
#include "application/stage/PermissionPromptState.h"
#include "application/stage/StageSideValues.h"
#include "application/stage/StageSnapshot.h"
#include "core/identity/Identifier.h"
#include "core/input/StageRect.h"
#include "core/link/LinkKind.h"
#include "core/settings/ListeningPort.h"
#include "core/settings/SettingValueTypes.h"
#include "core/updates/ComputerRoleAvailability.h"
#include "core/updates/UpdateStatus.h"
#include "ports/system/Diagnostics.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ov {

/// Everything the stage shows, as one value: the latest status of every connected computer's
/// session and the display-wide facts beside them, with the rules that run when a status is
/// recorded, a computer removed or a placement asked for (toasts, placements, counters), and the
/// values derived for the board's other readers. Pure: the stage board runs every change inside
/// its lock and publishes the result.
struct StageBoardState {
    std::optional<RememberedPeer> expectedComputer;
    std::optional<LinkKind> listeningLink;
    std::optional<ListeningPort> listeningPort;
    /// The fixed port another program holds, which the listener waits for.
    std::optional<ListeningPort> takenPort;
    DisplayVisibility visibility = DisplayVisibility::announcing();
    /// The statistics-overlay setting: the default for every computer.
    bool showsStatistics = false;
    bool isStageScreenScaled = false;
    PermissionPromptState microphonePrompt = PermissionPromptState::none;
    PermissionPromptState cameraPrompt = PermissionPromptState::none;
    StageLayout layout = StageLayout::separate;
    /// A layout chosen in the settings while computers were on the board: it takes effect when a
    /// computer next connects (a computer not on the board reports).
    std::optional<StageLayout> nextLayout;
    std::map<InstallationID, StagePlacement> placements;
    /// The computer whose window went into picture in picture for desktop control.
    std::optional<InstallationID> placedForControl;
    std::optional<DesktopControlAsk> desktopControlAsker;
    SettingsAppStyle settingsApp = SettingsAppStyle::systemSettings;
    /// Per-computer overrides of `showsStatistics`.
    std::map<InstallationID, bool> statisticsChoices;
    /// One entry per reported computer, in order of first report.
    std::vector<StageComputer> computers;
    /// The computers being called awake.
    std::set<InstallationID> calledComputers;
    std::vector<MobileStatus> waitingStatuses;
    /// Statuses kept for computers that went away, until they report again.
    std::vector<MobileStatusBoard::ComputerStatus> endedStatuses;
    std::int64_t firstFramesShown = 0;
    std::int64_t connectsShown = 0;
    std::int64_t handOverWaitsShown = 0;

    // Changes; the board runs each inside one of its updates.

    /// Adds or replaces the entry of the status's computer.
    void record(const DisplaySessionStatus& status);
    void remove(InstallationID computer);
    /// A placement asked for a computer, by the computer or by the user.
    void requestPlacement(StagePlacement placement, InstallationID computer);
    /// Puts the controlling computer's window (side by side: every window) into picture in picture.
    void placeForControl(InstallationID computer);
    /// Undoes `placeForControl` for this computer, returning to full screen unless `keepingPicture`.
    void endControlPlacement(InstallationID computer, bool keepingPicture);
    /// A new stage layout from the settings. While no computer is on the board it takes effect at
    /// once; otherwise it waits in `nextLayout` until a computer next connects, so the windows of
    /// the computers shown now stay as they are. Taking effect: every window back to full screen,
    /// the control placement forgotten. The layout in effect again changes nothing (and drops a
    /// waiting one).
    void changeLayout(StageLayout newLayout);

    // Derived values.

    /// Entries whose phase is lost (any cause) or connected.
    std::int64_t computersShowingPicture() const;
    OnboardingWaitingProgress waitingProgress() const;
    RunningSessionsOverview runningOverview() const;
    ComputerPresence computerPresence() const;
    MobileStatusBoard mobileStatuses() const;
    std::vector<DiagnosticsPeer> diagnosticsPeers() const;

    /// The stage snapshot: `readouts` holds each computer's latest statistics readout.
    StageSnapshot snapshot(const std::map<InstallationID, OverlayReadout>& readouts, bool isSafeStart) const;
    StageWaitingScreen waitingScreen(bool isSafeStart) const;

    friend bool operator==(const StageBoardState&, const StageBoardState&) = default;

private:
    void announceJoin(const PeerDescription& arriving);
    void settlePlacement();
    bool showsPicture(InstallationID computer) const;
    void place(InstallationID computer, StagePlacement placement);
    void placeEveryWindow(StagePlacement placement);
    void applyLayout(StageLayout newLayout);
    const StageComputer* entry(InstallationID computer) const;
};

} // namespace ov
