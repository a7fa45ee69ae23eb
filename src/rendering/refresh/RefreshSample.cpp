/*
 * Turns floating-point time stamps into whole-nanosecond samples and predicts later refreshes from
 * a sample by laying a grid through it. Input that cannot give a sound sample or prediction yields
 * none.
 */
#include "rendering/refresh/RefreshSample.h"

#include "core/stream/RefreshGrid.h"

#include <cmath>

namespace ov::rendering {

std::optional<RefreshSample> RefreshSample::fromMediaTime(double mediaTime, double periodInSeconds) {
    // The comparisons are negated so that NaN, which fails every comparison, is refused too.
    if (!(mediaTime > 0) || !std::isfinite(mediaTime) || !(periodInSeconds > 0) || !std::isfinite(periodInSeconds)) {
        return std::nullopt;
    }
    const double nanoseconds = std::round(mediaTime * 1e9);
    // 2^64 as a double; the rounded value must lie below it.
    if (!(nanoseconds >= 0) || nanoseconds >= 18446744073709551616.0) {
        return std::nullopt;
    }
    return RefreshSample{MonotonicInstant(static_cast<std::uint64_t>(nanoseconds)), TimeSpan::seconds(periodInSeconds)};
}

std::optional<MonotonicInstant> RefreshSample::firstRefresh(MonotonicInstant after) const {
    if (period <= TimeSpan::zero) {
        return std::nullopt;
    }
    const TimeSpan distance = after - refresh;
    const auto largest = TimeSpan(std::numeric_limits<std::int64_t>::max());
    // The magnitude limits both directions: an instant 300 ms before or after the sample gets no
    // prediction.
    if (distance.magnitude() >= largest || distance.magnitude() > freshness) {
        return std::nullopt;
    }
    const auto grid = RefreshGrid::make(refresh, period);
    if (!grid) {
        return std::nullopt;
    }
    return grid->firstRefresh(after);
}

} // namespace ov::rendering
