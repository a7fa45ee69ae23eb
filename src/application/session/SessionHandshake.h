#pragma once

#include "core/camera/CameraAvailability.h"
#include "core/display/DisplayPanel.h"
#include "core/input/StageRect.h"
#include "core/input/CursorPresence.h"
#include "core/input/DesktopInputEvent.h"
#include "core/input/KeyboardEvent.h"
#include "core/input/KeyboardMouseWindowFacts.h"
#include "core/identity/Identifier.h"
#include "core/session/ClockSample.h"
#include "core/session/ComputerFacts.h"
#include "core/session/DisplaySessionEvent.h"
#include "core/session/PeerFarewell.h"
#include "core/session/RemoteScreenList.h"
#include "core/session/TouchSessionSettings.h"
#include "core/updates/PanelBrightness.h"
#include "core/wake/PeerIPAddress.h"
#include "ports/stage/StageRecords.h"
#include "core/stream/StreamProfile.h"
#include "core/session/Permissions.h"
#include "core/sound/DisplayMicrophoneAvailability.h"
#include "core/sound/DisplaySoundState.h"
#include "core/sound/DisplayVolumeKeeper.h"
#include "core/sound/SoundCoding.h"
#include "core/sound/SoundVolume.h"
#include "core/time/MonotonicInstant.h"
#include "core/wake/HardwareAddress.h"
#include "ports/identity/ConnectionIdentity.h"
#include "wire/control/ControlMessage.h"
#include "wire/control/SpeedTestMessages.h"
#include "wire/media/WireTileGrid.h"

#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace ov::session {

/// A stream the computer announced on a connection, as the session keeps it.
struct AnnouncedStream {
    CaptureGeneration generation;
    std::uint8_t videoStreams = 1;
    /// What the stream carries: its format picks the frame assembler, and its pipeline is
    /// configured with it.
    StreamProfile profile;

    friend bool operator==(const AnnouncedStream&, const AnnouncedStream&) = default;
};

/// The connection handshake's reading of one control message from the computer: the cases the
/// session reduces and the ones it answers itself.
namespace Reading {
struct Greeted { ComputerFacts facts; friend bool operator==(const Greeted&, const Greeted&) = default; };
struct StreamAnnounced { AnnouncedStream stream; friend bool operator==(const StreamAnnounced&, const StreamAnnounced&) = default; };
struct UnsupportedStream { AnnouncedStream stream; friend bool operator==(const UnsupportedStream&, const UnsupportedStream&) = default; };
struct Refused { PeerRefusal refusal; friend bool operator==(const Refused&, const Refused&) = default; };
struct TimeProbeAsked { wire::TimeProbe probe; friend bool operator==(const TimeProbeAsked&, const TimeProbeAsked&) = default; };
struct ClockSampled { ClockSample sample; friend bool operator==(const ClockSampled&, const ClockSampled&) = default; };
struct PowerRequested { DisplaySleepCause cause = DisplaySleepCause::computerAsleep; friend bool operator==(const PowerRequested&, const PowerRequested&) = default; };
struct Notice { PeerNotice notice; friend bool operator==(const Notice&, const Notice&) = default; };
struct ComputerLocked { bool locked = false; friend bool operator==(const ComputerLocked&, const ComputerLocked&) = default; };
struct PermissionWithdrawn { PermissionPrompt prompt = PermissionPrompt::camera; friend bool operator==(const PermissionWithdrawn&, const PermissionWithdrawn&) = default; };
struct DesktopControlRequested { bool wanted = false; friend bool operator==(const DesktopControlRequested&, const DesktopControlRequested&) = default; };
struct DesktopInput { std::vector<DesktopInputEvent> events; friend bool operator==(const DesktopInput&, const DesktopInput&) = default; };
struct MicrophonePermissionRequested { friend bool operator==(const MicrophonePermissionRequested&, const MicrophonePermissionRequested&) = default; };
struct CursorMoved {
    std::uint64_t sequence = 0;
    CursorPresence presence;
    std::optional<MonotonicInstant> sampledAt;  ///< on the computer's clock
    friend bool operator==(const CursorMoved&, const CursorMoved&) = default;
};
struct AppCloseRequested { friend bool operator==(const AppCloseRequested&, const AppCloseRequested&) = default; };
struct CameraPermissionRequested { friend bool operator==(const CameraPermissionRequested&, const CameraPermissionRequested&) = default; };
struct CameraFormatRequested { CameraFormat format; friend bool operator==(const CameraFormatRequested&, const CameraFormatRequested&) = default; };
struct CameraPictureRequested { friend bool operator==(const CameraPictureRequested&, const CameraPictureRequested&) = default; };
struct SpeedTestStarted { wire::SpeedTestStart start; friend bool operator==(const SpeedTestStarted&, const SpeedTestStarted&) = default; };
struct SpeedTestCancelled { std::uint32_t test = 0; friend bool operator==(const SpeedTestCancelled&, const SpeedTestCancelled&) = default; };
struct HealthBeat { wire::HealthBeat beat; friend bool operator==(const HealthBeat&, const HealthBeat&) = default; };
struct ProtocolViolation { friend bool operator==(const ProtocolViolation&, const ProtocolViolation&) = default; };
struct SoundVolumeRequested { SoundVolume volume; friend bool operator==(const SoundVolumeRequested&, const SoundVolumeRequested&) = default; };
struct KeyboardMouseStated { KeyboardMouseStatus status = KeyboardMouseStatus::turnedOff; friend bool operator==(const KeyboardMouseStated&, const KeyboardMouseStated&) = default; };
struct CursorImaged { CursorImage image; friend bool operator==(const CursorImaged&, const CursorImaged&) = default; };
struct OverlayVisibility { bool visible = false; friend bool operator==(const OverlayVisibility&, const OverlayVisibility&) = default; };
struct BrightnessRequested { PanelBrightness level; friend bool operator==(const BrightnessRequested&, const BrightnessRequested&) = default; };
struct PlacementRequested { StagePlacement placement = StagePlacement::fullScreen; friend bool operator==(const PlacementRequested&, const PlacementRequested&) = default; };
struct SessionSettings { TouchSessionSettings settings; friend bool operator==(const SessionSettings&, const SessionSettings&) = default; };
struct TextFocus { std::optional<TextFocusReport> report; friend bool operator==(const TextFocus&, const TextFocus&) = default; };
struct RemoteScreens { RemoteScreenList list; friend bool operator==(const RemoteScreens&, const RemoteScreens&) = default; };
/// The addresses, wake port and hosts as the computer stated them, before they make a statement.
struct ComputerWakeAddresses {
    std::vector<HardwareAddress> addresses;
    std::optional<std::uint16_t> wakePort;
    std::vector<PeerIPAddress> hosts;
    friend bool operator==(const ComputerWakeAddresses&, const ComputerWakeAddresses&) = default;
};
struct Ignored { friend bool operator==(const Ignored&, const Ignored&) = default; };
} // namespace Reading

using MessageFromComputer =
    std::variant<Reading::Greeted, Reading::StreamAnnounced, Reading::UnsupportedStream, Reading::Refused,
                 Reading::TimeProbeAsked, Reading::ClockSampled, Reading::PowerRequested, Reading::Notice,
                 Reading::ComputerLocked, Reading::PermissionWithdrawn, Reading::DesktopControlRequested,
                 Reading::MicrophonePermissionRequested, Reading::CameraPermissionRequested,
                 Reading::AppCloseRequested, Reading::CursorMoved, Reading::SpeedTestStarted,
                 Reading::SpeedTestCancelled, Reading::HealthBeat, Reading::ProtocolViolation,
                 Reading::SoundVolumeRequested, Reading::DesktopInput, Reading::KeyboardMouseStated,
                 Reading::CameraFormatRequested, Reading::CameraPictureRequested, Reading::CursorImaged,
                 Reading::OverlayVisibility, Reading::BrightnessRequested, Reading::PlacementRequested,
                 Reading::SessionSettings, Reading::TextFocus, Reading::RemoteScreens,
                 Reading::ComputerWakeAddresses, Reading::Ignored>;

/// Which features the handshake agreed with the computer.
struct SharedFeatures {
    bool keyboardMouse = false;
    bool desktopControl = false;
    bool pictureInPicture = false;
    bool camera = false;
    bool microphone = false;
    bool sound = false;
    bool clipboard = false;
    bool secureScreen = false;
    bool closeApp = false;
    /// The computer may be told how to wake this machine.
    bool power = false;
    /// Touch input of a touch display goes to the computer.
    bool touch = false;
    /// The computer reports its screens for this display to choose from.
    bool remote = false;

    friend bool operator==(const SharedFeatures&, const SharedFeatures&) = default;
};

/// What a display session needs of one connection's handshake: reading the computer's messages,
/// the session event of a reading, the farewell and panel statements, and the agreed features.
/// One handshake belongs to one connection and is touched only by its session.
class SessionHandshake {
public:
    virtual ~SessionHandshake() = default;

    /// Reads one message that arrived at `at`; always answers exactly one reading.
    virtual MessageFromComputer receive(const wire::ControlMessage& message, MonotonicInstant at) = 0;
    /// The reducer event of a reading, for the cases that change the session's course.
    virtual std::optional<DisplaySessionEvent> sessionEvent(const MessageFromComputer& reading) const = 0;
    /// The farewell message for a notice this display gives.
    virtual wire::ControlMessage notice(PeerFarewell farewell) const = 0;
    /// The statement of this panel: the greeting the first time, afterwards a change message when
    /// something stated has changed, otherwise none.
    virtual std::optional<wire::ControlMessage> statement(const DisplayPanel& panel) = 0;
    /// The statement of this sound state when it differs from what was last stated; none otherwise
    /// (or when sound was not agreed). Recorded as stated until `statementNotSent` takes it back.
    virtual std::optional<wire::ControlMessage> soundStatement(const DisplaySoundState&) { return std::nullopt; }
    /// The statement of this display's volume when it differs from what was last stated; none
    /// otherwise (or when sound was not agreed). Recorded as stated until `statementNotSent`.
    virtual std::optional<wire::ControlMessage> volumeStatement(const DisplayVolumeReport&) { return std::nullopt; }
    /// The statement whether this machine shares files, when it differs from the one stated (none
    /// before the greeting or while the computer's files key is unknown). Recorded as stated until
    /// `statementNotSent` takes it back.
    virtual std::optional<wire::ControlMessage> filesStatement(bool) { return std::nullopt; }
    /// The statement of this machine's microphone (its availability, and whether its permission
    /// prompt holds the pictures) when it differs from the one stated; none before the greeting or
    /// without the microphone agreed. Recorded as stated until `statementNotSent`.
    virtual std::optional<wire::ControlMessage> microphoneStatement(DisplayMicrophoneAvailability, bool) {
        return std::nullopt;
    }
    /// The same for this machine's camera.
    virtual std::optional<wire::ControlMessage> cameraStatement(const DisplayCameraAvailability&, bool) {
        return std::nullopt;
    }
    /// The hardware addresses and wake-call port that wake this machine, when the list is not empty
    /// and differs from the one stated; none before the greeting or without power agreed.
    virtual std::optional<wire::ControlMessage> wakeAddressesStatement(const std::vector<HardwareAddress>&,
                                                                       std::optional<std::uint16_t>) {
        return std::nullopt;
    }
    /// Where the computer's picture is placed on the stage, when it differs from the placement
    /// stated (or none was); none before the greeting or without picture in picture agreed.
    virtual std::optional<wire::ControlMessage> placementStatement(StagePlacement) { return std::nullopt; }
    /// The last statement of `kind` could not be sent: it is not known to the computer, and the
    /// next statement of that kind says it again.
    virtual void statementNotSent(wire::MessageKind) {}
    /// Whether this display has stated its facts (its greeting went out).
    virtual bool hasStated() const = 0;
    /// The computer greeted and both protocol ranges meet.
    virtual bool isComputerAccepted() const = 0;
    virtual SharedFeatures shares() const = 0;
    /// How the computer's sound is coded, as agreed (16-bit samples unless Opus was).
    virtual SoundCoding soundCoding() const { return SoundCoding::pcm16; }
    /// The computer takes the Caps Lock key as an ordinary key (only with keyboard and mouse agreed).
    virtual bool computerTakesCapsLockKey() const { return false; }
    /// The computer is in its first set-up.
    virtual bool isComputerInSetup() const = 0;
    /// The computer's greeting facts, once read.
    virtual std::optional<ComputerFacts> computer() const = 0;
    /// The identity key the computer's files connections prove; none when it shares no files.
    virtual std::optional<PeerIdentityKey> computerFilesKey() const = 0;
    /// The identity key the computer stated in its greeting, which nothing on this connection
    /// proves; none when it named none.
    virtual std::optional<PeerIdentityKey> computerStatedKey() const { return std::nullopt; }
    /// The link as this display sees it and as the computer said it sees it; none before the
    /// computer's greeting was read.
    virtual std::optional<std::pair<LinkKind, LinkKind>> linkViews() const = 0;
    /// Why the computer last said it sleeps, as it told this display.
    virtual std::optional<wire::WireSleepReason> computerSleepReason() const = 0;
    /// The refusal sent to a computer whose protocol range this display does not meet.
    virtual wire::ControlMessage incompatibleRefusal() const = 0;
    /// The computer is refused only because its connection is plain where encryption is required.
    virtual bool refusesOnlyForBeingPlain() const { return false; }
    /// The refusal message for a stream this display does not take.
    virtual wire::ControlMessage unsupportedStreamRefusal() const = 0;
    /// The largest frame body the formats and block video last stated on the connection allow; none
    /// before anything was stated.
    virtual std::optional<std::uint32_t> statedFrameLimit() const { return std::nullopt; }
    /// The largest tile raster this display has offered on the connection; none without a BC7 offer.
    virtual std::optional<wire::WireTileLimits> tileLimits() const { return std::nullopt; }
    /// The computer's first picture of stream `generation` was shown here.
    virtual void pictureShown(CaptureGeneration) {}
};

} // namespace ov::session
