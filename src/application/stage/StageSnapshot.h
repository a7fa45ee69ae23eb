#pragma once

// StagePhase.h uses std::variant without including it.
#include <variant>

#include "application/stage/DesktopControlAsk.h"
#include "application/stage/PermissionPromptState.h"
#include "core/identity/Identifier.h"
#include "core/input/KeyboardMouseWindowFacts.h"
#include "core/input/StageRect.h"
#include "core/link/LinkKind.h"
#include "core/peer/ComputerStanding.h"
#include "core/peer/RememberedPeer.h"
#include "core/session/Permissions.h"
#include "core/session/StagePhase.h"
#include "core/session/WaitingScreenNotice.h"
#include "core/settings/SettingValueTypes.h"
#include "core/statistics/DisplayStatistics.h"
#include "core/time/ProgressFraction.h"
#include "core/updates/ComputerRoleAvailability.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ov {

/// How the stage windows are presented; fixed for the run by the role assembly.
enum class StagePresentation { standard, kiosk };

template <>
struct EnumTokens<StagePresentation> {
    static constexpr std::array<std::string_view, 2> tokens{"standard", "kiosk"};
};

/// One computer's picture window on the stage.
struct StageWindow {
    RememberedPeer computer;
    StagePhase phase;
    std::optional<LinkKind> link;
    std::optional<StageToast> toast;
    std::optional<ProgressFraction> speedTestProgress;
    bool awaitsSetup = false;
    bool isEncrypted = false;
    bool canWakeComputer = false;
    StagePlacement placement = StagePlacement::fullScreen;
    /// The statistics overlay's figures, when the overlay shows.
    std::optional<OverlayReadout> statistics;
    KeyboardMouseStatus keyboardMouse = KeyboardMouseStatus::unavailable;
    bool canCloseApp = false;
    ComputerStanding standing = ComputerStanding::stranger;

    friend bool operator==(const StageWindow&, const StageWindow&) = default;
};

/// What the display shows while it waits for a computer.
struct StageWaitingScreen {
    std::optional<RememberedPeer> expectedComputer;
    std::optional<LinkKind> listeningLink;
    DisplayVisibility visibility = DisplayVisibility::announcing();
    /// Every notice that applies, in the order they were found.
    std::vector<WaitingScreenNotice> notices;
    bool isWakingExpectedComputer = false;

    /// The notice to show: the first of the most prominent kind; none without notices.
    std::optional<WaitingScreenNotice> notice() const { return WaitingScreenNotice::prominent(notices); }

    friend bool operator==(const StageWaitingScreen&, const StageWaitingScreen&) = default;
};

/// The one value the stage windows are drawn from.
/// Each computer's latest statistics-overlay readout.
using OverlayReadouts = std::map<InstallationID, OverlayReadout>;

struct StageSnapshot {
    StageWaitingScreen waitingScreen;
    /// One window per computer with an open picture window, in the board's order of computers.
    std::vector<StageWindow> windows;
    StagePresentation presentation = StagePresentation::standard;
    /// A camera or microphone permission prompt is pending.
    bool awaitsSystemPrompt = false;
    /// Which permission holds the pictures back.
    std::optional<PermissionPrompt> heldForPermission;
    StagePlacement placement = StagePlacement::fullScreen;
    StageLayout layout = StageLayout::separate;
    /// The claim of the computer asking to control this machine's desktop.
    std::optional<DesktopControlAsk> desktopControlAsker;
    SettingsAppStyle settingsApp = SettingsAppStyle::systemSettings;

    /// The computers whose window shows a picture (lost or connected), in window order.
    std::vector<RememberedPeer> computersShowingPicture() const;

    friend bool operator==(const StageSnapshot&, const StageSnapshot&) = default;
};

} // namespace ov
