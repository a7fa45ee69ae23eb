/*
 * Keeps the two newest samples under one lock; readers copy what they need and compute after
 * releasing it. One sample is enough to predict the next refresh, while a grid needs two with
 * matching periods.
 */
#include "rendering/refresh/RefreshTimeline.h"

#include <cmath>
#include <limits>

namespace ov::rendering {

void RefreshTimeline::record(const RefreshSample& sample) {
    samples_.withLock([&](Samples& s) {
        // Shifted before the overwrite; otherwise both would hold the new sample and the period
        // comparison would mean nothing.
        s.previous = s.latest;
        s.latest = sample;
    });
}

void RefreshTimeline::forget() {
    samples_.withLock([](Samples& s) {
        s.previous.reset();
        s.latest.reset();
    });
}

std::optional<MonotonicInstant> RefreshTimeline::firstRefresh(MonotonicInstant after) const {
    const auto latest = samples_.withLock([](const Samples& s) { return s.latest; });
    if (!latest) {
        return std::nullopt;
    }
    return latest->firstRefresh(after);
}

std::optional<RefreshGrid> RefreshTimeline::grid(MonotonicInstant at, TimeSpan maximumAge) const {
    const Samples s = samples_.withLock([](const Samples& samples) { return samples; });
    if (!s.latest || !s.previous) {
        return std::nullopt;
    }
    constexpr auto largest = std::numeric_limits<std::int64_t>::max();
    const std::uint64_t a = at.nanoseconds();
    const std::uint64_t r = s.latest->refresh.nanoseconds();
    // The smaller is taken from the larger because an unsigned difference would wrap.
    const std::uint64_t distance = a >= r ? a - r : r - a;
    // Such a distance does not fit a `TimeSpan`. It passes only when `maximumAge` is the largest
    // span, which thus acts as no limit.
    if (distance > static_cast<std::uint64_t>(largest)) {
        if (maximumAge.nanoseconds() != largest) {
            return std::nullopt;
        }
    } else if (TimeSpan(static_cast<std::int64_t>(distance)) > maximumAge) {
        return std::nullopt;
    }
    const std::int64_t p1 = s.latest->period.nanoseconds();
    const std::int64_t p0 = s.previous->period.nanoseconds();
    std::int64_t gap = 0;
    // An overflowing gap counts as 2^63, far above any tolerance, so the pair is refused.
    const double difference = __builtin_sub_overflow(p1, p0, &gap) ? 9223372036854775808.0
                                                                    : std::abs(static_cast<double>(gap));
    // For a newest period of 16,666,667 ns the tolerance is about 333,333 ns, so a previous period
    // of 8,333,333 ns is refused.
    if (difference > 0.02 * static_cast<double>(p1)) {
        return std::nullopt;
    }
    // Two zero periods pass the comparison above, as 0 > 0 is false, and are stopped here.
    if (p1 <= 0) {
        return std::nullopt;
    }
    return RefreshGrid::make(s.latest->refresh, s.latest->period);
}

} // namespace ov::rendering
