#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace ov {

/// The unit conversions both ends of a session share: fractions travel as whole millionths, angles
/// as microradians. Every conversion from a floating value is total: not-a-number and infinities
/// never reach an integer cast (casting them, or any value out of the target's range, is undefined).
struct HandshakeLimits {
    HandshakeLimits() = delete;

    static constexpr std::uint32_t unit = 1'000'000;
    /// The wire's size limit on each side of panels, surfaces and offers.
    static constexpr std::int64_t smallestSide = 2;
    static constexpr std::int64_t largestSide = 16384;

    /// A fraction of 0...1 as whole millionths: rounded to nearest, halves away from zero, then
    /// clamped; not-a-number gives 0, infinities give the nearer bound.
    static std::uint32_t millionths(double fraction) noexcept;
    /// A signed value (a delta, an angle in radians) as whole millionths of its unit, clamped to
    /// the signed 32-bit range; not-a-number gives 0.
    static std::int32_t signedMillionths(double value) noexcept;
    /// Reading divides without a clamp.
    static constexpr double fraction(std::uint32_t millionths) noexcept { return millionths / 1'000'000.0; }
    static constexpr double fraction(std::int32_t millionths) noexcept { return millionths / 1'000'000.0; }

    /// `value` rounded to nearest (halves away from zero) and clamped to `lower...upper`; none for
    /// not-a-number. Infinities clamp like any other value out of range.
    static std::int64_t roundedClamped(double value, std::int64_t lower, std::int64_t upper, std::int64_t ifNaN) noexcept;
    /// True when `value` rounds (halves away from zero) into `lower...upper`; false for not-a-number.
    static bool roundsWithin(double value, std::int64_t lower, std::int64_t upper) noexcept;
};

} // namespace ov
