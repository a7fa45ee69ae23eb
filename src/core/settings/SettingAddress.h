#pragma once

#include "core/common/HashCombine.h"
#include "core/identity/Identifier.h"
#include "core/link/LinkKind.h"
#include "core/settings/SettingKey.h"

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace ov {

/// Where one stored value lives: the setting's key plus, for scoped settings, the display and the
/// link.
struct SettingAddress {
    SettingKey key;
    std::optional<InstallationID> display;
    std::optional<LinkKind> link;

    /// The same display and link under another key.
    SettingAddress renamed(SettingKey newKey) const { return {std::move(newKey), display, link}; }

    /// "setting." and the key, then "@" and the display's upper-case UUID, then "@" and the link.
    /// None when the key is empty or holds the separator, or when a link comes without a display.
    std::optional<std::string> userDefaultsKey() const;
    /// The address a user-defaults key names; only the canonical form is accepted.
    static std::optional<SettingAddress> fromUserDefaultsKey(std::string_view userDefaultsKey);

    friend bool operator==(const SettingAddress&, const SettingAddress&) = default;
};

inline constexpr std::string_view settingUserDefaultsPrefix = "setting.";
inline constexpr char settingAddressSeparator = '@';

/// {"key": text, "display": UUID when present, "link": raw value when present}.
void to_json(nlohmann::json& json, const SettingAddress& value);
void from_json(const nlohmann::json& json, SettingAddress& value);

} // namespace ov

template <> struct std::hash<ov::SettingAddress> {
    std::size_t operator()(const ov::SettingAddress& a) const noexcept {
        std::size_t seed = std::hash<ov::SettingKey>{}(a.key);
        ov::hashCombine(seed, a.display ? std::hash<ov::InstallationID>{}(*a.display) : 0);
        ov::hashCombine(seed, a.link ? static_cast<std::size_t>(*a.link) + 1 : 0);
        return seed;
    }
};
