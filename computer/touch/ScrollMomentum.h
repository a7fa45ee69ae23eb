#pragma once

#include "computer/touch/TouchDelivery.h"
#include "core/common/HashCombine.h"
#include "core/input/StageVector.h"
#include "core/time/MonotonicInstant.h"

#include <optional>
#include <span>

namespace ov {

/// The coast that continues a scroll or a flick after the fingers left: a velocity in stage points
/// per millisecond that keeps 0.998 of itself per millisecond, played up to instants the caller
/// hands in. Reads no clock. A coast counts as stopped once its speed falls below 0.05 points per
/// millisecond.
struct ScrollMomentum {
    /// The slowest velocity worth coasting, in points per millisecond; a release below it throws nothing.
    static constexpr double minimumSpeed = 0.05;
    /// How far back before the last location a release velocity is measured.
    static constexpr TimeSpan releaseWindow = TimeSpan::milliseconds(50L);

    struct Step {
        StageVector motion;
        bool stopped = false;
        bool operator==(const Step&) const = default;
    };

    StageVector velocity;
    MonotonicInstant last;
    bool hasBegun = false;

    /// The distance covered since `last` and whether the coast has slowed to a stop; none (and no
    /// change) unless `now` lies after `last`.
    std::optional<Step> advance(MonotonicInstant now);

    /// The velocity of a finger at the moment it lifted, from its locations oldest first: over the
    /// last 50 ms of its movement, and nothing when it rested more than 50 ms before lifting.
    static StageVector releaseVelocity(std::span<const TouchLocation> locations, MonotonicInstant liftedAt);

    static double speed(StageVector v) noexcept;

    bool operator==(const ScrollMomentum&) const = default;
};

} // namespace ov

template <>
struct std::hash<ov::ScrollMomentum> {
    std::size_t operator()(const ov::ScrollMomentum& m) const noexcept {
        return ov::hashValues(m.velocity, m.last, m.hasBegun);
    }
};
