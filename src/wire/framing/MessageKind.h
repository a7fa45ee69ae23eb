/*
 * Gives each message kind a wire code and one table row with its token, channel, sender and body
 * limit. The functions declared at the end work on these kinds: `messageKind` turns a received
 * code into a kind, after which `travels`, `isSent` and `maximumControlBodyLength` can be asked
 * whether the connection, the sender and the body size fit. A new kind needs an enumerator, a row
 * and a larger array size here, and the source file's asserted counts and, for a code above 272,
 * its code space must follow.
 */
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "wire/framing/ChannelKind.h"
#include "wire/framing/WireRole.h"

namespace ov::wire {

/// Every kind of message the wire protocol knows; the value is the 16-bit wire code.
/// The codes are not contiguous: 0 and every code missing here name no kind.
enum class MessageKind : std::uint16_t {
    // Codes 1 to 56 run without a gap. Kinds below 256 travel on the control channel, except the
    // two datagram kinds `wakeCall` and `displayWakeCall`.
    displayGreeting = 1,
    computerGreeting = 2,
    // Either role may send this one, unlike the two greetings, which each belong to one side.
    refusal = 3,
    panelChanged = 4,
    surfaceChanged = 5,
    streamAnnouncement = 6,
    frameAccepted = 7,
    pictureRequest = 8,
    // Both roles send probes as well as replies, so the kind alone does not tell which side
    // started an exchange.
    timeProbe = 9,
    timeReply = 10,
    healthBeat = 11,
    statisticsReport = 12,
    // Has the largest fixed limit in the table, 2097152 bytes (2 MiB), against 1024 for
    // `cursorPosition`.
    cursorShape = 13,
    cursorPosition = 14,
    overlayState = 15,
    speedTestStart = 16,
    speedTestCancel = 17,
    // Comes from the display, while the start and the cancel come from the computer. Its limit is
    // 524288 bytes, far above their 1024.
    speedTestReport = 18,
    sleepNotice = 19,
    wakeNotice = 20,
    goodbyeNotice = 21,
    // Sent by the display; the computer's counterpart is `computerLockState`. Swapping the two
    // makes `isSent` fail for the role.
    lockState = 22,
    brightnessState = 23,
    // The computer sends this and the display sends `brightnessState`. The word endings are no
    // rule for the direction, though: `displayRequest` and `wakeRequest` come from the display,
    // and `keyboardMouseState` comes from the computer. The table's sender column decides.
    brightnessRequest = 24,
    soundState = 25,
    soundVolumeState = 26,
    soundVolumeRequest = 27,
    microphoneState = 28,
    microphonePermissionRequest = 29,
    cameraState = 30,
    cameraPermissionRequest = 31,
    cameraFormatRequest = 32,
    cameraPictureRequest = 33,
    microphonePermissionWithdrawal = 34,
    cameraPermissionWithdrawal = 35,
    tilesReceived = 36,
    pointerEvents = 37,
    scroll = 38,
    magnify = 39,
    penEvents = 40,
    sessionSettings = 41,
    displayRequest = 42,
    keyboardState = 43,
    keyEvents = 44,
    textFocus = 45,
    computerLockState = 46,
    // The display sends this one; `computerWakeAddresses` is the kind for the other direction.
    wakeAddresses = 47,
    powerRequest = 48,
    // Has no connection of its own: its row says `KindChannel::none`, so `travels` is false for
    // every channel. The row still sets a sender, the computer, and a limit of 1024 bytes.
    wakeCall = 49,
    stagePresentationRequest = 50,
    stagePresentationState = 51,
    desktopControlRequest = 52,
    desktopControlState = 53,
    // Input from the computer, whereas `keyboardMouseInput` is input from the display. Both have a
    // limit of 16384 bytes.
    desktopInput = 54,
    keyboardMouseState = 55,
    keyboardMouseInput = 56,
    // Travels on the control channel, unlike the files kinds from 260 on. The codes around it, 57
    // to 59 and 61 to 69, name no kind, so `messageKind` returns none for them.
    filesSharingState = 60,
    wakeRequest = 70,
    remoteScreens = 71,
    remoteScreenChoice = 72,
    computerWakeAddresses = 73,
    // The display's counterpart of `wakeCall`, likewise sent as a datagram and matched by no
    // channel.
    displayWakeCall = 74,
    appCloseRequest = 75,
    // From here on no kind uses the control channel. Codes 76 to 255 name no kind. This code needs
    // both bytes of the 16-bit field: little-endian, 256 is 00 01.
    videoFrame = 256,
    // This and `microphonePacket` are the two kinds `carriesSoundPacket` accepts. They use
    // different connections and opposite senders: the computer sends this one, the display the
    // other.
    soundPacket = 257,
    microphonePacket = 258,
    cameraFrame = 259,
    filesAccess = 260,
    filesRequest = 261,
    filesReply = 262,
    // The one files-channel kind that either role sends, and the one whose limit is computed, so
    // its row holds 0.
    fileContent = 263,
    filesChanged = 264,
    filesAsk = 265,
    // Codes 266 to 269 name no kind. Either role sends the item and the data, but only the display
    // sends `clipboardState`.
    clipboardItem = 270,
    clipboardData = 271,
    // The highest code. The lookup index in the source file has 273 slots, for 0 to 272, so a code
    // above this one needs a larger index.
    clipboardState = 272
};

/// Which connection a kind travels on; `none` kinds are only ever sent as datagrams.
enum class KindChannel : std::uint8_t { none, control, video, sound, microphone, camera, files, clipboard };
/// Which role sends a kind.
enum class KindSender : std::uint8_t { computer, display, either };

// One row of `messageKindTable`. `traits` hands out references to these rows, which stay valid for
// the whole run because the table is a constant with static storage.
struct MessageKindTraits {
    // The key of the row: the lookup index is built from this value and not from the row's
    // position.
    MessageKind kind;
    // Spelled like the enumerator; `toToken` returns this view of a string literal, so callers
    // need not copy it to keep it.
    std::string_view token;
    KindChannel channel;
    // `either` makes `isSent` true for both roles; otherwise exactly one role passes.
    KindSender sender;
    /// The largest body a reader accepts; 0 for the kinds whose limit is computed
    /// (see `MessageLimits::maximumBodyLength`).
    std::uint32_t maximumControlBodyLength;
};

// Rows may stand in any order, but each enumerator needs exactly one. Without a row, `traits` has
// nothing to find; with two, the later one wins in the index. The array size must equal the number
// of rows written, because a row left out at the end would be zero-filled and would claim code 0,
// which is meant to name no kind. Six rows hold a limit of 0: the video, sound, microphone and
// camera kinds, `fileContent` and `clipboardData`.
inline constexpr std::array<MessageKindTraits, 76> messageKindTable{{
    MessageKindTraits{MessageKind::displayGreeting, "displayGreeting", KindChannel::control, KindSender::display, 16384},
    MessageKindTraits{MessageKind::computerGreeting, "computerGreeting", KindChannel::control, KindSender::computer, 8192},
    MessageKindTraits{MessageKind::refusal, "refusal", KindChannel::control, KindSender::either, 1024},
    MessageKindTraits{MessageKind::panelChanged, "panelChanged", KindChannel::control, KindSender::display, 16384},
    MessageKindTraits{MessageKind::surfaceChanged, "surfaceChanged", KindChannel::control, KindSender::display, 1024},
    MessageKindTraits{MessageKind::streamAnnouncement, "streamAnnouncement", KindChannel::control, KindSender::computer, 4096},
    MessageKindTraits{MessageKind::frameAccepted, "frameAccepted", KindChannel::control, KindSender::display, 1024},
    MessageKindTraits{MessageKind::pictureRequest, "pictureRequest", KindChannel::control, KindSender::display, 1024},
    MessageKindTraits{MessageKind::timeProbe, "timeProbe", KindChannel::control, KindSender::either, 1024},
    MessageKindTraits{MessageKind::timeReply, "timeReply", KindChannel::control, KindSender::either, 1024},
    MessageKindTraits{MessageKind::healthBeat, "healthBeat", KindChannel::control, KindSender::computer, 4096},
    MessageKindTraits{MessageKind::statisticsReport, "statisticsReport", KindChannel::control, KindSender::display, 16384},
    MessageKindTraits{MessageKind::cursorShape, "cursorShape", KindChannel::control, KindSender::computer, 2097152},
    MessageKindTraits{MessageKind::cursorPosition, "cursorPosition", KindChannel::control, KindSender::computer, 1024},
    MessageKindTraits{MessageKind::overlayState, "overlayState", KindChannel::control, KindSender::computer, 1024},
    MessageKindTraits{MessageKind::speedTestStart, "speedTestStart", KindChannel::control, KindSender::computer, 1024},
    MessageKindTraits{MessageKind::speedTestCancel, "speedTestCancel", KindChannel::control, KindSender::computer, 1024},
    MessageKindTraits{MessageKind::speedTestReport, "speedTestReport", KindChannel::control, KindSender::display, 524288},
    MessageKindTraits{MessageKind::sleepNotice, "sleepNotice", KindChannel::control, KindSender::either, 1024},
    MessageKindTraits{MessageKind::wakeNotice, "wakeNotice", KindChannel::control, KindSender::either, 1024},
    MessageKindTraits{MessageKind::goodbyeNotice, "goodbyeNotice", KindChannel::control, KindSender::either, 1024},
    MessageKindTraits{MessageKind::lockState, "lockState", KindChannel::control, KindSender::display, 1024},
    MessageKindTraits{MessageKind::brightnessState, "brightnessState", KindChannel::control, KindSender::display, 1024},
    MessageKindTraits{MessageKind::brightnessRequest, "brightnessRequest", KindChannel::control, KindSender::computer, 1024},
    MessageKindTraits{MessageKind::soundState, "soundState", KindChannel::control, KindSender::display, 1024},
    MessageKindTraits{MessageKind::soundVolumeState, "soundVolumeState", KindChannel::control, KindSender::display, 1024},
    MessageKindTraits{MessageKind::soundVolumeRequest, "soundVolumeRequest", KindChannel::control, KindSender::computer, 1024},
    MessageKindTraits{MessageKind::microphoneState, "microphoneState", KindChannel::control, KindSender::display, 1024},
    MessageKindTraits{MessageKind::microphonePermissionRequest, "microphonePermissionRequest", KindChannel::control, KindSender::computer, 1024},
    MessageKindTraits{MessageKind::cameraState, "cameraState", KindChannel::control, KindSender::display, 1024},
    MessageKindTraits{MessageKind::cameraPermissionRequest, "cameraPermissionRequest", KindChannel::control, KindSender::computer, 1024},
    MessageKindTraits{MessageKind::cameraFormatRequest, "cameraFormatRequest", KindChannel::control, KindSender::computer, 1024},
    MessageKindTraits{MessageKind::cameraPictureRequest, "cameraPictureRequest", KindChannel::control, KindSender::computer, 1024},
    MessageKindTraits{MessageKind::microphonePermissionWithdrawal, "microphonePermissionWithdrawal", KindChannel::control, KindSender::computer, 1024},
    MessageKindTraits{MessageKind::cameraPermissionWithdrawal, "cameraPermissionWithdrawal", KindChannel::control, KindSender::computer, 1024},
    MessageKindTraits{MessageKind::tilesReceived, "tilesReceived", KindChannel::control, KindSender::display, 1024},
    MessageKindTraits{MessageKind::pointerEvents, "pointerEvents", KindChannel::control, KindSender::display, 8192},
    MessageKindTraits{MessageKind::scroll, "scroll", KindChannel::control, KindSender::display, 1024},
    MessageKindTraits{MessageKind::magnify, "magnify", KindChannel::control, KindSender::display, 1024},
    MessageKindTraits{MessageKind::penEvents, "penEvents", KindChannel::control, KindSender::display, 16384},
    MessageKindTraits{MessageKind::sessionSettings, "sessionSettings", KindChannel::control, KindSender::computer, 1024},
    MessageKindTraits{MessageKind::displayRequest, "displayRequest", KindChannel::control, KindSender::display, 1024},
    MessageKindTraits{MessageKind::keyboardState, "keyboardState", KindChannel::control, KindSender::display, 1024},
    MessageKindTraits{MessageKind::keyEvents, "keyEvents", KindChannel::control, KindSender::display, 16384},
    MessageKindTraits{MessageKind::textFocus, "textFocus", KindChannel::control, KindSender::computer, 1024},
    MessageKindTraits{MessageKind::computerLockState, "computerLockState", KindChannel::control, KindSender::computer, 1024},
    MessageKindTraits{MessageKind::wakeAddresses, "wakeAddresses", KindChannel::control, KindSender::display, 1024},
    MessageKindTraits{MessageKind::powerRequest, "powerRequest", KindChannel::control, KindSender::computer, 1024},
    MessageKindTraits{MessageKind::wakeCall, "wakeCall", KindChannel::none, KindSender::computer, 1024},
    MessageKindTraits{MessageKind::stagePresentationRequest, "stagePresentationRequest", KindChannel::control, KindSender::computer, 1024},
    MessageKindTraits{MessageKind::stagePresentationState, "stagePresentationState", KindChannel::control, KindSender::display, 1024},
    MessageKindTraits{MessageKind::desktopControlRequest, "desktopControlRequest", KindChannel::control, KindSender::computer, 1024},
    MessageKindTraits{MessageKind::desktopControlState, "desktopControlState", KindChannel::control, KindSender::display, 1024},
    MessageKindTraits{MessageKind::desktopInput, "desktopInput", KindChannel::control, KindSender::computer, 16384},
    MessageKindTraits{MessageKind::keyboardMouseState, "keyboardMouseState", KindChannel::control, KindSender::computer, 1024},
    MessageKindTraits{MessageKind::keyboardMouseInput, "keyboardMouseInput", KindChannel::control, KindSender::display, 16384},
    MessageKindTraits{MessageKind::filesSharingState, "filesSharingState", KindChannel::control, KindSender::display, 1024},
    MessageKindTraits{MessageKind::wakeRequest, "wakeRequest", KindChannel::control, KindSender::display, 1024},
    MessageKindTraits{MessageKind::remoteScreens, "remoteScreens", KindChannel::control, KindSender::computer, 16384},
    MessageKindTraits{MessageKind::remoteScreenChoice, "remoteScreenChoice", KindChannel::control, KindSender::display, 1024},
    MessageKindTraits{MessageKind::computerWakeAddresses, "computerWakeAddresses", KindChannel::control, KindSender::computer, 1024},
    MessageKindTraits{MessageKind::displayWakeCall, "displayWakeCall", KindChannel::none, KindSender::display, 1024},
    MessageKindTraits{MessageKind::appCloseRequest, "appCloseRequest", KindChannel::control, KindSender::computer, 1024},
    MessageKindTraits{MessageKind::videoFrame, "videoFrame", KindChannel::video, KindSender::computer, 0},
    MessageKindTraits{MessageKind::soundPacket, "soundPacket", KindChannel::sound, KindSender::computer, 0},
    MessageKindTraits{MessageKind::microphonePacket, "microphonePacket", KindChannel::microphone, KindSender::display, 0},
    MessageKindTraits{MessageKind::cameraFrame, "cameraFrame", KindChannel::camera, KindSender::display, 0},
    MessageKindTraits{MessageKind::filesAccess, "filesAccess", KindChannel::files, KindSender::display, 65536},
    MessageKindTraits{MessageKind::filesRequest, "filesRequest", KindChannel::files, KindSender::computer, 65536},
    MessageKindTraits{MessageKind::filesReply, "filesReply", KindChannel::files, KindSender::display, 1048576},
    MessageKindTraits{MessageKind::fileContent, "fileContent", KindChannel::files, KindSender::either, 0},
    MessageKindTraits{MessageKind::filesChanged, "filesChanged", KindChannel::files, KindSender::display, 262144},
    MessageKindTraits{MessageKind::filesAsk, "filesAsk", KindChannel::files, KindSender::computer, 1024},
    MessageKindTraits{MessageKind::clipboardItem, "clipboardItem", KindChannel::clipboard, KindSender::either, 1024},
    MessageKindTraits{MessageKind::clipboardData, "clipboardData", KindChannel::clipboard, KindSender::either, 0},
    MessageKindTraits{MessageKind::clipboardState, "clipboardState", KindChannel::clipboard, KindSender::display, 1024}
}};

// Defined here as `constexpr` because the source file calls it while building its index at compile
// time.
constexpr std::uint16_t rawValue(MessageKind kind) noexcept { return static_cast<std::uint16_t>(kind); }

/// The traits row of a kind; every enumerator has exactly one row.
const MessageKindTraits& traits(MessageKind kind) noexcept;

/// The kind with that wire code, or none for any other code (0 included).
std::optional<MessageKind> messageKind(std::uint16_t code) noexcept;

/// The case name, for logs.
std::string_view toToken(MessageKind kind) noexcept;

/// True when the kind's channel is that channel; `videoFrame` travels on every video stream.
bool travels(MessageKind kind, ChannelKind channel) noexcept;
/// True when the role sends the kind (both roles send the "either" kinds).
bool isSent(MessageKind kind, WireRole role) noexcept;
/// True for the control-channel kinds, which are exactly the control messages.
bool travelsOnControlChannel(MessageKind kind) noexcept;
// Compares against the two packet kinds directly and reads no table row.
bool carriesSoundPacket(MessageKind kind) noexcept;
// Returns the row's limit for kinds of other channels too: `filesReply` gives 1048576. A result of
// 0, as for `videoFrame`, means the limit is computed elsewhere and not that the body must be
// empty.
std::uint32_t maximumControlBodyLength(MessageKind kind) noexcept;

}  // namespace ov::wire
