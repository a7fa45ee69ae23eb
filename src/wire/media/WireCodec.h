#pragma once

#include <cstdint>
#include <optional>

#include "wire/text/WireToken.h"

namespace ov::wire {

/// The codec of a picture stream; the value is the frame header's code.
enum class WireCodec : std::uint8_t { raw = 1, hevc = 2, h264 = 3 };

template <>
struct WireTokenTable<WireCodec> {
    static constexpr std::array<std::pair<WireCodec, std::string_view>, 3> entries{
        {{WireCodec::raw, "raw"}, {WireCodec::hevc, "hevc"}, {WireCodec::h264, "h264"}}};
};

constexpr bool isCompressed(WireCodec codec) noexcept { return codec != WireCodec::raw; }

constexpr std::optional<WireCodec> wireCodec(std::uint8_t code) noexcept {
    if (code >= 1 && code <= 3) {
        return static_cast<WireCodec>(code);
    }
    return std::nullopt;
}

}  // namespace ov::wire
