#pragma once

#include "core/input/NormalizedPoint.h"
#include "core/input/detail/BoundedList.h"
#include "core/time/MonotonicInstant.h"
#include "core/time/TimeSpan.h"

#include <cstddef>

namespace ov {

struct CursorPathPoint {
    NormalizedPoint point;
    MonotonicInstant sampledAt;
    bool operator==(const CursorPathPoint&) const = default;
};

/// The recent timed points of one cursor motion, oldest first, times strictly increasing, never
/// empty, at most 32 points held inline. Every operation is bounded by those 32 points and none
/// allocates, because the path is consulted on every display refresh.
class CursorPath {
public:
    static constexpr std::size_t capacity = 32;
    static constexpr TimeSpan defaultSamplePeriod = TimeSpan(8'333'333);
    static constexpr std::size_t samplePeriodPoints = 9;
    static constexpr TimeSpan shortestSamplePeriod = TimeSpan(4'000'000);
    static constexpr TimeSpan longestSamplePeriod = TimeSpan(34'000'000);
    static constexpr TimeSpan velocityWindow = TimeSpan(25'000'000);
    static constexpr TimeSpan shortestVelocitySpan = TimeSpan(6'000'000);
    static constexpr double largestSpeed = 6.0;

    struct Velocity {
        double x = 0;
        double y = 0;
        bool operator==(const Velocity&) const = default;
    };

    CursorPath(NormalizedPoint first, MonotonicInstant at, bool isTimed);

    /// Appends a later point (dropping the oldest beyond 32), moves the newest point when the
    /// instant equals it, and ignores an earlier one.
    void add(NormalizedPoint point, MonotonicInstant at);
    NormalizedPoint point(MonotonicInstant at) const;
    TimeSpan samplePeriod() const;
    bool isMoving() const;
    Velocity velocity() const;
    /// Drops old points, always keeping the point just before `at` and the velocity window.
    void forget(MonotonicInstant before);

    bool isTimed() const noexcept { return isTimed_; }
    std::span<const CursorPathPoint> samples() const noexcept { return samples_.view(); }
    const CursorPathPoint& newest() const noexcept { return samples_.back(); }

    bool operator==(const CursorPath&) const = default;

private:
    std::size_t velocityWindowStart() const;

    inputdetail::BoundedList<CursorPathPoint, capacity> samples_;
    bool isTimed_ = false;
};

} // namespace ov
