#pragma once

#include "core/settings/SettingAddress.h"

#include <optional>
#include <string>
#include <string_view>

namespace ov {

/// A setting address as a defaults key and back: "setting." and the key, then "@" and the
/// display's upper-case UUID, then "@" and the link. Only the canonical spelling names an address.
struct SettingAddressKey {
    static std::optional<std::string> key(const SettingAddress& address) { return address.userDefaultsKey(); }
    static std::optional<SettingAddress> address(std::string_view key) {
        return SettingAddress::fromUserDefaultsKey(key);
    }
};

} // namespace ov
