#pragma once

#include "core/common/EnumTokens.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>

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

template <>
struct EnumTokens<ColourTagOverride> {
    static constexpr std::array<std::string_view, 7> tokens{
        "automatic", "untagged", "bt709", "sRGB", "displayP3", "displayP3WithBT709Transfer", "bt601Matrix",
    };
};

/// Stored form: the token text; any other text is a reading error.
OV_DECLARE_STORED_ENUM(ColourTagOverride);

} // namespace ov
