#pragma once

// StagePhase.h uses std::variant without including it.
#include <variant>

#include "core/identity/Identifier.h"
#include "core/input/KeyboardMouseWindowFacts.h"
#include "core/link/LinkKind.h"
#include "core/peer/ComputerStanding.h"
#include "core/peer/PeerDescription.h"
#include "core/quality/QualityLevel.h"
#include "core/time/ProgressFraction.h"
#include "core/session/MobileStatus.h"
#include "core/session/StagePhase.h"
#include "core/session/WaitingScreenNotice.h"
#include "ports/identity/ConnectionIdentity.h"

#include <cstdint>
#include <optional>

namespace ov {

/// What one display session shows of its computer on the stage: the stage phase, the link, the
/// picture and the live connection's facts. The session publishes it after every settle pass (equal
/// values mean nothing changed), and it is the computer's entry on the stage board as it stands;
/// the peer's installation identifier names the entry.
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
    /// The identity key the computer named in its greeting on the live connection, proven or not:
    /// what tells computers of one name apart where they are listed.
    std::optional<PeerIdentityKey> statedKey;
    /// How far this display trusts the computer: the stage lets the person's own come before
    /// strangers' (see `ComputerStanding`).
    ComputerStanding standing = ComputerStanding::stranger;

    InstallationID computer() const noexcept { return peer.installationID; }
    /// The session has an open window on the stage: a surface and a phase past waiting.
    bool hasOpenWindow() const noexcept {
        return hasSurface && phase.has_value() && phase->kind != StagePhase::Kind::waiting;
    }

    friend bool operator==(const DisplaySessionStatus&, const DisplaySessionStatus&) = default;
};

/// Of the display's view of a link and the computer's, the lower-ranked one; the display's on a tie.
/// Ranks, lowest first: unknown, remote, deviceCable, usbNetwork, wifi, ethernet, thunderbolt.
LinkKind sessionLink(LinkKind displayView, LinkKind computerView) noexcept;

} // namespace ov
