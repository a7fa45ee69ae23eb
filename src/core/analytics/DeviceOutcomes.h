#pragma once

#include "core/analytics/EncoderFailureCause.h"
#include "core/common/EnumTokens.h"

#include <array>
#include <optional>
#include <string_view>

// What analytics reports about this machine's own devices and services: camera and microphone,
// desktop control, keyboard and mouse forwarding, closing the display application, IPv6
// link-local health, display sleep and wake, computer wake, power requests, refused connections
// and trust resets. The case names are the tokens sent. Where a value is made from another
// subsystem's value, the maker decides which detail reaches analytics; no value means the input
// has no analytics counterpart and nothing is reported.
namespace ov {

enum class CameraUnavailableReason;
enum class MicrophoneUnavailableReason;
enum class KeyboardMouseStatus;
enum class LinkLocalRepairFailure;
struct LinkLocalCause;

enum class CameraUnavailableCause {
    displayNeedsUpdate,
    noCamera,
    unsupported,
    notAllowed,
    suspended,
    outsideInstalledPlace,
    failed
};
template <> struct EnumTokens<CameraUnavailableCause> {
    static constexpr std::array<std::string_view, 7> tokens{
        "displayNeedsUpdate", "noCamera", "unsupported", "notAllowed", "suspended", "outsideApplications", "failed"};
};

enum class CameraExtensionOutcome {
    activated,
    approvalNeeded,
    approved,
    turnedOff,
    restartNeeded,
    blocked,
    failed,
    replaced,
    removed,
    repairing,
    repaired,
};
template <> struct EnumTokens<CameraExtensionOutcome> {
    static constexpr std::array<std::string_view, 11> tokens{"activated",     "approvalNeeded", "approved", "turnedOff",
                                                             "restartNeeded", "blocked",        "failed",   "replaced",
                                                             "removed",       "repairing",      "repaired"};
};

enum class CameraPermissionOutcome { granted, denied };
template <> struct EnumTokens<CameraPermissionOutcome> {
    static constexpr std::array<std::string_view, 2> tokens{"granted", "denied"};
};

enum class MicrophoneUnavailableCause { displayNeedsUpdate, displayCannotPlay, noInput, notAllowed, failed };
template <> struct EnumTokens<MicrophoneUnavailableCause> {
    static constexpr std::array<std::string_view, 5> tokens{"displayNeedsUpdate", "displayCannotPlay", "noInput",
                                                            "notAllowed", "failed"};
};

enum class MicrophonePermissionOutcome { granted, denied };
template <> struct EnumTokens<MicrophonePermissionOutcome> {
    static constexpr std::array<std::string_view, 2> tokens{"granted", "denied"};
};

enum class DesktopControlStartOutcome { activated, approvalNeeded, blocked, notFound };
template <> struct EnumTokens<DesktopControlStartOutcome> {
    static constexpr std::array<std::string_view, 4> tokens{"activated", "approvalNeeded", "blocked", "notFound"};
};

enum class DesktopControlEndReason { stoppedByUser, backToFullScreen, pictureLost, screenLocked, notAllowed };
template <> struct EnumTokens<DesktopControlEndReason> {
    static constexpr std::array<std::string_view, 5> tokens{"stoppedByUser", "backToFullScreen", "pictureLost",
                                                            "screenLocked", "notAllowed"};
};

/// A desktop gesture made on a display.
enum class DesktopGestureAction { missionControl, appWindows, spaceLeft, spaceRight };
template <> struct EnumTokens<DesktopGestureAction> {
    static constexpr std::array<std::string_view, 4> tokens{"missionControl", "appWindows", "spaceLeft", "spaceRight"};
};

/// How forwarding began for a computer the first time local input passed over it.
enum class DisplayKeyboardMouseOutcome { forwarded, needsPermission, turnedOff };
template <> struct EnumTokens<DisplayKeyboardMouseOutcome> {
    static constexpr std::array<std::string_view, 3> tokens{"forwarded", "needsPermission", "turnedOff"};
};

enum class DisplayAppCloseOutcome { closed, cancelled };
template <> struct EnumTokens<DisplayAppCloseOutcome> {
    static constexpr std::array<std::string_view, 2> tokens{"closed", "cancelled"};
};

/// Why IPv6 link-local addresses went missing.
enum class LinkLocalReason { cgaBroken, ipv6Off, unknown };
template <> struct EnumTokens<LinkLocalReason> {
    static constexpr std::array<std::string_view, 3> tokens{"cgaBroken", "ipv6Off", "unknown"};
};

enum class LinkLocalRepairOutcome { repaired, stillMissing, cancelled, failed, damaged };
template <> struct EnumTokens<LinkLocalRepairOutcome> {
    static constexpr std::array<std::string_view, 5> tokens{"repaired", "stillMissing", "cancelled", "failed",
                                                            "damaged"};
};

enum class DisplayWakeOutcome { keptConnection, reconnected, noAnswer };
template <> struct EnumTokens<DisplayWakeOutcome> {
    static constexpr std::array<std::string_view, 3> tokens{"keptConnection", "reconnected", "noAnswer"};
};

/// How a call to wake a computer ended.
enum class ComputerWakeOutcome { connected, noAnswer };
template <> struct EnumTokens<ComputerWakeOutcome> {
    static constexpr std::array<std::string_view, 2> tokens{"connected", "noAnswer"};
};

/// How a computer's request to sleep this display was decided.
enum class DisplayPowerRequestOutcome { screensSlept, otherComputerShowing, personActive, failed };
template <> struct EnumTokens<DisplayPowerRequestOutcome> {
    static constexpr std::array<std::string_view, 4> tokens{"screensSlept", "otherComputerShowing", "personActive",
                                                            "failed"};
};

/// An unsealed connection refused because this display requires encryption; the only case.
enum class DisplayRefusalReason { plainRefused };
template <> struct EnumTokens<DisplayRefusalReason> {
    static constexpr std::array<std::string_view, 1> tokens{"plainRefused"};
};

enum class TrustResetScope { one, all };
template <> struct EnumTokens<TrustResetScope> {
    static constexpr std::array<std::string_view, 2> tokens{"one", "all"};
};

/// The camera reasons about the camera extension, and a camera absent from the build, have no cause.
std::optional<CameraUnavailableCause> cameraUnavailableCause(CameraUnavailableReason reason) noexcept;
/// Failed installs and updates of the sound device have no cause; "notAllowed" is never made here.
std::optional<MicrophoneUnavailableCause> microphoneUnavailableCause(MicrophoneUnavailableReason reason) noexcept;
/// Only a decided forwarding has an outcome: ready is "forwarded"; waiting and unavailable give none.
std::optional<DisplayKeyboardMouseOutcome> displayKeyboardMouseOutcome(KeyboardMouseStatus status) noexcept;
/// The list of services with IPv6 off is never reported.
LinkLocalReason linkLocalReason(const LinkLocalCause& cause) noexcept;
LinkLocalRepairOutcome linkLocalRepairOutcome(LinkLocalRepairFailure failure) noexcept;

OV_DECLARE_STORED_ENUM(CameraUnavailableCause);
OV_DECLARE_STORED_ENUM(CameraExtensionOutcome);
OV_DECLARE_STORED_ENUM(CameraPermissionOutcome);
OV_DECLARE_STORED_ENUM(MicrophoneUnavailableCause);
OV_DECLARE_STORED_ENUM(MicrophonePermissionOutcome);
OV_DECLARE_STORED_ENUM(DesktopControlStartOutcome);
OV_DECLARE_STORED_ENUM(DesktopControlEndReason);
OV_DECLARE_STORED_ENUM(DesktopGestureAction);
OV_DECLARE_STORED_ENUM(DisplayKeyboardMouseOutcome);
OV_DECLARE_STORED_ENUM(DisplayAppCloseOutcome);
OV_DECLARE_STORED_ENUM(LinkLocalReason);
OV_DECLARE_STORED_ENUM(LinkLocalRepairOutcome);
OV_DECLARE_STORED_ENUM(DisplayWakeOutcome);
OV_DECLARE_STORED_ENUM(ComputerWakeOutcome);
OV_DECLARE_STORED_ENUM(DisplayPowerRequestOutcome);
OV_DECLARE_STORED_ENUM(DisplayRefusalReason);
OV_DECLARE_STORED_ENUM(TrustResetScope);

} // namespace ov
