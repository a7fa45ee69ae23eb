#pragma once

#include <cstdint>
#include <string_view>

namespace ov::wire {

/// The two ends of a link: the computer whose picture is shown, and the display.
enum class WireRole : std::uint8_t { computer, display };

constexpr WireRole peer(WireRole role) noexcept {
    return role == WireRole::computer ? WireRole::display : WireRole::computer;
}

constexpr std::string_view toToken(WireRole role) noexcept {
    return role == WireRole::computer ? "computer" : "display";
}

}  // namespace ov::wire
