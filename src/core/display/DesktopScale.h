#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace ov {

/// The scale of a virtual desktop; the raw value is the factor.
enum class DesktopScale : std::int64_t {
    standard = 1,
    hiDPI = 2,
};

constexpr std::int64_t factor(DesktopScale scale) noexcept { return static_cast<std::int64_t>(scale); }

/// 1 and 2 name a scale; anything else does not.
constexpr std::optional<DesktopScale> desktopScaleFromRawValue(std::int64_t raw) noexcept {
    if (raw == 1) {
        return DesktopScale::standard;
    }
    if (raw == 2) {
        return DesktopScale::hiDPI;
    }
    return std::nullopt;
}

/// "1x", "2x"
std::string description(DesktopScale scale);

/// Stored as the bare integer raw value.
void to_json(nlohmann::json& json, DesktopScale value);
void from_json(const nlohmann::json& json, DesktopScale& value);

} // namespace ov
