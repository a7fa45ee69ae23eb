#pragma once

#include "core/identity/Identifier.h"
#include "core/input/KeyboardMouseWindowFacts.h"
#include "core/link/LinkKind.h"
#include "core/peer/PeerDescription.h"
#include "core/time/ProgressFraction.h"
#include "core/session/MobileStatus.h"
#include "core/session/StagePhase.h"
#include "core/session/WaitingScreenNotice.h"

#include <optional>

namespace ov {

/// What one display session shows of its computer on the stage: the stage phase, the link, the
/// picture and the live connection's facts. Published after every settle pass; equal values mean
/// nothing changed.
struct SessionStatus {
    PeerDescription peer;
    int lifetime = 0;
    std::optional<StagePhase> phase;
    std::optional<ConnectionID> shownConnection;
    std::optional<WaitingScreenNotice> waitingNotice;
    std::optional<LinkKind> link;
    std::optional<ProgressFraction> speedTestProgress;
    bool keepsPanelAwake = false;
    bool hasSurface = false;
    bool awaitsFirstFrame = false;
    bool awaitsSetup = false;
    bool isEncrypted = false;
    std::optional<MobileStatus> mobileStatus;
    bool isComputerUpdating = false;
    bool canWakeComputer = false;
    bool canCloseApp = false;
    /// The computer's keyboard-and-mouse channel; `unavailable` without one.
    KeyboardMouseStatus keyboardMouse = KeyboardMouseStatus::unavailable;

    friend bool operator==(const SessionStatus&, const SessionStatus&) = default;
};

/// Of the display's view of a link and the computer's, the lower-ranked one; the display's on a tie.
/// Ranks, lowest first: unknown, remote, deviceCable, usbNetwork, wifi, ethernet, thunderbolt.
LinkKind sessionLink(LinkKind displayView, LinkKind computerView) noexcept;

} // namespace ov
