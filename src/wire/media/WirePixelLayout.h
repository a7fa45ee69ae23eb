#pragma once

#include <cstdint>
#include <optional>

#include "wire/text/WireToken.h"

namespace ov::wire {

/// The pixel layout of an uncompressed picture; the value is the frame header's code.
enum class WirePixelLayout : std::uint8_t { nv12VideoRange = 1, bgra = 2 };

template <>
struct WireTokenTable<WirePixelLayout> {
    static constexpr std::array<std::pair<WirePixelLayout, std::string_view>, 2> entries{
        {{WirePixelLayout::nv12VideoRange, "nv12VideoRange"}, {WirePixelLayout::bgra, "bgra"}}};
};

constexpr std::optional<WirePixelLayout> wirePixelLayout(std::uint8_t code) noexcept {
    if (code == 1 || code == 2) {
        return static_cast<WirePixelLayout>(code);
    }
    return std::nullopt;
}

}  // namespace ov::wire
