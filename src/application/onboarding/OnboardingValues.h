/*
 * Holds the values that describe how far the computer role has come with its displays: the session
 * stage, the connection progress around it, and the sound and microphone of each display.
 * `OnboardingConnectionProgress` carries the stage together with the display and lists that the
 * connect and cable pages are filled from. All are plain values with memberwise equality, so two
 * reports can be compared as a whole to see whether anything changed.
 */
#pragma once

#include "application/services/SectionValues.h"
#include "application/settings/KnownDisplay.h"
#include "core/identity/Identifier.h"
#include "core/link/LinkKind.h"
#include "core/link/LinkLocalTracker.h"
#include "core/peer/RememberedPeer.h"
#include "core/session/LossVerdict.h"
#include "core/session/ReconnectPolicy.h"
#include "core/sound/SoundDeviceStatus.h"

#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// The small values the onboarding's facts and context are made of.
namespace ov {

/// How far the computer role's session with the chosen display has come.
struct OnboardingSessionStage {
    struct NotStarted {
        friend bool operator==(const NotStarted&, const NotStarted&) = default;
    };
    struct Reaching {
        friend bool operator==(const Reaching&, const Reaching&) = default;
    };
    struct PastGreetings {
        friend bool operator==(const PastGreetings&, const PastGreetings&) = default;
    };
    struct HeldForSetup {
        friend bool operator==(const HeldForSetup&, const HeldForSetup&) = default;
    };
    struct Connected {
        friend bool operator==(const Connected&, const Connected&) = default;
    };
    struct NotAnswering {
        // The reply lives inside its alternative, so it disappears as soon as the stage changes;
        // the same holds for the reason in `Stopped`.
        NeighborReply reply;
        friend bool operator==(const NotAnswering&, const NotAnswering&) = default;
    };
    struct Stopped {
        IdleReason reason;
        friend bool operator==(const Stopped&, const Stopped&) = default;
    };

    // `NotStarted` comes first so that a default-constructed stage means no session yet. Moving
    // another alternative to the front would change that default.
    std::variant<NotStarted, Reaching, PastGreetings, HeldForSetup, Connected, NotAnswering, Stopped> value;

    static OnboardingSessionStage notStarted() { return {NotStarted{}}; }
    static OnboardingSessionStage reaching() { return {Reaching{}}; }
    static OnboardingSessionStage pastGreetings() { return {PastGreetings{}}; }
    static OnboardingSessionStage heldForSetup() { return {HeldForSetup{}}; }
    static OnboardingSessionStage connected() { return {Connected{}}; }
    static OnboardingSessionStage notAnswering(NeighborReply reply) { return {NotAnswering{reply}}; }
    static OnboardingSessionStage stopped(IdleReason reason) { return {Stopped{reason}}; }

    /// `pastGreetings`, `heldForSetup` or `connected`.
    bool isPastGreetings() const noexcept {
        // Built on `isOnTheDisplay`, so the two checks nest: `HeldForSetup` satisfies both,
        // `PastGreetings` only this one. Only the present stage counts, so `Stopped` gives false
        // even after a session that had been connected.
        return std::holds_alternative<PastGreetings>(value) || isOnTheDisplay();
    }
    /// `heldForSetup` or `connected`.
    bool isOnTheDisplay() const noexcept {
        return std::holds_alternative<HeldForSetup>(value) || std::holds_alternative<Connected>(value);
    }

    friend bool operator==(const OnboardingSessionStage&, const OnboardingSessionStage&) = default;
};

/// One display offered for choosing.
struct OnboardingDisplayChoice {
    RememberedPeer display;
    DeviceKind device = DeviceKind::computer;
    LinkKind link = LinkKind::unknown;

    friend bool operator==(const OnboardingDisplayChoice&, const OnboardingDisplayChoice&) = default;
};

/// The computer role's connection progress as its connection driver reports it.
struct OnboardingConnectionProgress {
    PeerSearchState search = PeerSearchState::searching();
    OnboardingSessionStage stage = OnboardingSessionStage::notStarted();
    // Empty while no display is known. The connect page then ignores the reasons held in `stage`.
    std::optional<KnownDisplay> display;
    std::vector<RememberedPeer> connectedDisplays;
    std::vector<OnboardingDisplayChoice> choices;
    // The cable page uses this list only while the cable is linked or plugged in without
    // Thunderbolt.
    std::vector<RememberedPeer> cableUsers;
    // Just a name, not a `RememberedPeer`, so it cannot be used to identify the display.
    std::optional<std::string> ipv6OffDisplay;

    friend bool operator==(const OnboardingConnectionProgress&, const OnboardingConnectionProgress&) = default;
};

/// The displays' sound as the computer role sees it.
struct SoundOverview {
    // Keyed by installation, so a display has at most one entry, and equality does not depend on
    // the order in which displays were added.
    std::map<InstallationID, DisplaySound> displays;
    SoundDeviceStatus device = SoundDeviceStatus::notInstalled;
    // Nothing in this type ties the identifier to a key in `displays`, so a lookup has to allow
    // for a missing entry.
    std::optional<InstallationID> defaultDisplay;

    friend bool operator==(const SoundOverview&, const SoundOverview&) = default;
};

/// The displays' microphones as the computer role sees them.
struct MicrophoneOverview {
    std::map<InstallationID, DisplayMicrophone> displays;
    std::optional<InstallationID> defaultDisplay;
    bool needsDeviceUpdate = false;

    friend bool operator==(const MicrophoneOverview&, const MicrophoneOverview&) = default;
};

} // namespace ov
