#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <string>

namespace ov {

/// The 32-bit sequence number of a sound packet. Ordered as a plain number for display and sorting;
/// the sequencing of arriving packets compares with `precedes`, which survives the wrap at 2^32.
struct SoundSequenceNumber {
    std::uint32_t value = 0;

    static const SoundSequenceNumber first;

    constexpr SoundSequenceNumber next() const noexcept { return {static_cast<std::uint32_t>(value + 1U)}; }
    /// Serial-number order: true when `this` lies within the 2^31 numbers before `other`, so that
    /// after a wrap an old packet still reads as older than the expected one.
    constexpr bool precedes(SoundSequenceNumber other) const noexcept {
        const std::uint32_t distance = other.value - value;
        return distance != 0 && distance < 0x8000'0000U;
    }
    std::string description() const { return std::to_string(value); }

    friend constexpr auto operator<=>(const SoundSequenceNumber&, const SoundSequenceNumber&) = default;
};

inline constexpr SoundSequenceNumber SoundSequenceNumber::first{0};

} // namespace ov

template <>
struct std::hash<ov::SoundSequenceNumber> {
    std::size_t operator()(const ov::SoundSequenceNumber& s) const noexcept { return std::hash<std::uint32_t>{}(s.value); }
};
