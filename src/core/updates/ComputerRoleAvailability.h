#pragma once

#include "core/common/EnumTokens.h"
#include "core/common/HashCombine.h"
#include "core/peer/SystemVersion.h"

#include <array>
#include <functional>
#include <optional>
#include <string_view>
#include <variant>

namespace ov {

/// Why the computer role cannot run on this machine.
struct ComputerRoleUnavailableReason {
    struct RequiresNewerSystem {
        SystemVersion minimum;
        bool operator==(const RequiresNewerSystem&) const = default;
    };
    struct VirtualDisplayInterfaceMissing {
        bool operator==(const VirtualDisplayInterfaceMissing&) const = default;
    };
    std::variant<RequiresNewerSystem, VirtualDisplayInterfaceMissing> value;

    static ComputerRoleUnavailableReason requiresNewerSystem(SystemVersion minimum) { return {RequiresNewerSystem{minimum}}; }
    static ComputerRoleUnavailableReason virtualDisplayInterfaceMissing() { return {VirtualDisplayInterfaceMissing{}}; }

    bool operator==(const ComputerRoleUnavailableReason&) const = default;
};

struct ComputerRoleAvailability {
    /// Absent when the role is available.
    std::optional<ComputerRoleUnavailableReason> unavailableReason;

    static ComputerRoleAvailability available() { return {}; }
    static ComputerRoleAvailability unavailable(ComputerRoleUnavailableReason reason) { return {reason}; }
    bool isAvailable() const noexcept { return !unavailableReason; }

    bool operator==(const ComputerRoleAvailability&) const = default;
};

/// A pane of the system's settings application that an instruction or button refers to.
enum class SystemSettingsPane {
    displays,
    network,
    screenRecordingPrivacy,
    localNetworkPrivacy,
    accessibilityPrivacy,
    cameraPrivacy,
    microphonePrivacy,
    loginItems,
    usersAndGroups,
    diskEncryption,
    cameraExtensions,
    privacyAndSecurity,
    pastePrivacy,
    lockScreen,
};

template <>
struct EnumTokens<SystemSettingsPane> {
    static constexpr std::array<std::string_view, 14> tokens{
        "displays",          "network",          "screenRecordingPrivacy", "localNetworkPrivacy",
        "accessibilityPrivacy", "cameraPrivacy", "microphonePrivacy",      "loginItems",
        "usersAndGroups",    "fileVault",        "cameraExtensions",       "privacyAndSecurity",
        "pastePrivacy",      "lockScreen"};
};

/// What on this machine opens a pane of the desktop's settings, so that a button is offered only
/// where it opens something.
enum class SettingsPaneOpening {
    /// Nothing: no settings program here has the pane, and no folder stands for it.
    none,
    /// The desktop's own settings program, installed here.
    settingsProgram,
    /// The folder the pane stands for, shown in the file manager (the autostart folder for the
    /// programs that start at login).
    folder,
};

template <> struct EnumTokens<SettingsPaneOpening> {
    static constexpr std::array<std::string_view, 3> tokens{"none", "settingsProgram", "folder"};
};

/// Which generation of the settings application this machine has, so instructions name it right.
enum class SettingsAppStyle { systemSettings, systemPreferences };

template <>
struct EnumTokens<SettingsAppStyle> {
    static constexpr std::array<std::string_view, 2> tokens{"systemSettings", "systemPreferences"};
};

constexpr SettingsAppStyle settingsAppStyle(const SystemVersion& version) noexcept {
    return version.usesSystemSettings() ? SettingsAppStyle::systemSettings : SettingsAppStyle::systemPreferences;
}

} // namespace ov

template <>
struct std::hash<ov::ComputerRoleUnavailableReason> {
    std::size_t operator()(const ov::ComputerRoleUnavailableReason& reason) const noexcept {
        if (const auto* newer = std::get_if<ov::ComputerRoleUnavailableReason::RequiresNewerSystem>(&reason.value)) {
            return ov::hashValues(std::size_t{0}, newer->minimum);
        }
        return ov::hashValues(std::size_t{1});
    }
};
template <>
struct std::hash<ov::ComputerRoleAvailability> {
    std::size_t operator()(const ov::ComputerRoleAvailability& availability) const noexcept {
        return ov::hashValues(availability.unavailableReason);
    }
};
