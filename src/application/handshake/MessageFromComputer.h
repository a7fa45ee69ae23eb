/*
 * Gives each kind of message from a computer a small value type of its own, and joins them at the
 * end into one variant. A handler has to branch on the alternative held, because some kinds share
 * a payload type and others carry no data. Payloads are largely the system's own types, while time
 * probes, health beats and speed test messages keep their wire form. Comparing two variants needs
 * an equality from every alternative, so each struct defaults one. A new kind needs both its
 * struct here and a place in the variant.
 */
#pragma once

#include "application/handshake/AnnouncedStream.h"
#include "core/camera/CameraFormats.h"
#include "core/input/CursorPresence.h"
#include "core/input/DesktopInputEvent.h"
#include "core/input/KeyboardEvent.h"
#include "core/input/KeyboardMouseWindowFacts.h"
#include "core/input/StageRect.h"
#include "core/session/ClockSample.h"
#include "core/session/ComputerFacts.h"
#include "core/session/DisplaySessionEvent.h"
#include "core/session/PeerFarewell.h"
#include "core/session/Permissions.h"
#include "core/session/RemoteScreenList.h"
#include "core/session/TouchSessionSettings.h"
#include "core/sound/SoundVolume.h"
#include "core/time/MonotonicInstant.h"
#include "core/updates/PanelBrightness.h"
#include "core/wake/HardwareAddress.h"
#include "core/wake/PeerIPAddress.h"
#include "ports/stage/StageRecords.h"
#include "wire/control/ClockProbes.h"
#include "wire/control/HealthBeat.h"
#include "wire/control/SpeedTestMessages.h"

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace ov {

/// A computer's control message as the session understands it. Made only by
/// `DisplayHandshake::receive`, which has already dropped what this computer may not send and
/// converted wire units into the system's own.
namespace FromComputer {
struct Greeted {
    ComputerFacts facts;
    friend bool operator==(const Greeted&, const Greeted&) = default;
};
// Holds the same payload as `UnsupportedStream`; the alternative in the variant is all that tells
// the two apart, so the stream alone must not be taken as a sign that it can be shown.
struct StreamAnnounced {
    AnnouncedStream stream;
    friend bool operator==(const StreamAnnounced&, const StreamAnnounced&) = default;
};
struct UnsupportedStream {
    AnnouncedStream stream;
    friend bool operator==(const UnsupportedStream&, const UnsupportedStream&) = default;
};
struct Refused {
    PeerRefusal refusal;
    friend bool operator==(const Refused&, const Refused&) = default;
};
// The struct and its payload share a name. Inside this namespace a bare `TimeProbe` means the
// struct itself, so the member type needs its `wire::` prefix; the same holds for `HealthBeat`,
// `SpeedTestStart` and `SpeedTestCancel`.
struct TimeProbe {
    wire::TimeProbe probe;
    friend bool operator==(const TimeProbe&, const TimeProbe&) = default;
};
// Carries a finished core sample, unlike `TimeProbe`, which hands the probe on as it stands on the
// wire.
struct ClockSampled {
    ClockSample sample;
    friend bool operator==(const ClockSampled&, const ClockSampled&) = default;
};
struct HealthBeat {
    wire::HealthBeat beat;
    friend bool operator==(const HealthBeat&, const HealthBeat&) = default;
};
struct CursorImaged {
    CursorImage image;
    friend bool operator==(const CursorImaged&, const CursorImaged&) = default;
};
struct CursorPositioned {
    std::uint64_t sequence = 0;
    // The conversion from the wire divides millionths by 1,000,000 and does not clamp: 1,200,000
    // reads back as 1.2, so code that needs a place inside the screen has to check the range
    // itself.
    CursorPresence presence;
    // May be absent, so a reader must test it before computing an age from it.
    std::optional<MonotonicInstant> sampledAt;
    friend bool operator==(const CursorPositioned&, const CursorPositioned&) = default;
};
struct OverlayVisibility {
    bool visible = false;
    friend bool operator==(const OverlayVisibility&, const OverlayVisibility&) = default;
};
struct BrightnessRequested {
    PanelBrightness level;
    friend bool operator==(const BrightnessRequested&, const BrightnessRequested&) = default;
};
struct SoundVolumeRequested {
    SoundVolume volume;
    friend bool operator==(const SoundVolumeRequested&, const SoundVolumeRequested&) = default;
};
struct PermissionWithdrawn {
    // A default-built value names the camera prompt, so code that makes one has to set the prompt
    // explicitly for any other permission.
    PermissionPrompt prompt = PermissionPrompt::camera;
    friend bool operator==(const PermissionWithdrawn&, const PermissionWithdrawn&) = default;
};
struct CameraFormatRequested {
    CameraFormat format;
    friend bool operator==(const CameraFormatRequested&, const CameraFormatRequested&) = default;
};
struct SpeedTestStart {
    wire::SpeedTestStart start;
    friend bool operator==(const SpeedTestStart&, const SpeedTestStart&) = default;
};
struct SpeedTestCancel {
    wire::SpeedTestCancel cancel;
    friend bool operator==(const SpeedTestCancel&, const SpeedTestCancel&) = default;
};
struct SessionSettings {
    TouchSessionSettings settings;
    friend bool operator==(const SessionSettings&, const SessionSettings&) = default;
};
struct TextFocus {
    // None is news in itself: the message carried no focused field. It must be handled as a state,
    // not skipped as missing data.
    std::optional<TextFocusReport> report;
    friend bool operator==(const TextFocus&, const TextFocus&) = default;
};
struct PowerRequested {
    DisplaySleepCause cause = DisplaySleepCause::computerAsleep;
    friend bool operator==(const PowerRequested&, const PowerRequested&) = default;
};
struct PlacementRequested {
    // The same default as `StandingFacts::placement`, so both sides start from full screen when
    // nothing else is set.
    StagePlacement placement = StagePlacement::fullScreen;
    friend bool operator==(const PlacementRequested&, const PlacementRequested&) = default;
};
struct DesktopControlRequested {
    bool active = false;
    friend bool operator==(const DesktopControlRequested&, const DesktopControlRequested&) = default;
};
struct DesktopInput {
    std::vector<DesktopInputEvent> events;
    friend bool operator==(const DesktopInput&, const DesktopInput&) = default;
};
struct KeyboardMouseState {
    KeyboardMouseStatus status = KeyboardMouseStatus::turnedOff;
    friend bool operator==(const KeyboardMouseState&, const KeyboardMouseState&) = default;
};
// The conversion gives no list when the core rules reject the screens, so a converted list names
// at least one screen and includes the shown one.
struct RemoteScreens {
    RemoteScreenList list;
    friend bool operator==(const RemoteScreens&, const RemoteScreens&) = default;
};
// Texts that do not parse are dropped during conversion, so either list can be shorter than what
// was sent, or empty. Entries of `addresses` and `hosts` must therefore not be paired by index.
struct ComputerWakeAddresses {
    std::vector<HardwareAddress> addresses;
    // Independent of the lists: the port can be absent while addresses are present, and the other
    // way round.
    std::optional<std::uint16_t> wakePort;
    std::vector<PeerIPAddress> hosts;
    friend bool operator==(const ComputerWakeAddresses&, const ComputerWakeAddresses&) = default;
};
// One alternative for three wire messages, the sleep, goodbye and wake notices; the handler tells
// them apart by the `PeerNotice` inside. A goodbye without a reason arrives as `quitting`.
struct Notice {
    PeerNotice notice;
    friend bool operator==(const Notice&, const Notice&) = default;
};
// Carries both states, so false is a message too and means that the computer is not locked.
struct ComputerLocked {
    bool locked = false;
    friend bool operator==(const ComputerLocked&, const ComputerLocked&) = default;
};
// Empty on purpose of its meaning: the type is the whole request, and two values of it always
// compare equal. The same goes for the other structs below that have no members.
struct MicrophonePermissionRequested {
    friend bool operator==(const MicrophonePermissionRequested&, const MicrophonePermissionRequested&) = default;
};
struct CameraPermissionRequested {
    friend bool operator==(const CameraPermissionRequested&, const CameraPermissionRequested&) = default;
};
struct CameraPictureRequested {
    friend bool operator==(const CameraPictureRequested&, const CameraPictureRequested&) = default;
};
struct AppCloseRequested {
    friend bool operator==(const AppCloseRequested&, const AppCloseRequested&) = default;
};
// Kept apart from `Ignored` although both are empty: the type is the only thing that separates a
// broken rule from a message with nothing to act on. It carries no detail about what was wrong.
struct ProtocolViolation {
    friend bool operator==(const ProtocolViolation&, const ProtocolViolation&) = default;
};
struct Ignored {
    friend bool operator==(const Ignored&, const Ignored&) = default;
};
} // namespace FromComputer

using MessageFromComputer = std::variant<
    FromComputer::Greeted, FromComputer::StreamAnnounced, FromComputer::UnsupportedStream, FromComputer::Refused,
    FromComputer::TimeProbe, FromComputer::ClockSampled, FromComputer::HealthBeat, FromComputer::CursorImaged,
    FromComputer::CursorPositioned, FromComputer::OverlayVisibility, FromComputer::BrightnessRequested,
    FromComputer::SoundVolumeRequested, FromComputer::PermissionWithdrawn, FromComputer::CameraFormatRequested,
    FromComputer::SpeedTestStart, FromComputer::SpeedTestCancel, FromComputer::SessionSettings, FromComputer::TextFocus,
    FromComputer::PowerRequested, FromComputer::PlacementRequested, FromComputer::DesktopControlRequested,
    FromComputer::DesktopInput, FromComputer::KeyboardMouseState, FromComputer::RemoteScreens,
    FromComputer::ComputerWakeAddresses, FromComputer::Notice, FromComputer::ComputerLocked,
    FromComputer::MicrophonePermissionRequested, FromComputer::CameraPermissionRequested,
    FromComputer::CameraPictureRequested, FromComputer::AppCloseRequested, FromComputer::ProtocolViolation,
    FromComputer::Ignored>;

} // namespace ov
