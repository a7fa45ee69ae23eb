#pragma once

#include "application/handshake/ConnectionOffers.h"
#include "application/handshake/MessageFromComputer.h"
#include "application/handshake/StatedGlass.h"
#include "core/camera/CameraAvailability.h"
#include "core/format/BC7Offer.h"
#include "core/format/FormatOffer.h"
#include "core/identity/Identifier.h"
#include "core/input/StageRect.h"
#include "core/link/LinkKind.h"
#include "core/peer/PeerDescription.h"
#include "core/peer/SystemVersion.h"
#include "core/session/ComputerFacts.h"
#include "core/session/PeerFarewell.h"
#include "core/sound/DisplayMicrophoneAvailability.h"
#include "core/sound/DisplaySoundState.h"
#include "core/sound/DisplayVolumeKeeper.h"
#include "core/sound/SoundCoding.h"
#include "core/wake/HardwareAddress.h"
#include "ports/identity/ConnectionIdentity.h"
#include "wire/control/ControlMessage.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ov {

/// Which application variant is the display.
enum class DisplayApp { orvane, connect };

/// The display's side of the handshake on one connection of a computer: what this display offers
/// there, what was agreed once the computer greeted, the computer's facts, and every fact stated to
/// the computer so far. A plain value with no locks or tasks: its owner (the registry while it
/// admits the connection, the session afterwards) mutates it on its own actor and keeps the result.
///
/// A feature is in force only when this display offered it and the computer named it in its
/// greeting. Statements return the message to send, or nothing when there is nothing new to say;
/// they record the value as stated. A caller whose send fails calls `restoreStatement` so that the
/// fact is not taken as known to the computer and goes out again at the next statement.
class DisplayHandshake {
public:
    /// The panel, surface, format offers and BC7 offer as last stated.
    struct StatedFacts {
        wire::WirePanel panel;
        wire::WireSurface surface;
        std::vector<wire::WireFormatOffer> formats;
        std::optional<wire::WireBC7Offer> bc7;
        friend bool operator==(const StatedFacts&, const StatedFacts&) = default;
    };

    DisplayHandshake(ConnectionID connection, PeerDescription local, std::optional<SystemVersion> systemVersion,
                     LinkKind linkView);

    // What this display is and offers on the connection; set by whoever builds the handshake.
    ConnectionID connection;
    PeerDescription local;
    std::optional<SystemVersion> systemVersion;
    LinkKind linkView = LinkKind::unknown;
    bool offersSound = false;
    bool offersMicrophone = false;
    bool offersCamera = false;
    bool offersPower = false;
    bool offersPictureInPicture = false;
    bool offersDesktopControl = false;
    bool offersKeyboardMouse = false;
    bool offersFiles = false;
    bool offersRemote = false;
    bool offersClipboard = false;
    bool offersOpusSound = false;
    bool offersComputerWake = false;
    bool offersCloseApp = false;
    DisplayApp app = DisplayApp::orvane;
    DeviceKind device = DeviceKind::computer;
    bool requiresEncryption = false;
    bool isSealed = false;

    // What the computer said and what was agreed.
    std::optional<ComputerFacts> computer;
    bool sharesSound = false;
    SoundCoding soundCoding = SoundCoding::pcm16;
    std::optional<DisplaySoundState> statedSound;
    std::optional<DisplayVolumeReport> statedVolume;
    bool sharesMicrophone = false;
    std::optional<DisplayMicrophoneAvailability> statedMicrophone;
    bool statedMicrophoneHold = false;
    bool sharesCamera = false;
    std::optional<DisplayCameraAvailability> statedCamera;
    bool statedCameraHold = false;
    std::optional<PeerIdentityKey> computerFilesKey;
    /// The identity key the computer's greeting named, whatever it shares; none without one. Only
    /// stated: a files connection's proof is what shows the computer holds it.
    std::optional<PeerIdentityKey> computerStatedKey;
    std::optional<bool> statedFilesSharing;
    bool sharesTouch = false;
    bool sharesPower = false;
    std::vector<HardwareAddress> statedAddresses;
    /// The wake-call port stated with `statedAddresses`: a new port alone is news to the computer.
    std::optional<std::uint16_t> statedWakePort;
    bool sharesPictureInPicture = false;
    bool sharesDesktopControl = false;
    bool sharesKeyboardMouse = false;
    bool computerTakesCapsLockKey = false;
    bool sharesSecureScreen = false;
    bool sharesRemote = false;
    bool sharesClipboard = false;
    bool sharesComputerWake = false;
    bool sharesCloseApp = false;
    std::optional<wire::WireSleepReason> computerSleepReason;
    std::optional<StagePlacement> statedPlacement;
    bool isComputerInSetup = false;
    ConnectionOffers offers;
    StatedGlass glass;
    std::optional<CaptureGeneration> lastAnnounced;
    std::optional<StatedFacts> stated;

    /// The feature names this display offers, in their fixed order.
    std::vector<std::string> offeredFeatures() const;
    /// The display greeting; provisional (no panel, surface, formats or BC7 offer) unless both a
    /// panel that the wire can express and an offer list are given.
    wire::ControlMessage greeting(const std::optional<DisplayPanel>& panel,
                                  const std::optional<std::vector<FormatOffer>>& formatOffers,
                                  const std::optional<BC7Offer>& bc7) const;
    /// This display's own range for the wire, each version clamped to 1...65535.
    wire::ProtocolVersions ownVersions() const noexcept;

    /// Reads the computer's greeting: agrees the features and keeps the computer's facts. None when
    /// the facts cannot be made (an invalid protocol range); the handshake is then unchanged.
    std::optional<ComputerFacts> agree(const wire::ComputerGreeting& greeting);

    /// Translates one control message from the computer. Never fails: a message the computer may
    /// not send, or one of a feature that was not agreed, gives `Ignored`; an invalid greeting or
    /// remote-screen list gives `ProtocolViolation`. Desktop control and posted input also need a
    /// sealed connection: this machine's desktop is never driven over a plain link.
    MessageFromComputer receive(const wire::ControlMessage& message, MonotonicInstant arrivedAt);
    /// The reducer event for a translated message, or none when the session answers it itself.
    std::optional<DisplaySessionEvent> sessionEvent(const MessageFromComputer& message) const;

    /// The computer has greeted and its protocol range, capped on a plain link when encryption is
    /// required, overlaps this display's effective range.
    bool isComputerAccepted() const noexcept;
    bool hasStatedGreeting() const noexcept { return stated.has_value(); }
    /// The computer's facts with the range capped as `isComputerAccepted` sees it.
    std::optional<ComputerFacts> cappedComputer() const;

    // Statements (each records what it returns).
    std::optional<wire::ControlMessage> statement(const std::optional<DisplayPanel>& panel,
                                                  const std::vector<FormatOffer>& formatOffers,
                                                  const std::optional<BC7Offer>& bc7);
    std::optional<wire::ControlMessage> soundStatement(const DisplaySoundState& state);
    std::optional<wire::ControlMessage> volumeStatement(const DisplayVolumeReport& report);
    std::optional<wire::ControlMessage> microphoneStatement(DisplayMicrophoneAvailability availability, bool holdsPicture);
    std::optional<wire::ControlMessage> cameraStatement(const DisplayCameraAvailability& availability, bool holdsPicture);
    std::optional<wire::ControlMessage> placementStatement(StagePlacement placement);
    std::optional<wire::ControlMessage> filesStatement(bool sharing);
    std::optional<wire::ControlMessage> wakeAddressesStatement(const std::vector<HardwareAddress>& addresses,
                                                               std::optional<std::uint16_t> wakePort);
    /// Takes back the statement of `kind` after its send failed: the stated record of that kind
    /// returns to what `before` (the handshake as it was before the statement) held.
    void restoreStatement(wire::MessageKind kind, const DisplayHandshake& before);

    // Notices and refusals.
    wire::ControlMessage notice(const PeerNotice& notice) const;
    /// Refuses with this display's effective range (a display that requires encryption states 2 as
    /// its oldest version).
    wire::ControlMessage incompatibilityRefusal() const;
    wire::ControlMessage unsupportedStreamRefusal() const;
    /// The computer would have been accepted but for the encryption requirement on a plain link.
    bool refusesOnlyForBeingPlain() const noexcept;

    friend bool operator==(const DisplayHandshake&, const DisplayHandshake&) = default;

private:
    std::optional<ProtocolVersionRange> cappedComputerRange() const noexcept;
    ProtocolVersionRange capped(const ProtocolVersionRange& stated) const noexcept;
    ProtocolVersionRange effectiveRange() const noexcept;
};

namespace mapping {
/// A refusal this display sends: `incompatible` with its range clamped to 1...65535,
/// `unsupportedStream`, or `declined` without a reason.
wire::Refusal refusal(const PeerRefusal& refusal, wire::ProtocolVersions own);
/// A refusal the computer sent, read against this display's versions.
PeerRefusal peerRefusal(const wire::Refusal& refusal, wire::ProtocolVersions own);
} // namespace mapping

} // namespace ov

template <>
struct std::hash<ov::DisplayHandshake::StatedFacts> {
    std::size_t operator()(const ov::DisplayHandshake::StatedFacts& f) const noexcept {
        std::size_t seed = ov::hashValues(f.panel, f.surface, f.bc7);
        ov::hashRange(seed, f.formats);
        return seed;
    }
};
