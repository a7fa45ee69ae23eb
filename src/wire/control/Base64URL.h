#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ov::wire {

/// URL-safe Base64 ("-" and "_" for values 62 and 63) without padding, with a strict
/// decoder: exactly one text decodes to given bytes.
struct Base64URL {
    static std::string encode(std::span<const std::uint8_t> bytes);
    /// None for a length that leaves remainder 1 by 4, any byte outside the alphabet
    /// (padding and white space included), or unused low bits that are not zero.
    static std::optional<std::vector<std::uint8_t>> decode(std::string_view text);
};

}  // namespace ov::wire
