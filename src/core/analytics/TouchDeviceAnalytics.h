#pragma once

#include "core/analytics/AnalyticsBuckets.h"
#include "core/analytics/AnalyticsPackageEvent.h"
#include "core/common/EnumTokens.h"
#include "core/link/LinkKind.h"
#include "core/quality/QualityLevel.h"
#include "core/session/DeviceSettings.h"
#include "core/session/SessionEndCause.h"
#include "core/time/TimeSpan.h"
#include "core/updates/ComputerRoleAvailability.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <variant>

namespace ov {

// What product analytics counts of a touch device used as a display. This program is never that
// device; the values belong to the closed catalogue all the same.

enum class MobileFirstRunStep { welcome, computerApp, localNetwork, openMac };
template <> struct EnumTokens<MobileFirstRunStep> {
    static constexpr std::array<std::string_view, 4> tokens{"welcome", "computerApp", "localNetwork", "openMac"};
};

enum class MobileFirstRunAction { continueOn, openSettings };
template <> struct EnumTokens<MobileFirstRunAction> {
    static constexpr std::array<std::string_view, 2> tokens{"continue", "openSettings"};
};

enum class GrantOutcome { granted, denied };
template <> struct EnumTokens<GrantOutcome> {
    static constexpr std::array<std::string_view, 2> tokens{"granted", "denied"};
};

enum class MobileEncoding { raw, rawFull, hevc, h264, bc7Layer, bc7Full };
template <> struct EnumTokens<MobileEncoding> {
    static constexpr std::array<std::string_view, 6> tokens{"raw", "rawFull", "hevc", "h264", "bc7Layer", "bc7Full"};
};

enum class ControlsOpening { threeFingerTap, squeeze, pencilDoubleTap, accessibility };
template <> struct EnumTokens<ControlsOpening> {
    static constexpr std::array<std::string_view, 4> tokens{"threeFingerTap", "squeeze", "pencilDoubleTap",
                                                            "accessibility"};
};

enum class KeyboardSource { onScreen, hardware, keyRow };
template <> struct EnumTokens<KeyboardSource> {
    static constexpr std::array<std::string_view, 3> tokens{"onScreen", "hardware", "keyRow"};
};

enum class TouchPermissionOutcome { granted, stillMissing };
template <> struct EnumTokens<TouchPermissionOutcome> {
    static constexpr std::array<std::string_view, 2> tokens{"granted", "stillMissing"};
};

struct MobileSessionStart {
    LinkKind link = LinkKind::unknown;
    QualityLevel level = QualityLevel::high;
    MobileEncoding encoding = MobileEncoding::hevc;
    DeviceKind device = DeviceKind::iPad;
    PeerCountBucket computersOnStage = PeerCountBucket::none;

    static MobileSessionStart make(LinkKind link, QualityLevel level, MobileEncoding encoding, DeviceKind device,
                                   std::int64_t computersOnStage) noexcept;
    friend bool operator==(const MobileSessionStart&, const MobileSessionStart&) = default;
};

/// Why a touch-device session ended: the session's own end, or the device going away or locking.
struct MobileSessionEndCause {
    struct Away {
        friend bool operator==(const Away&, const Away&) = default;
    };
    struct Locked {
        friend bool operator==(const Locked&, const Locked&) = default;
    };
    std::variant<DisplaySessionEndCause, Away, Locked> value;

    /// The reported token: the session's end cause, or "away" or "locked".
    std::string_view name() const noexcept;
    friend bool operator==(const MobileSessionEndCause&, const MobileSessionEndCause&) = default;
};

struct MobileSessionEnd {
    MobileSessionEndCause cause;
    SessionLengthBucket length = SessionLengthBucket::underOneMinute;

    static MobileSessionEnd make(MobileSessionEndCause cause, TimeSpan length) noexcept;
    friend bool operator==(const MobileSessionEnd&, const MobileSessionEnd&) = default;
};

/// One changed touch-device input setting.
struct MobileTouchSetting {
    enum class Kind { mode, holdRightClick, touchControls, pencilControls, hover, doubleTap, squeeze };
    Kind kind = Kind::mode;
    TouchMode mode = TouchMode::direct;            ///< `mode` only
    bool flag = false;                             ///< the four switches
    PencilAction action = PencilAction::switchTool; ///< `doubleTap` and `squeeze`

    friend bool operator==(const MobileTouchSetting&, const MobileTouchSetting&) = default;
};
template <> struct EnumTokens<MobileTouchSetting::Kind> {
    static constexpr std::array<std::string_view, 7> tokens{"mode",  "holdRightClick", "touchControls", "pencilControls",
                                                            "hover", "doubleTap",      "squeeze"};
};

struct MobileInputSummary {
    FrameCountBucket taps = FrameCountBucket::none;
    FrameCountBucket drags = FrameCountBucket::none;
    FrameCountBucket scrolls = FrameCountBucket::none;
    FrameCountBucket pinches = FrameCountBucket::none;
    FrameCountBucket penStrokes = FrameCountBucket::none;
    FrameCountBucket plainPenStrokes = FrameCountBucket::none;

    static MobileInputSummary make(std::int64_t taps, std::int64_t drags, std::int64_t scrolls, std::int64_t pinches,
                                   std::int64_t penStrokes, std::int64_t plainPenStrokes) noexcept;
    friend bool operator==(const MobileInputSummary&, const MobileInputSummary&) = default;
};

/// "setting", then "value".
AnalyticsPackageParameters parametersOf(const MobileTouchSetting& setting);

/// Where, in the computer's own settings application, the approval of its camera extension is
/// given; it moved between the computer's system versions. The camera overview and the
/// onboarding's camera step point there. Not stored or sent.
enum class CameraApprovalPlace { privacyAndSecurity, loginItemsAndExtensions, extensionsByCategory };
template <> struct EnumTokens<CameraApprovalPlace> {
    static constexpr std::array<std::string_view, 3> tokens{"privacyAndSecurity", "loginItemsAndExtensions",
                                                            "extensionsByCategory"};
};

/// From the computer's system major version: below 15 the privacy page, 15 to 26 login items and
/// extensions, 27 and above extensions by category.
CameraApprovalPlace cameraApprovalPlace(int systemMajorVersion) noexcept;
/// The pane to open for it: the privacy page, or the camera extensions.
SystemSettingsPane paneOf(CameraApprovalPlace place) noexcept;

} // namespace ov
