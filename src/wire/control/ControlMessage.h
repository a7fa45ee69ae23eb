#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "wire/control/CameraMessages.h"
#include "wire/control/ClockProbes.h"
#include "wire/control/CursorMessages.h"
#include "wire/control/DesktopMessages.h"
#include "wire/control/DisplayRequest.h"
#include "wire/control/HealthBeat.h"
#include "wire/control/KeyboardMessages.h"
#include "wire/control/KeyboardMouseMessages.h"
#include "wire/control/MicrophonePermission.h"
#include "wire/control/PictureControl.h"
#include "wire/control/PointerMessages.h"
#include "wire/control/PowerRequest.h"
#include "wire/control/Refusal.h"
#include "wire/control/RemoteScreens.h"
#include "wire/control/SessionNotices.h"
#include "wire/control/SoundMessages.h"
#include "wire/control/SpeedTestMessages.h"
#include "wire/control/StagePresentation.h"
#include "wire/control/Greetings.h"
#include "wire/control/SessionSettings.h"
#include "wire/control/StatisticsReport.h"
#include "wire/control/StreamAnnouncement.h"
#include "wire/control/WakeAddresses.h"
#include "wire/control/WireDescriptions.h"
#include "wire/files/FilesSharingState.h"
#include "wire/framing/MessageKind.h"
#include "wire/text/ControlBody.h"

namespace ov::wire {

struct DecodedControlMessage;

/// One message of a session's control connection: exactly one body value of one of the
/// control kinds. The alternatives follow the message set's own case order, which is not
/// the order of the kind codes: map between them only through each body's `kind`.
class ControlMessage {
public:
    using Body = std::variant<
        DisplayGreeting, ComputerGreeting, Refusal, PanelChanged, SurfaceChanged, StreamAnnouncement, FrameAccepted,
        PictureRequest, TimeProbe, TimeReply, HealthBeat, StatisticsReport, CursorShape, CursorPosition, OverlayState,
        SpeedTestStart, SpeedTestCancel, SpeedTestReport, SleepNotice, GoodbyeNotice, LockState, BrightnessState,
        BrightnessRequest, SoundState, SoundVolumeState, SoundVolumeRequest, MicrophoneState, CameraState,
        CameraFormatRequest, TilesReceived, PointerEvents, Scroll, Magnify, PenEvents, SessionSettings, DisplayRequest,
        KeyboardState, KeyEvents, TextFocus, ComputerLockState, PowerRequest, WakeAddresses, StagePresentationRequest,
        StagePresentationState, DesktopControlRequest, DesktopControlState, DesktopInput, KeyboardMouseState,
        KeyboardMouseInput, FilesSharingState, WireRemoteScreens, WireRemoteScreenChoice, ComputerWakeAddresses,
        WakeNotice, MicrophonePermissionRequest, CameraPermissionRequest, CameraPictureRequest,
        MicrophonePermissionWithdrawal, CameraPermissionWithdrawal, WakeRequest, AppCloseRequest>;

    /// How many control messages there are: one per control kind.
    static constexpr std::size_t caseCount = std::variant_size_v<Body>;

    template <class T>
        requires ControlBody<std::remove_cvref_t<T>> && std::is_constructible_v<Body, T&&>
    ControlMessage(T&& body) : body_(std::forward<T>(body)) {}  // NOLINT(google-explicit-constructor)

    MessageKind kind() const noexcept;
    const Body& body() const noexcept { return body_; }
    /// The body when it is a `T`, else none.
    template <class T>
    const T* as() const noexcept { return std::get_if<T>(&body_); }

    /// "{", the body's members, "}". Throws only for the bodies whose writers refuse values
    /// their own readers would refuse.
    std::vector<std::uint8_t> encodedBody() const;
    /// The 6-byte envelope prefix and the body, ready to send; throws `messageTooLarge` when
    /// the body is longer than its kind's limit.
    std::vector<std::uint8_t> encoded() const;

    /// Reads a received control body of `kind`. Throws `unexpectedMessage` for a kind of
    /// another channel (without looking at the body), the parser's `malformedText`, and the
    /// body's own field faults.
    static DecodedControlMessage decode(MessageKind kind, std::span<const std::uint8_t> body);
    static DecodedControlMessage decode(MessageKind kind, const std::vector<std::uint8_t>& body);

    friend bool operator==(const ControlMessage&, const ControlMessage&) = default;

private:
    explicit ControlMessage(Body body) : body_(std::move(body)) {}
    Body body_;
};

/// A decoded message with what its reader did not take in (unrequested keys sorted, then the
/// recorded entries in reading order) and the members it moved into range (in reading order).
struct DecodedControlMessage {
    ControlMessage message;
    std::vector<std::string> ignoredFields;
    std::vector<std::string> clampedFields;
    friend bool operator==(const DecodedControlMessage&, const DecodedControlMessage&) = default;
};

/// True when `bytes` begins with `prefix`; an empty prefix always matches.
bool hasPrefix(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> prefix) noexcept;

}  // namespace ov::wire
