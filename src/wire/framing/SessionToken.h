#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace ov::wire {

/// The 16 random bytes that name one session across all its connections; never all zero.
struct SessionToken {
    static constexpr std::size_t byteCount = 16;

    std::uint64_t leading = 0;
    std::uint64_t trailing = 0;

    /// Two values from the system's secure random source, drawn again while both are zero.
    static SessionToken random();
    /// None unless exactly 16 bytes that are not all zero; each half is big-endian.
    static std::optional<SessionToken> fromBytes(std::span<const std::uint8_t> bytes) noexcept;
    std::array<std::uint8_t, byteCount> bytes() const noexcept;

    friend constexpr bool operator==(const SessionToken&, const SessionToken&) = default;
};

}  // namespace ov::wire

template <>
struct std::hash<ov::wire::SessionToken> {
    std::size_t operator()(const ov::wire::SessionToken& t) const noexcept {
        return std::hash<std::uint64_t>{}(t.leading ^ (t.trailing * 0x9E3779B97F4A7C15ULL));
    }
};
