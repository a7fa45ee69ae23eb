#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace ov::wire {

/// The 6-byte prefix in front of every message body: the body length (unsigned 32-bit)
/// and the kind's wire code (unsigned 16-bit), little-endian.
struct MessageEnvelope {
    static constexpr std::size_t prefixLength = 6;

    static std::array<std::uint8_t, prefixLength> prefix(std::uint16_t kind, std::uint32_t bodyLength) noexcept;
    /// Writes the prefix at the start of `out`; throws `bufferTooSmall` and writes nothing
    /// when it holds fewer than 6 bytes.
    static void writePrefix(std::uint16_t kind, std::uint32_t bodyLength, std::span<std::uint8_t> out);
};

}  // namespace ov::wire
