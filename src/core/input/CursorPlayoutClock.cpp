/*
 * Measures how late samples arrive and turns each refresh time into a path time. note updates the
 * floor that renderTime subtracts, and the jitter; renderTime remembers its own result, which
 * bounds the next one.
 */
#include "core/input/CursorPlayoutClock.h"

#include "core/input/CursorSample.h"

#include <algorithm>
#include <array>

namespace ov {

void CursorPlayoutClock::note(const CursorSample& sample) {
    notedOffset_ = sample.mappedOffset;
    if (latenesses_.full()) {
        latenesses_.dropFront(1);
    }
    latenesses_.push_back(sample.arrivedAt - sample.sampledAt);

    floor_ = *std::min_element(latenesses_.begin(), latenesses_.end());
    std::array<TimeSpan, latenessesKept> excess{};
    const std::size_t n = latenesses_.size();
    for (std::size_t i = 0; i < n; ++i) {
        excess[i] = latenesses_[i] - floor_;
    }
    // Only the filled part is sorted; the unused zeros would otherwise move to the front and lower
    // the percentile.
    std::sort(excess.begin(), excess.begin() + static_cast<std::ptrdiff_t>(n));
    // Nearest-rank 90th percentile: ceil(0.9 n) in integers, as ceil(9n / 10).
    const std::size_t rank = std::max<std::size_t>(1, std::min(n, (9 * n + 9) / 10));
    // With 10 latenesses the rank is 99 / 10 = 9, so the single largest excess is ignored.
    jitter_ = std::max(excess[rank - 1], smallestJitter);
}

MonotonicInstant CursorPlayoutClock::renderTime(MonotonicInstant now, TimeSpan delay) {
    const MonotonicInstant target = now - floor_ - delay;
    MonotonicInstant result = target;
    if (lastRender_) {
        if (!lastRefresh_) {
            // With no refresh to measure from, the played time may jump ahead but not back.
            result = std::max(target, *lastRender_);
        } else {
            const TimeSpan elapsed = now - *lastRefresh_;
            if (elapsed <= TimeSpan::zero) {
                result = *lastRender_;
            } else {
                // After 16 ms the result advances by 8 to 32 ms, even if the target lies behind.
                const MonotonicInstant lower = *lastRender_ + TimeSpan(elapsed.nanoseconds() / 2);
                const MonotonicInstant upper = *lastRender_ + elapsed * 2;
                result = std::min(std::max(target, lower), upper);
            }
        }
    }
    lastRefresh_ = now;
    lastRender_ = result;
    return result;
}

} // namespace ov
