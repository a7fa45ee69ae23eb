/*
 * Keeps a short timed history and answers where the cursor was, how often reports come and how
 * fast it moves. add keeps the times strictly increasing, which point relies on when it divides by
 * the gap between neighbours. forget trims the front without changing what velocity sees.
 */
#include "core/input/CursorPath.h"

#include <algorithm>
#include <cmath>

namespace ov {

CursorPath::CursorPath(NormalizedPoint first, MonotonicInstant at, bool isTimed) : isTimed_(isTimed) {
    samples_.push_back({first, at});
}

void CursorPath::add(NormalizedPoint point, MonotonicInstant at) {
    const MonotonicInstant newest = samples_.back().sampledAt;
    if (at > newest) {
        if (samples_.full()) {
            samples_.dropFront(1);
        }
        samples_.push_back({point, at});
    } else if (at == newest) {
        samples_.back().point = point;
    }
}

NormalizedPoint CursorPath::point(MonotonicInstant at) const {
    std::size_t later = 0;
    while (later < samples_.size() && samples_[later].sampledAt <= at) {
        ++later;
    }
    if (later == samples_.size()) {
        return samples_.back().point;
    }
    if (later == 0) {
        return samples_.front().point;
    }
    const CursorPathPoint& a = samples_[later - 1];
    const CursorPathPoint& b = samples_[later];
    // Points at 10 ms with x 0.2 and at 20 ms with x 0.4 give x 0.3 at 15 ms.
    const double f = (at - a.sampledAt).seconds() / (b.sampledAt - a.sampledAt).seconds();
    return {a.point.x + (b.point.x - a.point.x) * f, a.point.y + (b.point.y - a.point.y) * f};
}

TimeSpan CursorPath::samplePeriod() const {
    const std::size_t n = samples_.size();
    if (n < 2) {
        return defaultSamplePeriod;
    }
    const std::size_t first = n > samplePeriodPoints ? n - samplePeriodPoints : 0;
    // Taking the smallest of up to eight gaps keeps a lost report from stretching the period: 8, 8
    // and 16 ms give 8 ms.
    TimeSpan smallest = samples_[first + 1].sampledAt - samples_[first].sampledAt;
    for (std::size_t i = first + 2; i < n; ++i) {
        smallest = std::min(smallest, samples_[i].sampledAt - samples_[i - 1].sampledAt);
    }
    return std::clamp(smallest, shortestSamplePeriod, longestSamplePeriod);
}

bool CursorPath::isMoving() const {
    const std::size_t n = samples_.size();
    if (n < 2) {
        return false;
    }
    // With a period of 8 ms, a last gap above 24 ms counts as a pause.
    return samples_[n - 1].sampledAt - samples_[n - 2].sampledAt <= samplePeriod() * 3;
}

std::size_t CursorPath::velocityWindowStart() const {
    const MonotonicInstant newest = samples_.back().sampledAt;
    for (std::size_t i = 0; i < samples_.size(); ++i) {
        if (newest - samples_[i].sampledAt <= velocityWindow) {
            return i;
        }
    }
    return samples_.size() - 1;
}

CursorPath::Velocity CursorPath::velocity() const {
    const CursorPathPoint& start = samples_[velocityWindowStart()];
    const CursorPathPoint& end = samples_.back();
    const TimeSpan span = end.sampledAt - start.sampledAt;
    // A lone point has a span of zero, so this also prevents a division by zero.
    if (span < shortestVelocitySpan) {
        return {};
    }
    const double seconds = span.seconds();
    Velocity v{(end.point.x - start.point.x) / seconds, (end.point.y - start.point.y) / seconds};
    const double length = std::hypot(v.x, v.y);
    if (length > largestSpeed) {
        // A move of 0.2 along x in 20 ms is 10 per second; scaling both axes by 0.6 keeps the
        // direction.
        const double scale = largestSpeed / length;
        v.x *= scale;
        v.y *= scale;
    }
    return v;
}

void CursorPath::forget(MonotonicInstant before) {
    std::size_t index = samples_.size();
    for (std::size_t i = samples_.size(); i-- > 0;) {
        if (samples_[i].sampledAt < before) {
            index = i;
            break;
        }
    }
    if (index == samples_.size()) {
        return;
    }
    // index is also the number of points ahead of the one to keep. With points at 0, 8, 16, 24, 32
    // and 40 ms and an instant of 30 ms it is 3, but the velocity window starts at 16 ms, so only
    // 2 are dropped.
    samples_.dropFront(std::min(index, velocityWindowStart()));
}

} // namespace ov
