#pragma once

#include <compare>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace ov {

/// The identity of a setting: a prefix, a dot and a name ("advanced.encoder").
class SettingKey {
public:
    SettingKey() = default;
    explicit SettingKey(std::string rawValue) : rawValue_(std::move(rawValue)) {}

    const std::string& rawValue() const noexcept { return rawValue_; }
    const std::string& description() const noexcept { return rawValue_; }

    auto operator<=>(const SettingKey&) const = default;

private:
    std::string rawValue_;
};

/// Stored as the key's text.
void to_json(nlohmann::json& json, const SettingKey& value);
void from_json(const nlohmann::json& json, SettingKey& value);

} // namespace ov

template <> struct std::hash<ov::SettingKey> {
    std::size_t operator()(const ov::SettingKey& key) const noexcept {
        return std::hash<std::string>{}(key.rawValue());
    }
};
