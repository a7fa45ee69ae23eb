/*
 * Turns the end of a finger movement into a coast. releaseVelocity measures a mean velocity over
 * the closing 50 ms, and advance then plays it forward, moving the stored velocity and last
 * instant on together so that each step continues where the previous one ended.
 */
#include "computer/touch/ScrollMomentum.h"

#include <cmath>

namespace ov {

namespace {
// ln 0.998: the decay rate per millisecond.
constexpr double logDecay = -0.0020020026706730793;
constexpr double decayPerMillisecond = 0.998;
} // namespace

double ScrollMomentum::speed(StageVector v) noexcept { return std::sqrt(v.x * v.x + v.y * v.y); }

std::optional<ScrollMomentum::Step> ScrollMomentum::advance(MonotonicInstant now) {
    if (now <= last) {
        return std::nullopt;
    }
    // The difference of two instants saturates at the largest span, so it stays finite.
    const double elapsed = static_cast<double>((now - last).nanoseconds()) / 1'000'000.0;
    const double factor = std::pow(decayPerMillisecond, elapsed);
    // This is the integral of the decay over the elapsed time, so the distance does not depend on
    // how often steps are taken. After 10 ms factor is about 0.9802 and travelled about 9.90.
    const double travelled = (factor - 1.0) / logDecay;
    const StageVector motion{velocity.x * travelled, velocity.y * travelled};
    velocity = StageVector{velocity.x * factor, velocity.y * factor};
    last = now;
    hasBegun = true;
    return Step{motion, speed(velocity) < minimumSpeed};
}

StageVector ScrollMomentum::releaseVelocity(std::span<const TouchLocation> locations, MonotonicInstant liftedAt) {
    if (locations.empty()) {
        return {};
    }
    const TouchLocation& final = locations.back();
    if (liftedAt > final.time + releaseWindow) {
        return {};
    }
    const MonotonicInstant windowStart = final.time - releaseWindow;
    for (const auto& location : locations) {
        if (location.time < windowStart) {
            continue;
        }
        // Guards the division below against a zero time span.
        if (location.time >= final.time) {
            return {};
        }
        const double milliseconds = static_cast<double>((final.time - location.time).nanoseconds()) / 1'000'000.0;
        return StageVector{(final.x - location.x) / milliseconds, (final.y - location.y) / milliseconds};
    }
    return {};
}

} // namespace ov
