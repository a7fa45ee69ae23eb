#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ov::wire {

/// Standard Base64 (RFC 4648 alphabet with "=" padding, no line breaks).
struct Base64 {
    /// What a decoder does with the bits of the last character that fall behind the last whole
    /// byte ("QR==" against "QQ=="): identifiers compare as text, so they refuse them; payloads
    /// that are only ever read as bytes ignore them.
    enum class UnusedBits { mustBeZero, ignored };

    static constexpr std::size_t encodedLength(std::size_t byteCount) noexcept { return (byteCount + 2) / 3 * 4; }

    static std::string encode(std::span<const std::uint8_t> bytes);
    /// Appends the text of `bytes` to `out` (a body being written, for one).
    static void append(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& out);
    static void append(std::span<const std::uint8_t> bytes, std::string& out);

    /// Strict: the length is a multiple of 4, padding only at the end, no other characters
    /// (no blanks, no line breaks). None for anything else.
    static std::optional<std::vector<std::uint8_t>> decode(std::string_view text,
                                                           UnusedBits unusedBits = UnusedBits::mustBeZero);
    /// The same into a caller's buffer, without allocating: the number of bytes written, or none
    /// when the text is malformed or its bytes do not fit.
    static std::optional<std::size_t> decodeInto(std::string_view text, std::span<std::uint8_t> out,
                                                 UnusedBits unusedBits = UnusedBits::mustBeZero) noexcept;
};

}  // namespace ov::wire
