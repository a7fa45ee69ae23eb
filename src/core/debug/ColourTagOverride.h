#pragma once

#include "core/common/EnumTokens.h"
#include "core/format/ColourTags.h"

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

/// The tags of a raw frame after the override; `automatic` leaves them as they are.
constexpr ColourTags applied(ColourTagOverride colourOverride, ColourTags to) noexcept {
    switch (colourOverride) {
    case ColourTagOverride::automatic:
        return to;
    case ColourTagOverride::untagged:
        return {ColourPrimaries::unspecified, TransferFunction::unspecified, YCbCrMatrix::unspecified};
    case ColourTagOverride::bt709:
        return {ColourPrimaries::bt709, TransferFunction::bt709, YCbCrMatrix::bt709};
    case ColourTagOverride::sRGB:
        return {ColourPrimaries::bt709, TransferFunction::sRGB, YCbCrMatrix::bt709};
    case ColourTagOverride::displayP3:
        return {ColourPrimaries::displayP3, TransferFunction::sRGB, YCbCrMatrix::bt709};
    case ColourTagOverride::displayP3WithBT709Transfer:
        return {ColourPrimaries::displayP3, TransferFunction::bt709, YCbCrMatrix::bt709};
    case ColourTagOverride::bt601Matrix:
        return {to.primaries, to.transfer, YCbCrMatrix::bt601};
    }
    return to;
}

/// Stored form: the token text; any other text is a reading error.
OV_DECLARE_STORED_ENUM(ColourTagOverride);

} // namespace ov
