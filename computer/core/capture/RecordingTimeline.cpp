/*
 * Maps recording times to horizontal positions and back, and decides which part of the trimming
 * strip a click hits. Both mappings use one scale, the width less one handle, shifted right by
 * half a handle. The hit test places the range ends and the playhead through the same mapping.
 */
#include "computer/core/capture/RecordingTimeline.h"

#include <algorithm>
#include <cmath>

namespace ov::computer {

namespace {
constexpr double halfHandle = RecordingTimeline::handleWidth / 2;

double secondsOf(TimeSpan span) noexcept {
    return static_cast<double>(span.nanoseconds()) / 1e9;
}
} // namespace

double RecordingTimeline::x(TimeSpan at) const noexcept {
    const double usable = std::max(1.0, width - handleWidth);
    if (length <= TimeSpan::zero) {
        return halfHandle;
    }
    const double fraction = secondsOf(at) / secondsOf(length);
    // With a width of 108 and a length of 10 s, 5 s gives 4 + 100 * 0.5 = 54.
    return fraction > 0 ? halfHandle + usable * std::min(fraction, 1.0) : halfHandle;
}

TimeSpan RecordingTimeline::time(double at) const noexcept {
    const double usable = std::max(1.0, width - handleWidth);
    double fraction = (at - halfHandle) / usable;
    // NaN would pass through the clamp, so it is turned into the start first.
    fraction = std::isnan(fraction) ? 0 : std::clamp(fraction, 0.0, 1.0);
    return TimeSpan::seconds(secondsOf(length) * fraction);
}

RecordingTimeline::Part RecordingTimeline::part(double at, TimeSpan rangeStart, TimeSpan rangeEnd,
                                                TimeSpan playhead) const noexcept {
    const double xs = x(rangeStart);
    const double xe = x(rangeEnd);
    const bool nearStart = std::abs(at - xs) <= halfHandle;
    const bool nearEnd = std::abs(at - xe) <= halfHandle;
    if (nearStart && nearEnd) {
        // Where both handles are in reach, the midpoint decides: at 50 and 54, a click at 52 takes
        // the end.
        return at >= (xs + xe) / 2 ? Part::end : Part::start;
    }
    if (nearStart) {
        return Part::start;
    }
    if (nearEnd) {
        return Part::end;
    }
    return std::abs(at - x(playhead)) <= playheadReach ? Part::playhead : Part::track;
}

} // namespace ov::computer
