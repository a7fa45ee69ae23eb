/*
 * Describes a camera's availability as plain values, seen from the display, the interface and the
 * virtual-camera system extension. Some kinds carry a payload such as a format, a version or an
 * error code, and the static factories keep kind and payload in step, which the public members do
 * not enforce. The error code of an extension request goes through
 * CameraExtensionFailure::fromCode, and stateAfter then gives the next extension state from the
 * current one.
 */
#pragma once

#include "core/camera/CameraFormats.h"
#include "core/common/EnumTokens.h"
#include "core/common/HashCombine.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace ov {

/// The display's own statement about its camera.
struct DisplayCameraAvailability {
    enum class Kind { ready, noCamera, notDetermined, denied, suspended, unsupported, failed, turnedOff };

    Kind kind = Kind::noCamera;
    /// The raster and rate offered; present only when ready.
    std::optional<CameraFormat> format;

    // The one factory that fills in a format. Use it for ready: `of(Kind::ready)` would count as
    // ready in isReady, which looks at the kind alone, and yet carry no format.
    static DisplayCameraAvailability ready(CameraFormat format) { return {Kind::ready, format}; }
    static DisplayCameraAvailability of(Kind kind) { return {kind, std::nullopt}; }

    bool isReady() const noexcept { return kind == Kind::ready; }
    /// False only when there is no camera or it cannot be used at all; a permission not yet given
    /// still has a camera.
    bool hasCamera() const noexcept { return kind != Kind::noCamera && kind != Kind::unsupported; }

    bool operator==(const DisplayCameraAvailability&) const = default;
};

enum class CameraStartStep { settingUpExtension, awaitingApproval, askingDisplay, waitingForCamera };
template <>
struct EnumTokens<CameraStartStep> {
    // Position is the only link between a token and its enumerator, so a new step needs its token
    // at the same place in this array.
    static constexpr std::array<std::string_view, 4> tokens{"settingUpExtension", "awaitingApproval", "askingDisplay",
                                                            "waitingForCamera"};
};

enum class CameraUnavailableReason {
    displayNeedsUpdate, noCamera, unsupported, denied, suspended, outsideInstalledPlace,
    extensionTurnedOff, needsRestart, extensionBlocked, extensionFailed, failed, absentFromBuild,
};
template <>
struct EnumTokens<CameraUnavailableReason> {
    // The tokens follow the enumerators' order, but their spelling can differ: the sixth,
    // outsideInstalledPlace, has the token "outsideApplications". A token therefore cannot be
    // derived from the enumerator's name.
    static constexpr std::array<std::string_view, 12> tokens{
        "displayNeedsUpdate", "noCamera",          "unsupported",  "denied",           "suspended", "outsideApplications",
        "extensionTurnedOff", "needsRestart",      "extensionBlocked", "extensionFailed", "failed",    "absentFromBuild"};
};

/// The camera state of one display as the interface presents it.
struct CameraFact {
    struct NotConnected {
        bool isOn = false;
        bool operator==(const NotConnected&) const = default;
    };
    struct Starting {
        // Has no default value, so whoever makes a Starting must name the step.
        CameraStartStep step;
        bool operator==(const Starting&) const = default;
    };
    struct Ready {
        bool appsMayNeedReopening = false;
        bool operator==(const Ready&) const = default;
    };
    struct Unavailable {
        CameraUnavailableReason reason;
        bool operator==(const Unavailable&) const = default;
    };
    struct Off {
        bool operator==(const Off&) const = default;
    };
    struct InUse {
        bool operator==(const InUse&) const = default;
    };
    // A default-made fact holds the first alternative, NotConnected with isOn false; reordering
    // the list would change that. Two facts are equal only when they hold the same alternative
    // with equal members, so any two Off values are equal.
    std::variant<NotConnected, Starting, Ready, Unavailable, Off, InUse> value;
    bool operator==(const CameraFact&) const = default;
};

struct CameraExtensionVersion {
    std::string marketing;
    std::string build;

    /// "2.1 (45)".
    std::string description() const { return marketing + " (" + build + ")"; }
    // Compares the exact text of both parts and defines no order, so "2.1" and "2.1.0" are
    // different versions.
    bool operator==(const CameraExtensionVersion&) const = default;
};

/// Keys "marketing" and "build", both required.
void to_json(nlohmann::json& json, const CameraExtensionVersion& value);
void from_json(const nlohmann::json& json, CameraExtensionVersion& value);

/// The state of the virtual-camera system extension.
struct CameraExtensionState {
    enum class Kind { enabled, failed, notInstalled, needsInstalledPlace, activating, awaitingApproval, turnedOff, needsRestart, removing, absentFromBuild };

    Kind kind = Kind::notInstalled;
    std::optional<CameraExtensionVersion> version; ///< when enabled
    std::int64_t code = 0;                         ///< the platform error code when failed

    static CameraExtensionState enabled(CameraExtensionVersion version) { return {Kind::enabled, std::move(version), 0}; }
    static CameraExtensionState failed(std::int64_t code) { return {Kind::failed, std::nullopt, code}; }
    // For the kinds without a payload. `of(Kind::enabled)` would have no version and
    // `of(Kind::failed)` would have code 0, so those two have factories of their own.
    static CameraExtensionState of(Kind kind) { return {kind, std::nullopt, 0}; }

    bool isEnabled() const noexcept { return kind == Kind::enabled; }
    // Does not check the kind; it is empty for other states because only the enabled factory sets
    // a version.
    const std::optional<CameraExtensionVersion>& enabledVersion() const noexcept { return version; }
    /// The system policy forbids the extension.
    bool isBlocked() const noexcept { return kind == Kind::failed && code == 10; }

    bool operator==(const CameraExtensionState&) const = default;
};

/// What an error of a system-extension request means for the extension's state.
struct CameraExtensionFailure {
    static constexpr std::int64_t unsupportedParentBundleLocation = 3;
    // isBlocked compares with the literal 10 rather than this constant, so the two must change
    // together.
    static constexpr std::int64_t forbiddenBySystemPolicy = 10;
    static constexpr std::int64_t requestCanceled = 11;
    static constexpr std::int64_t requestSuperseded = 12;
    static constexpr std::int64_t authorizationRequired = 13;

    enum class Kind { changesState, administratorApprovalNotGiven, noFailure };
    Kind kind = Kind::noFailure;
    std::optional<CameraExtensionState> state; ///< for changesState

    static CameraExtensionFailure fromCode(std::int64_t code);
    // Goes by the presence of a state, not by the kind. From an enabled state, code 11 leaves it
    // enabled, code 3 gives needsInstalledPlace and code 4 gives failed with code 4.
    CameraExtensionState stateAfter(const CameraExtensionState& current) const { return state ? *state : current; }

    bool operator==(const CameraExtensionFailure&) const = default;
};

} // namespace ov

template <>
struct std::hash<ov::DisplayCameraAvailability> {
    std::size_t operator()(const ov::DisplayCameraAvailability& a) const noexcept {
        // Covers the same members as operator==, so that equal values hash alike; a new member
        // belongs in the equality and the hash together.
        return ov::hashValues(static_cast<int>(a.kind), a.format);
    }
};
template <>
struct std::hash<ov::CameraExtensionVersion> {
    std::size_t operator()(const ov::CameraExtensionVersion& v) const noexcept { return ov::hashValues(v.marketing, v.build); }
};
template <>
struct std::hash<ov::CameraExtensionState> {
    std::size_t operator()(const ov::CameraExtensionState& s) const noexcept {
        return ov::hashValues(static_cast<int>(s.kind), s.version, s.code);
    }
};
