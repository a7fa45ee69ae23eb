#include "core/settings/SettingAddress.h"

#include "core/common/StoredForm.h"

#include <vector>

namespace ov {

std::optional<std::string> SettingAddress::userDefaultsKey() const {
    const auto& text = key.rawValue();
    if (text.empty() || text.find(settingAddressSeparator) != std::string::npos ||
        (link && !display)) {
        return std::nullopt;
    }
    std::string result(settingUserDefaultsPrefix);
    result += text;
    if (display) {
        result += settingAddressSeparator;
        result += display->uuidString();
        if (link) {
            result += settingAddressSeparator;
            result += toToken(*link);
        }
    }
    return result;
}

std::optional<SettingAddress>
SettingAddress::fromUserDefaultsKey(std::string_view userDefaultsKey) {
    if (!userDefaultsKey.starts_with(settingUserDefaultsPrefix)) {
        return std::nullopt;
    }
    const auto rest = userDefaultsKey.substr(settingUserDefaultsPrefix.size());
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const auto end = rest.find(settingAddressSeparator, start);
        parts.push_back(rest.substr(start, end == std::string_view::npos ? std::string_view::npos
                                                                         : end - start));
        if (end == std::string_view::npos || parts.size() > 3) {
            break;
        }
        start = end + 1;
    }
    if (parts.empty() || parts.size() > 3 || parts[0].empty()) {
        return std::nullopt;
    }
    SettingAddress address{SettingKey(std::string(parts[0])), std::nullopt, std::nullopt};
    if (parts.size() >= 2) {
        address.display = InstallationID::fromString(parts[1]);
        if (!address.display) {
            return std::nullopt;
        }
    }
    if (parts.size() == 3) {
        address.link = fromToken<LinkKind>(parts[2]);
        if (!address.link) {
            return std::nullopt;
        }
    }
    // Only the canonical spelling names a setting: a lower-case UUID, for one, does not.
    if (address.userDefaultsKey() != userDefaultsKey) {
        return std::nullopt;
    }
    return address;
}

void to_json(nlohmann::json& json, const SettingAddress& value) {
    json = {{"key", value.key}};
    stored::writeOptional(json, "display", value.display);
    stored::writeOptional(json, "link", value.link);
}

void from_json(const nlohmann::json& json, SettingAddress& value) {
    value.key = stored::readKey<SettingKey>(json, "key");
    value.display = stored::readOptionalKey<InstallationID>(json, "display");
    value.link = stored::readOptionalKey<LinkKind>(json, "link");
}

} // namespace ov
