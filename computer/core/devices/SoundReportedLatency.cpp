/*
 * Keeps two figures, the latest measurement and the one last reported, and lets the first replace
 * the second only through change. Measurements and link changes may therefore arrive at any time,
 * even while I/O runs.
 */
#include "computer/core/devices/SoundReportedLatency.h"

#include <cstdint>
#include <limits>

namespace ov {

SoundReportedLatency::SoundReportedLatency(LinkKind link) noexcept
    : reported_(startValue(link)), measured_(startValue(link)) {}

TimeSpan SoundReportedLatency::startValue(LinkKind link) noexcept {
    if (isCable(link)) {
        return cableStart;
    }
    return link == LinkKind::ethernet ? ethernetStart : wirelessStart;
}

void SoundReportedLatency::observe(TimeSpan soundMedian, TimeSpan pictureMedian) noexcept {
    std::int64_t difference = 0;
    if (__builtin_sub_overflow(soundMedian.nanoseconds(), pictureMedian.nanoseconds(), &difference)) {
        // The subtraction overflows upward only when the picture's figure is negative, and
        // downward only when it is positive, so its sign picks the bound.
        measured_ = pictureMedian.nanoseconds() <= 0 ? TimeSpan(std::numeric_limits<std::int64_t>::max())
                                                     : TimeSpan::zero;
        return;
    }
    measured_ = TimeSpan(difference < 0 ? 0 : difference);
}

std::optional<TimeSpan> SoundReportedLatency::change(bool isDeviceIORunning) noexcept {
    if (isDeviceIORunning) {
        return std::nullopt; // the figure never changes under a running stream
    }
    std::int64_t difference = 0;
    const bool overflows =
        __builtin_sub_overflow(measured_.nanoseconds(), reported_.nanoseconds(), &difference);
    // With 25 ms reported, 29 ms measured is held back and 30 ms goes out. An overflowing
    // difference counts as large.
    if (!overflows && difference < minimumChange.nanoseconds() && difference > -minimumChange.nanoseconds()) {
        return std::nullopt;
    }
    reported_ = measured_;
    return reported_;
}

} // namespace ov
