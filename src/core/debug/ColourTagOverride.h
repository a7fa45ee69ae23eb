#pragma once

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace ov {

/// A developer's replacement for the colour tags of raw frames.
enum class ColourTagOverride : std::uint8_t {
    automatic,
    untagged,
    bt709,
    sRGB,
    displayP3,
    displayP3WithBT709Transfer,
    bt601Matrix,
};

inline constexpr std::array<ColourTagOverride, 7> allColourTagOverrides{
    ColourTagOverride::automatic, ColourTagOverride::untagged,  ColourTagOverride::bt709,
    ColourTagOverride::sRGB,      ColourTagOverride::displayP3, ColourTagOverride::displayP3WithBT709Transfer,
    ColourTagOverride::bt601Matrix,
};

/// The case name, e.g. "displayP3WithBT709Transfer".
std::string_view toToken(ColourTagOverride value) noexcept;

/// Exact, case-sensitive match of a case name.
std::optional<ColourTagOverride> colourTagOverrideFromToken(std::string_view token) noexcept;

/// Stored form: the token text; any other text is a reading error.
void to_json(nlohmann::json& json, const ColourTagOverride& value);
void from_json(const nlohmann::json& json, ColourTagOverride& value);

} // namespace ov
