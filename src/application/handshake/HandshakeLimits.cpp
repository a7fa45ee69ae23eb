/*
 * Turns floating values into bounded integers; both millionths conversions scale by `unit` and
 * leave rounding, bounds and not-a-number to roundedClamped.
 */
#include "application/handshake/HandshakeLimits.h"

namespace ov {

std::int64_t HandshakeLimits::roundedClamped(double value, std::int64_t lower, std::int64_t upper,
                                             std::int64_t ifNaN) noexcept {
    if (std::isnan(value)) {
        return ifNaN;
    }
    // Compare in floating point before any cast: only values strictly inside the bounds are cast.
    const double rounded = std::round(value);
    if (rounded <= static_cast<double>(lower)) {
        return lower;
    }
    if (rounded >= static_cast<double>(upper)) {
        return upper;
    }
    return static_cast<std::int64_t>(rounded);
}

bool HandshakeLimits::roundsWithin(double value, std::int64_t lower, std::int64_t upper) noexcept {
    if (!std::isfinite(value)) {
        return false;
    }
    const double rounded = std::round(value);
    return rounded >= static_cast<double>(lower) && rounded <= static_cast<double>(upper);
}

std::uint32_t HandshakeLimits::millionths(double fraction) noexcept {
    // The result lies in 0...1,000,000, so the narrowing cast loses nothing: 0.25 gives 250,000
    // and 1.2 gives 1,000,000.
    return static_cast<std::uint32_t>(roundedClamped(fraction * unit, 0, unit, 0));
}

// The 32-bit bounds hold the value to about 2147.48 units either way, so 3000.0 gives
// 2,147,483,647.
std::int32_t HandshakeLimits::signedMillionths(double value) noexcept {
    return static_cast<std::int32_t>(roundedClamped(value * unit, std::numeric_limits<std::int32_t>::min(),
                                                    std::numeric_limits<std::int32_t>::max(), 0));
}

} // namespace ov
