#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string_view>

namespace ov {

/// A developer's forced outcome of the BC7 GPU probe.
enum class BC7ProbeOverride : std::uint8_t {
    fail,
    transient,
};

constexpr std::string_view toToken(BC7ProbeOverride value) noexcept {
    return value == BC7ProbeOverride::fail ? "fail" : "transient";
}

/// Exact, case-sensitive match of "fail" or "transient".
constexpr std::optional<BC7ProbeOverride> bc7ProbeOverrideFromToken(std::string_view token) noexcept {
    if (token == "fail") {
        return BC7ProbeOverride::fail;
    }
    if (token == "transient") {
        return BC7ProbeOverride::transient;
    }
    return std::nullopt;
}

/// Stored form: the token text; any other text is a reading error.
void to_json(nlohmann::json& json, const BC7ProbeOverride& value);
void from_json(const nlohmann::json& json, BC7ProbeOverride& value);

} // namespace ov
