/*
 * Measures how evenly frames and cursor reports arrive within a window. Stalls are counted as each
 * frame is recorded, while hitches wait for the window to close because their threshold comes from
 * that window's own median. Both trackers keep their previous entry across a close, so the first
 * interval of a new window reaches back over the boundary.
 */
#include "core/statistics/FrameIntervals.h"

#include "core/time/Saturating.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace ov {

void FrameIntervalTracker::recordFrame(MonotonicInstant arrivedAt, std::optional<MonotonicInstant> capturedAt) noexcept {
    if (!previous_) {
        previous_ = Previous{arrivedAt, capturedAt};
        return;
    }
    if (arrivedAt < previous_->arrived) {
        return; // out of order: ignored entirely
    }
    const TimeSpan interval = arrivedAt - previous_->arrived;
    // The gap stays zero when a capture instant is absent or the two do not increase, so the whole
    // interval then faces the stall test. Arrivals 120 ms apart with captures 100 ms apart leave
    // 20 ms, no stall; without captures the same 120 ms is one.
    TimeSpan captureGap = TimeSpan::zero;
    if (capturedAt && previous_->captured && *capturedAt > *previous_->captured) {
        captureGap = *capturedAt - *previous_->captured;
    }
    previous_ = Previous{arrivedAt, capturedAt};
    intervals_.record(interval);
    if (interval - captureGap > stallThreshold) {
        stalls_ = addingSaturating(stalls_, std::int64_t{1});
    }
}

TimeSpan FrameIntervalTracker::hitchThreshold(TimeSpan median) noexcept {
    const double seconds = static_cast<double>(median.nanoseconds()) / 1e9 * hitchFactor;
    return TimeSpan(saturatingInt64(seconds * 1e9));
}

FrameIntervalSummary FrameIntervalTracker::closeWindow() {
    FrameIntervalSummary summary;
    summary.stalls = stalls_;
    stalls_ = 0;
    intervals_.closeWindow([&](std::span<const TimeSpan> sorted) {
        summary.interval = LatencySummary::ofSorted(sorted);
        if (summary.interval) {
            const TimeSpan threshold = hitchThreshold(summary.interval->median);
            // Needs the ascending order: everything past the first interval strictly above the
            // threshold is a hitch. With a 16 ms median the threshold is about 24 ms.
            summary.hitches = static_cast<std::int64_t>(sorted.end() - std::upper_bound(sorted.begin(), sorted.end(), threshold));
        }
        return 0;
    });
    return summary;
}

void CursorArrivalTally::record(const CursorSample& sample) noexcept {
    if (previous_ && previous_->arrivedAt == sample.arrivedAt) {
        runningBurst_ = addingSaturating(runningBurst_, std::int64_t{1});
    } else {
        runningBurst_ = 1;
    }
    summary_.largestBurst = std::max(summary_.largestBurst, runningBurst_);

    // Reports sampled more than 25 ms apart are left out, since their distance reflects sparse
    // sampling rather than late arrival.
    if (previous_ && previous_->presence.isVisible() && sample.presence.isVisible() && previous_->mappedOffset &&
        sample.mappedOffset && sample.sampledAt - previous_->sampledAt <= TimeSpan::milliseconds(std::int64_t{25})) {
        const TimeSpan gap = sample.arrivedAt - previous_->arrivedAt;
        summary_.largestGap = summary_.largestGap ? std::max(*summary_.largestGap, gap) : gap;
        if (gap > TimeSpan::milliseconds(std::int64_t{30})) {
            summary_.gapsOver30 = addingSaturating(summary_.gapsOver30, std::int64_t{1});
        }
        // Not exclusive with the count above: a 70 ms gap raises both.
        if (gap > TimeSpan::milliseconds(std::int64_t{60})) {
            summary_.gapsOver60 = addingSaturating(summary_.gapsOver60, std::int64_t{1});
        }
    }
    previous_ = sample;
}

CursorArrivalSummary CursorArrivalTally::closeWindow() noexcept {
    const CursorArrivalSummary closed = summary_;
    // The running burst is not reset, so a burst that straddles the close carries its full length
    // into the next window.
    summary_ = CursorArrivalSummary{};
    return closed;
}

} // namespace ov
