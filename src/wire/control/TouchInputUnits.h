#pragma once

#include <cstddef>
#include <cstdint>

namespace ov::wire {

/// A closed range of integers, both ends included.
template <class T>
struct WireRange {
    T lower;
    T upper;
    constexpr bool contains(T value) const noexcept { return value >= lower && value <= upper; }
};

/// The units every input message measures in: picture positions and other fractions travel as
/// integer millionths, so no fraction ever appears on the wire.
struct TouchInputUnits {
    static constexpr std::int32_t unit = 1'000'000;
    static constexpr std::size_t maximumSamples = 64;
    static constexpr WireRange<std::uint32_t> fractions{0, 1'000'000};
    static constexpr WireRange<std::int32_t> signedFractions{-1'000'000, 1'000'000};
};

}  // namespace ov::wire
