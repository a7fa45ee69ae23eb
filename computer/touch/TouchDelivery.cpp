/*
 * Turns a raw pencil reading into bounded stylus values. A missing force range leaves the default
 * pressure, a non-finite altitude becomes upright, and azimuth and roll are made finite but not
 * wrapped.
 */
#include "computer/touch/TouchDelivery.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ov {

Stylus PenPose::stylus() const noexcept {
    constexpr double upright = std::numbers::pi / 2;
    Stylus result;
    if (maximumForce > 0) {
        const double quotient = force / maximumForce;
        result.pressure = std::isfinite(quotient) ? std::clamp(quotient, 0.0, 1.0) : 0.0;
    }
    result.altitude = std::isfinite(altitude) ? std::clamp(altitude, 0.0, upright) : upright;
    result.azimuth = std::isfinite(azimuth) ? azimuth : 0.0;
    result.roll = std::isfinite(roll) ? roll : 0.0;
    return result;
}

} // namespace ov
