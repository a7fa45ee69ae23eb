#pragma once

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>

namespace ov {

/// Converts a double to a signed 64-bit integer without undefined behaviour: NaN gives 0, the value
/// is rounded half away from zero, and anything beyond the range (infinities included) gives the
/// nearest bound. Every double-to-integer conversion of times, rates and statistics goes through here.
constexpr std::int64_t saturatingInt64(double value) noexcept {
    if (std::isnan(value)) {
        return 0;
    }
    // 2^63 is exactly representable; anything at or above it does not fit. Rounding cannot carry a
    // value below it up to it: a double that far from zero is already whole.
    constexpr double twoTo63 = 9223372036854775808.0;
    if (value >= twoTo63) {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (value <= -twoTo63) {
        return std::numeric_limits<std::int64_t>::min();
    }
    // Rounded by hand rather than with std::round, which not every compiler evaluates in a constant
    // expression: the fraction a truncation leaves is exact, and it is whole beyond 2^52.
    const auto truncated = static_cast<std::int64_t>(value);
    const double fraction = value - static_cast<double>(truncated);
    if (fraction >= 0.5) {
        return truncated + 1;
    }
    if (fraction <= -0.5) {
        return truncated - 1;
    }
    return truncated;
}

/// value / divisor rounded towards positive infinity, for a positive divisor; without the overflow
/// of value + divisor - 1.
constexpr std::int64_t ceilingDivision(std::int64_t value, std::int64_t divisor) noexcept {
    const std::int64_t quotient = value / divisor;
    return (value % divisor != 0 && value > 0) ? quotient + 1 : quotient;
}

/// The sum, or the type's bound in the direction of `addend` when the sum overflows.
template <std::signed_integral T>
constexpr T addingSaturating(T value, T addend) noexcept {
    T result{};
    if (__builtin_add_overflow(value, addend, &result)) {
        return addend > 0 ? std::numeric_limits<T>::max() : std::numeric_limits<T>::min();
    }
    return result;
}

/// The difference, or the type's bound in the direction of the exact result when it overflows.
template <std::signed_integral T>
constexpr T subtractingSaturating(T value, T subtrahend) noexcept {
    T result{};
    if (__builtin_sub_overflow(value, subtrahend, &result)) {
        return subtrahend < 0 ? std::numeric_limits<T>::max() : std::numeric_limits<T>::min();
    }
    return result;
}

/// The product, or the bound in the direction of the exact product's sign when it overflows.
template <std::signed_integral T>
constexpr T multiplyingSaturating(T value, T factor) noexcept {
    T result{};
    if (__builtin_mul_overflow(value, factor, &result)) {
        const bool positive = (value > 0) == (factor > 0);
        return positive ? std::numeric_limits<T>::max() : std::numeric_limits<T>::min();
    }
    return result;
}

/// Negation that maps the most negative value to the largest one.
template <std::signed_integral T>
constexpr T negatingSaturating(T value) noexcept {
    return value == std::numeric_limits<T>::min() ? std::numeric_limits<T>::max() : T(-value);
}

/// Unsigned sum capped at the type's largest value.
template <std::unsigned_integral T>
constexpr T addingSaturating(T value, T addend) noexcept {
    T result{};
    if (__builtin_add_overflow(value, addend, &result)) {
        return std::numeric_limits<T>::max();
    }
    return result;
}

} // namespace ov
