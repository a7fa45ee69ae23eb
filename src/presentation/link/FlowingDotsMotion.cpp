/*
 * Turns the wall clock into a phase from 0 up to but not including 1, and that phase into the
 * opacity of one dot in a row.
 */
#include "presentation/link/FlowingDotsMotion.h"

#include <algorithm>
#include <cmath>

namespace ov::presentation::FlowingDotsMotion {

double phase(WallClockDate date) noexcept {
    const double seconds = date.secondsSinceReference();
    if (!std::isfinite(seconds)) {
        return 0;
    }
    // `fmod` keeps the sign of its dividend, so dates before the reference need a period added:
    // with a period of 2, -0.5 becomes 1.5 and the phase 0.75.
    double remainder = std::fmod(seconds, period);
    if (remainder < 0) {
        remainder += period;
    }
    const double fraction = remainder / period;
    // A tiny negative remainder plus the period rounds to the period itself.
    return fraction < 1 ? fraction : 0;
}

double opacity(int index, int count, double phase) noexcept {
    if (!std::isfinite(phase) || count <= 0) {
        return minimumOpacity;
    }
    const double x = phase - static_cast<double>(index) / static_cast<double>(count);
    // Subtracting the floor wraps negative distances into the cycle: at phase 0, dot 3 of 4 has x
    // = -0.75 and f = 0.25, giving 0.6 before the lower bound.
    const double f = x - std::floor(x);
    return std::max(1 - 1.6 * f, minimumOpacity);
}

} // namespace ov::presentation::FlowingDotsMotion
