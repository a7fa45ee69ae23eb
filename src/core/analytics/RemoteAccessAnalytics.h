#pragma once

#include "core/analytics/AnalyticsBuckets.h"
#include "core/analytics/AnalyticsPackageEvent.h"
#include "core/analytics/RemotePathTrials.h"
#include "core/clipboard/ClipboardTally.h"
#include "core/common/EnumTokens.h"
#include "core/link/LinkKind.h"
#include "core/quality/QualityLevel.h"
#include "core/session/RemoteConnectState.h"
#include "core/session/RemoteDeviceSettings.h"
#include "core/session/RemoteLinkFacts.h"
#include "core/session/RemoteStatus.h"
#include "core/statistics/DisplayStatistics.h"
#include "core/statistics/LatencySummary.h"
#include "core/statistics/RemotePictureFigures.h"
#include "core/time/TimeSpan.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>

namespace ov {

// What product analytics counts of remote access, in which a device views and controls a
// computer. This program never starts remote access; the vocabulary is part of the closed
// catalogue all the same.

/// Why turning remote access on was blocked.
enum class RemoteAccessBlock { ownerCheckCancelled, serviceUnreachable };
template <> struct EnumTokens<RemoteAccessBlock> {
    static constexpr std::array<std::string_view, 2> tokens{"ownerCheckCancelled", "serviceUnreachable"};
};

/// How a time of private use at the computer ended.
enum class PrivateUseEnd { sessionsEnded, lockedAtComputer, settingOff, quit, failed };
template <> struct EnumTokens<PrivateUseEnd> {
    static constexpr std::array<std::string_view, 5> tokens{"sessionsEnded", "lockedAtComputer", "settingOff", "quit", "failed"};
};

/// How a pairing asked at the computer ended.
enum class RemotePairingOutcome { added, declined, wrongCode, expired, failed };
template <> struct EnumTokens<RemotePairingOutcome> {
    static constexpr std::array<std::string_view, 5> tokens{"added", "declined", "wrongCode", "expired", "failed"};
};

/// Why a connection from a device failed at the computer.
enum class RemoteConnectFailureReason { linkLost, closedByDevice, noScreen, screenRecordingMissing, version, failed };
template <> struct EnumTokens<RemoteConnectFailureReason> {
    static constexpr std::array<std::string_view, 6> tokens{"linkLost", "closedByDevice", "noScreen", "screenRecordingMissing", "version", "failed"};
};

/// Where a device's pairing began.
enum class PairingOrigin { scanner, link };
template <> struct EnumTokens<PairingOrigin> {
    static constexpr std::array<std::string_view, 2> tokens{"scanner", "link"};
};

/// The network of the connecting device.
enum class RemoteNetworkKind { wifi, cellular, wired, none };
template <> struct EnumTokens<RemoteNetworkKind> {
    static constexpr std::array<std::string_view, 4> tokens{"wifi", "cellular", "wired", "none"};
};

/// How the viewer changed screens.
enum class ScreenSwitchMethod { swipe, picker, pointer, accessibility };
template <> struct EnumTokens<ScreenSwitchMethod> {
    static constexpr std::array<std::string_view, 4> tokens{"swipe", "picker", "pointer", "accessibility"};
};

/// A change to the groups of paired computers.
enum class RemoteGroupAction { created, renamed, deleted, moved };
template <> struct EnumTokens<RemoteGroupAction> {
    static constexpr std::array<std::string_view, 4> tokens{"created", "renamed", "deleted", "moved"};
};

/// Why a remote session ended.
enum class RemoteSessionEndReason { endedByDevice, endedByComputer, stoppedAtComputer, removed, accessOff, replaced, linkLost, noScreen, sharingStopped, disconnected, away, locked, failed };
template <> struct EnumTokens<RemoteSessionEndReason> {
    static constexpr std::array<std::string_view, 13> tokens{"endedByDevice", "endedByComputer", "stoppedAtComputer", "removed", "accessOff", "replaced", "linkLost", "noScreen", "sharingStopped", "disconnected", "away", "locked", "failed"};
};

/// A viewer feature used in a session.
enum class RemoteFeature { keyboard, keyRow, sound, microphone, zoom, trackpad, viewOnly, screens };
template <> struct EnumTokens<RemoteFeature> {
    static constexpr std::array<std::string_view, 8> tokens{"keyboard", "keyRow", "sound", "microphone", "zoom", "trackpad", "viewOnly", "screens"};
};

/// A remote-access screen, for screen views.
enum class RemoteAnalyticsScreen { welcome, setUpComputer, addComputer, scanner, pairingLink, pairingQuestion, pairingDigits, pairingReady, computers, connecting, viewer, allScreens, controls, settings, addDevice };
template <> struct EnumTokens<RemoteAnalyticsScreen> {
    static constexpr std::array<std::string_view, 15> tokens{"welcome", "setUpComputer", "addComputer", "scanner", "pairingLink", "pairingQuestion", "pairingDigits", "pairingReady", "computers", "connecting", "viewer", "allScreens", "controls", "settings", "addDevice"};
};

/// The session end a closing of the remote-device link implies; none for closings that are not
/// reported as a session's end.
std::optional<RemoteSessionEndReason> remoteSessionEndReason(RemoteLinkCloseReason closing) noexcept;

/// How one pairing or connection attempt from a device ended.
struct RemoteAttemptResult {
    struct Succeeded {
        friend bool operator==(const Succeeded&, const Succeeded&) = default;
    };
    struct Cancelled {
        friend bool operator==(const Cancelled&, const Cancelled&) = default;
    };
    std::variant<Succeeded, Cancelled, RemoteFailure> value;

    /// "succeeded", "cancelled", or the failure's case name.
    std::string_view token() const noexcept;
    friend bool operator==(const RemoteAttemptResult&, const RemoteAttemptResult&) = default;
};

/// One connection attempt made from a device.
struct RemoteConnectSummary {
    RemoteAttemptResult result;
    RemoteConnectStage stage{};
    std::optional<RemotePathKind> path;
    WaitBucket wait = WaitBucket::underOneSecond;
    RemotePathTrials paths;
    RemoteNetworkKind network = RemoteNetworkKind::none;

    static RemoteConnectSummary make(RemoteAttemptResult result, RemoteConnectStage stage,
                                     std::optional<RemotePathKind> path, TimeSpan wait, RemotePathTrials paths,
                                     RemoteNetworkKind network);
    friend bool operator==(const RemoteConnectSummary&, const RemoteConnectSummary&) = default;
};

/// The start of a remote session on the computer.
struct RemoteSessionStart {
    std::optional<RemotePathKind> path;
    DeviceKind device = DeviceKind::iPhone;
    std::optional<AnalyticsEncoding> encoding;
    std::optional<QualityLevel> level;
    friend bool operator==(const RemoteSessionStart&, const RemoteSessionStart&) = default;
};

/// The paths one remote session used, one step a second.
struct RemotePathDigest {
    std::optional<RemotePathKind> first;
    std::optional<RemotePathKind> last;
    std::int64_t relaySeconds = 0;
    /// The bytes estimated to have crossed the relay.
    std::int64_t relayBytes = 0;

    void step(const RemoteLinkFacts& facts) noexcept;
    friend bool operator==(const RemotePathDigest&, const RemotePathDigest&) = default;
};

/// The end of a remote session on the computer.
struct RemoteSessionEnd {
    SessionLengthBucket length = SessionLengthBucket::underOneMinute;
    RemoteSessionEndReason reason = RemoteSessionEndReason::failed;
    std::optional<RemotePathKind> firstPath;
    std::optional<RemotePathKind> lastPath;
    ShareBucket relayTime = ShareBucket::none;
    ByteVolumeBucket relayVolume{};

    static RemoteSessionEnd make(TimeSpan length, RemoteSessionEndReason reason, const RemotePathDigest& paths) noexcept;
    friend bool operator==(const RemoteSessionEnd&, const RemoteSessionEnd&) = default;
};

/// The bucketed activity of one viewer session, reported every `interval`.
struct RemoteViewerActivity {
    static constexpr TimeSpan interval = TimeSpan::seconds(600);

    std::optional<RemotePathKind> path;
    std::optional<QualityLevel> level;
    SessionLengthBucket length = SessionLengthBucket::underOneMinute;
    FrameRateBucket frameRate = FrameRateBucket::under20;
    std::optional<LatencyBucket> latency;
    std::optional<LatencyBucket> latencyP95;
    FrameCountBucket framesReplaced = FrameCountBucket::none;

    static RemoteViewerActivity make(std::optional<RemotePathKind> path, TimeSpan length,
                                     const RemotePictureFigures& figures) noexcept;
    friend bool operator==(const RemoteViewerActivity&, const RemoteViewerActivity&) = default;
};

/// One finished viewer session on a device.
struct RemoteViewerSession {
    SessionLengthBucket length = SessionLengthBucket::underOneMinute;
    std::optional<RemotePathKind> path;
    QualityLevel level = QualityLevel::high;
    RemoteSessionEndReason reason = RemoteSessionEndReason::failed;
    std::set<RemoteFeature> features;

    static RemoteViewerSession make(TimeSpan length, std::optional<RemotePathKind> path, QualityLevel level,
                                    RemoteSessionEndReason reason, std::set<RemoteFeature> features);
    /// "none", or the features' names in code-point order joined with ",".
    std::string featuresToken() const;
    friend bool operator==(const RemoteViewerSession&, const RemoteViewerSession&) = default;
};

/// The product-analytics events of remote access.
struct RemoteEvent {
    struct AccessChanged { bool isOn = false; friend bool operator==(const AccessChanged&, const AccessChanged&) = default; };
    struct AccessBlocked { RemoteAccessBlock block{}; friend bool operator==(const AccessBlocked&, const AccessBlocked&) = default; };
    struct AccessReset { friend bool operator==(const AccessReset&, const AccessReset&) = default; };
    struct Pairing {
        RemotePairingOutcome outcome{};
        std::optional<DeviceKind> device;
        friend bool operator==(const Pairing&, const Pairing&) = default;
    };
    struct DeviceRemoved { friend bool operator==(const DeviceRemoved&, const DeviceRemoved&) = default; };
    struct DeviceStopped { friend bool operator==(const DeviceStopped&, const DeviceStopped&) = default; };
    struct SessionStarted { RemoteSessionStart start; friend bool operator==(const SessionStarted&, const SessionStarted&) = default; };
    struct SessionEnded { RemoteSessionEnd end; friend bool operator==(const SessionEnded&, const SessionEnded&) = default; };
    struct ConnectFailed {
        RemoteConnectStage stage{};
        RemoteConnectFailureReason reason{};
        friend bool operator==(const ConnectFailed&, const ConnectFailed&) = default;
    };
    struct SetupChosen { friend bool operator==(const SetupChosen&, const SetupChosen&) = default; };
    struct Paired {
        RemoteAttemptResult result;
        PairingOrigin origin{};
        friend bool operator==(const Paired&, const Paired&) = default;
    };
    struct Connected { RemoteConnectSummary summary; friend bool operator==(const Connected&, const Connected&) = default; };
    struct ViewerActivity { RemoteViewerActivity activity; friend bool operator==(const ViewerActivity&, const ViewerActivity&) = default; };
    struct ViewerSession { RemoteViewerSession session; friend bool operator==(const ViewerSession&, const ViewerSession&) = default; };
    struct ScreenSwitched { ScreenSwitchMethod method{}; friend bool operator==(const ScreenSwitched&, const ScreenSwitched&) = default; };
    struct GroupChanged { RemoteGroupAction action{}; friend bool operator==(const GroupChanged&, const GroupChanged&) = default; };
    struct Clipboard { ClipboardTally tally; friend bool operator==(const Clipboard&, const Clipboard&) = default; };
    struct ClipboardSwitch {
        bool isOn = false;
        ClipboardSwitchPlace place{};
        friend bool operator==(const ClipboardSwitch&, const ClipboardSwitch&) = default;
    };
    struct ClipboardOpenSettings { friend bool operator==(const ClipboardOpenSettings&, const ClipboardOpenSettings&) = default; };
    struct PrivateUseEnded {
        PrivateUseEnd end{};
        bool locked = false;
        friend bool operator==(const PrivateUseEnded&, const PrivateUseEnded&) = default;
    };

    std::variant<AccessChanged, AccessBlocked, AccessReset, Pairing, DeviceRemoved, DeviceStopped, SessionStarted,
                 SessionEnded, ConnectFailed, SetupChosen, Paired, Connected, ViewerActivity, ViewerSession,
                 ScreenSwitched, GroupChanged, Clipboard, ClipboardSwitch, ClipboardOpenSettings, PrivateUseEnded>
        value;

    friend bool operator==(const RemoteEvent&, const RemoteEvent&) = default;
};

/// The package form of a remote event: its name and its present parameters in order.
AnalyticsPackageEvent packageEventOf(const RemoteEvent& event);
/// "setting", then "value", of a changed remote-device setting.
AnalyticsPackageParameters remoteParameters(const RemoteSettingChange& change);

// The computer's remote report keeps one start and one end record per remote session. Absent
// optional fields are left out and read back as absent; a missing required key or an unknown
// token is damage.
void to_json(nlohmann::json& json, const RemoteSessionStart& value);
void from_json(const nlohmann::json& json, RemoteSessionStart& value);
void to_json(nlohmann::json& json, const RemotePathDigest& value);
void from_json(const nlohmann::json& json, RemotePathDigest& value);
void to_json(nlohmann::json& json, const RemoteSessionEnd& value);
void from_json(const nlohmann::json& json, RemoteSessionEnd& value);

} // namespace ov
