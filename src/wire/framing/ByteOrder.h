#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

// Fixed-layout records are little-endian; the session token and the time inside a
// display wake call are the only big-endian fields. These helpers read and write at
// an offset the caller has already checked against the buffer's size.
namespace ov::wire::bytes {

inline std::uint16_t loadLE16(std::span<const std::uint8_t> b, std::size_t at) noexcept {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
inline std::uint32_t loadLE32(std::span<const std::uint8_t> b, std::size_t at) noexcept {
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
inline std::uint64_t loadLE64(std::span<const std::uint8_t> b, std::size_t at) noexcept {
    return static_cast<std::uint64_t>(loadLE32(b, at)) | (static_cast<std::uint64_t>(loadLE32(b, at + 4)) << 32);
}
inline std::uint64_t loadBE64(std::span<const std::uint8_t> b, std::size_t at) noexcept {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        v = (v << 8) | b[at + i];
    }
    return v;
}

inline void storeLE16(std::span<std::uint8_t> b, std::size_t at, std::uint16_t v) noexcept {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
inline void storeLE32(std::span<std::uint8_t> b, std::size_t at, std::uint32_t v) noexcept {
    for (std::size_t i = 0; i < 4; ++i) {
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}
inline void storeLE64(std::span<std::uint8_t> b, std::size_t at, std::uint64_t v) noexcept {
    for (std::size_t i = 0; i < 8; ++i) {
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}
inline void storeBE64(std::span<std::uint8_t> b, std::size_t at, std::uint64_t v) noexcept {
    for (std::size_t i = 0; i < 8; ++i) {
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * (7 - i)));
    }
}

}  // namespace ov::wire::bytes
