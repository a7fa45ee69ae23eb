#pragma once

#include "core/common/EnumTokens.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <optional>
#include <string_view>

namespace ov {

/// A system permission prompt the display may be waiting on while it holds a computer's picture.
enum class PermissionPrompt { camera, microphone };
template <>
struct EnumTokens<PermissionPrompt> {
    static constexpr std::array<std::string_view, 2> tokens{"camera", "microphone"};
};

enum class ScreenRecordingProblem { notGranted, revoked, relaunchRequired };
template <>
struct EnumTokens<ScreenRecordingProblem> {
    static constexpr std::array<std::string_view, 3> tokens{"notGranted", "revoked", "relaunchRequired"};
};

enum class ScreenRecordingPermission { granted, notGranted, revoked, relaunchRequired };
template <>
struct EnumTokens<ScreenRecordingPermission> {
    static constexpr std::array<std::string_view, 4> tokens{"granted", "notGranted", "revoked", "relaunchRequired"};
};

constexpr std::optional<ScreenRecordingProblem> problem(ScreenRecordingPermission permission) noexcept {
    switch (permission) {
    case ScreenRecordingPermission::notGranted: return ScreenRecordingProblem::notGranted;
    case ScreenRecordingPermission::revoked: return ScreenRecordingProblem::revoked;
    case ScreenRecordingPermission::relaunchRequired: return ScreenRecordingProblem::relaunchRequired;
    case ScreenRecordingPermission::granted: break;
    }
    return std::nullopt;
}

enum class LocalNetworkAccess { notRequired, undetermined, allowed, denied };
template <>
struct EnumTokens<LocalNetworkAccess> {
    static constexpr std::array<std::string_view, 4> tokens{"notRequired", "undetermined", "allowed", "denied"};
};

enum class AccessibilityPermission { granted, notGranted };
template <>
struct EnumTokens<AccessibilityPermission> {
    static constexpr std::array<std::string_view, 2> tokens{"granted", "notGranted"};
};

OV_DECLARE_STORED_ENUM(PermissionPrompt);
OV_DECLARE_STORED_ENUM(ScreenRecordingProblem);
OV_DECLARE_STORED_ENUM(ScreenRecordingPermission);
OV_DECLARE_STORED_ENUM(LocalNetworkAccess);
OV_DECLARE_STORED_ENUM(AccessibilityPermission);

/// Why computers cannot post keyboard and mouse input on this machine's desktop.
enum class DesktopInputGap {
    /// The X server has no XTest extension (or there is no X display).
    noXTest,
    /// The desktop is a Wayland session, where a program cannot post input for the others.
    wayland,
};

} // namespace ov
