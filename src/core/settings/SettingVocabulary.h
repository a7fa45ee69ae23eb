#pragma once

#include "core/common/EnumTokens.h"
#include "core/peer/Role.h"

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <vector>

// The words a settings definition is described with: scope, owner, change timing, section, the
// settings window's tabs and why a setting may not apply.
namespace ov {

/// How a setting's values are addressed: one for the whole machine, one per display, or one per
/// display and link.
enum class SettingScope : std::uint8_t { global, perDisplay, perDisplayAndLink };
template <> struct EnumTokens<SettingScope> {
    static constexpr std::array<std::string_view, 3> tokens{"global", "perDisplay",
                                                            "perDisplayAndLink"};
};

/// The role that may change a setting.
enum class SettingOwner : std::uint8_t { computer, display, both };
template <> struct EnumTokens<SettingOwner> {
    static constexpr std::array<std::string_view, 3> tokens{"computer", "display", "both"};
};
constexpr bool includes(SettingOwner owner, Role role) noexcept {
    switch (owner) {
    case SettingOwner::computer:
        return role == Role::computer;
    case SettingOwner::display:
        return role == Role::display;
    case SettingOwner::both:
        return true;
    }
    return false;
}

/// When a changed value takes effect.
enum class SettingChangeTiming : std::uint8_t { live, nextSession, relaunch };
template <> struct EnumTokens<SettingChangeTiming> {
    static constexpr std::array<std::string_view, 3> tokens{"live", "nextSession", "relaunch"};
};

/// The group a setting is shown and reset with.
enum class SettingsSection : std::uint8_t {
    general,
    display,
    connection,
    shortcuts,
    power,
    remote,
    advanced
};
template <> struct EnumTokens<SettingsSection> {
    static constexpr std::array<std::string_view, 7> tokens{
        "general", "display", "connection", "shortcuts", "power", "remote", "advanced"};
};

/// The tabs of a settings window.
enum class SettingsTab : std::uint8_t {
    general,
    display,
    sound,
    camera,
    connection,
    remote,
    account,
    permissions,
    toolbox,
    advanced,
    about,
};
template <> struct EnumTokens<SettingsTab> {
    static constexpr std::array<std::string_view, 11> tokens{
        "general", "display",     "sound",   "camera",   "connection", "remote",
        "account", "permissions", "toolbox", "advanced", "about",
    };
};
/// The display role shows four tabs; the computer role all eleven.
std::vector<SettingsTab> settingsTabs(Role role);

/// Why a setting does not apply.
enum class SettingRestriction : std::uint8_t { compressedLevelsOnly };
template <> struct EnumTokens<SettingRestriction> {
    static constexpr std::array<std::string_view, 1> tokens{"compressedLevelsOnly"};
};

/// Whether a setting applies, and if not, why.
class SettingAvailability {
public:
    static constexpr SettingAvailability available() noexcept { return SettingAvailability(); }
    static constexpr SettingAvailability unavailable(SettingRestriction restriction) noexcept {
        return SettingAvailability(restriction);
    }

    constexpr bool isAvailable() const noexcept { return !restriction_.has_value(); }
    constexpr std::optional<SettingRestriction> restriction() const noexcept {
        return restriction_;
    }

    friend constexpr bool operator==(const SettingAvailability&,
                                     const SettingAvailability&) = default;

private:
    constexpr SettingAvailability() noexcept = default;
    constexpr explicit SettingAvailability(SettingRestriction restriction) noexcept
        : restriction_(restriction) {}
    std::optional<SettingRestriction> restriction_;
};

/// Tags that fix a definition's scope when it is declared; the scope decides which address
/// operations the definition offers.
struct GlobalSettingScope {
    static constexpr SettingScope scope = SettingScope::global;
};
struct DisplaySettingScope {
    static constexpr SettingScope scope = SettingScope::perDisplay;
};
struct DisplayLinkSettingScope {
    static constexpr SettingScope scope = SettingScope::perDisplayAndLink;
};
template <class Kind>
concept SettingScopeKind = requires {
    { Kind::scope } -> std::convertible_to<SettingScope>;
};

OV_DECLARE_STORED_ENUM(SettingScope);
OV_DECLARE_STORED_ENUM(SettingOwner);
OV_DECLARE_STORED_ENUM(SettingChangeTiming);
OV_DECLARE_STORED_ENUM(SettingsSection);
OV_DECLARE_STORED_ENUM(SettingsTab);
OV_DECLARE_STORED_ENUM(SettingRestriction);

} // namespace ov

template <> struct std::hash<ov::SettingAvailability> {
    std::size_t operator()(const ov::SettingAvailability& a) const noexcept {
        return a.restriction() ? static_cast<std::size_t>(*a.restriction()) + 1 : 0;
    }
};
