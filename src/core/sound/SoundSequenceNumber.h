#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <string>

namespace ov {

/// The 32-bit sequence number of a sound packet. Ordered as a plain number for display and sorting;
/// the sequencing of arriving packets measures distances modulo 2^32, which survives the wrap.
struct SoundSequenceNumber {
    std::uint32_t value = 0;

    static const SoundSequenceNumber first;

    constexpr SoundSequenceNumber next() const noexcept { return {static_cast<std::uint32_t>(value + 1U)}; }
    std::string description() const { return std::to_string(value); }

    friend constexpr auto operator<=>(const SoundSequenceNumber&, const SoundSequenceNumber&) = default;
};

inline constexpr SoundSequenceNumber SoundSequenceNumber::first{0};

} // namespace ov

template <>
struct std::hash<ov::SoundSequenceNumber> {
    std::size_t operator()(const ov::SoundSequenceNumber& s) const noexcept { return std::hash<std::uint32_t>{}(s.value); }
};
