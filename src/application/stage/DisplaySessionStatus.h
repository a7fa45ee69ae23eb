#pragma once

// StagePhase.h uses std::variant without including it.
#include <variant>

#include "core/identity/Identifier.h"
#include "core/input/KeyboardMouseWindowFacts.h"
#include "core/link/LinkKind.h"
#include "core/peer/PeerDescription.h"
#include "core/peer/RememberedPeer.h"
#include "core/quality/QualityLevel.h"
#include "core/session/MobileStatus.h"
#include "core/session/StagePhase.h"
#include "core/session/WaitingScreenNotice.h"
#include "core/time/ProgressFraction.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace ov {

/// The latest status of one computer's display session, as the session reports it to the stage
/// board after each settle pass. The peer's installation identifier names the board entry.
struct DisplaySessionStatus {
    PeerDescription peer;
    /// Raised by one each time the session begins a new lifetime.
    std::int64_t lifetime = 0;
    /// Absent when the session has no stage phase.
    std::optional<StagePhase> phase;
    /// The connection whose picture is shown.
    std::optional<ConnectionID> shownConnection;
    std::optional<WaitingScreenNotice> waitingNotice;
    std::optional<LinkKind> link;
    std::optional<QualityLevel> quality;
    std::optional<ProgressFraction> speedTestProgress;
    bool keepsPanelAwake = false;
    bool isPanelScaled = false;
    bool hasSurface = false;
    bool awaitsFirstFrame = false;
    bool awaitsSetup = false;
    bool isEncrypted = false;
    std::optional<MobileStatus> mobileStatus;
    bool isComputerUpdating = false;
    bool canWakeComputer = false;
    KeyboardMouseStatus keyboardMouse = KeyboardMouseStatus::unavailable;
    bool canCloseApp = false;

    InstallationID computer() const noexcept { return peer.installationID; }
    /// The session has an open window on the stage: a surface and a phase past waiting.
    bool hasOpenWindow() const noexcept {
        return hasSurface && phase.has_value() && phase->kind != StagePhase::Kind::waiting;
    }

    friend bool operator==(const DisplaySessionStatus&, const DisplaySessionStatus&) = default;
};

/// One computer on the stage board: its latest status, the toast its window shows, and the session
/// lifetime whose arrival was already announced to the other windows.
struct StageComputer {
    DisplaySessionStatus status;
    std::optional<StageToast> toast;
    std::optional<std::int64_t> announcedLifetime;

    friend bool operator==(const StageComputer&, const StageComputer&) = default;
};

/// Status lines for a touch display: those of the waiting screen and those of each computer.
struct MobileStatusBoard {
    struct ComputerStatus {
        RememberedPeer computer;
        MobileStatus status;
        friend bool operator==(const ComputerStatus&, const ComputerStatus&) = default;
    };

    std::vector<MobileStatus> waiting;
    std::vector<ComputerStatus> computers;

    friend bool operator==(const MobileStatusBoard&, const MobileStatusBoard&) = default;
};

} // namespace ov
