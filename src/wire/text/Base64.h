#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ov::wire {

/// Standard Base64 (RFC 4648 alphabet with "=" padding, no line breaks).
struct Base64 {
    static std::string encode(std::span<const std::uint8_t> bytes);
    /// Strict: the length is a multiple of 4, padding only at the end, no other characters,
    /// and unused bits of the last character are zero. None for anything else.
    static std::optional<std::vector<std::uint8_t>> decode(std::string_view text);
};

}  // namespace ov::wire
