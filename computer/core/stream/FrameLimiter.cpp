/*
 * Thins captured frames to a target rate by comparing their times with a grid of deadlines. The
 * first admitted frame sets the grid's phase, and later admissions move the deadline by whole
 * intervals. `nextDue` predicts the result of `admits` without changing state.
 */
#include "computer/core/stream/FrameLimiter.h"

#include <algorithm>
#include <limits>

namespace ov {

namespace {

// Caps only the top; zero and negative rates pass through and are handled by the constructor.
std::int64_t heldRate(std::int64_t rate) noexcept { return std::min(rate, FrameLimiter::highestRate); }

TimeSpan intervalOf(std::int64_t rate) noexcept {
    return TimeSpan(1'000'000'000 / std::max<std::int64_t>(rate, 1));
}

} // namespace

// The limiter acts only when both rates are known and the target is lower. Otherwise the interval
// follows the capture rate, then the target, then the fallback.
FrameLimiter::FrameLimiter(FrameRate rate, RefreshRate captureRate) noexcept
    : rate_(heldRate(rate.framesPerSecond())), captureRate_(heldRate(captureRate.hertz())) {
    const std::int64_t requested = rate_.framesPerSecond();
    const std::int64_t capture = captureRate_.framesPerSecond();
    isActive_ = requested > 0 && capture > 0 && requested < capture;
    std::int64_t effective = fallbackRate.hertz();
    if (isActive_) {
        effective = requested;
    } else if (capture >= 1) {
        effective = capture;
    } else if (requested > 0) {
        effective = requested;
    }
    interval_ = intervalOf(effective);
}

// Finds the first grid point strictly later than `after`. With a 20 ms interval and `from` at 100
// ms, 145 ms gives 160 and 120 ms gives 140. A frame slightly early has used up `from` itself, so
// the next point follows it.
MonotonicInstant FrameLimiter::firstDeadline(MonotonicInstant after, MonotonicInstant from) const noexcept {
    if (after < from) {
        return from + interval_;
    }
    const std::int64_t gap = (after - from).nanoseconds();
    const std::int64_t steps = gap / std::max<std::int64_t>(interval_.nanoseconds(), 1) + 1;
    return from + interval_ * steps;
}

bool FrameLimiter::admits(MonotonicInstant now) noexcept {
    if (!isActive_) {
        return true;
    }
    if (!nextDeadline_) {
        nextDeadline_ = now + interval_;
        return true;
    }
    if (now + tolerance < *nextDeadline_) {
        return false;
    }
    nextDeadline_ = firstDeadline(now, *nextDeadline_);
    return true;
}

void FrameLimiter::recordAdmission(MonotonicInstant now) noexcept {
    if (!isActive_) {
        return;
    }
    if (!nextDeadline_) {
        nextDeadline_ = now + interval_;
    } else if (now + tolerance >= *nextDeadline_) {
        nextDeadline_ = firstDeadline(now, *nextDeadline_);
    } else {
        // A frame sent well ahead of time uses up the coming slot, so one interval is added.
        nextDeadline_ = *nextDeadline_ + interval_;
    }
}

std::optional<MonotonicInstant> FrameLimiter::nextDue(MonotonicInstant ifAdmittedAt) const noexcept {
    if (!isActive_) {
        return ifAdmittedAt;
    }
    if (!nextDeadline_) {
        return ifAdmittedAt + interval_;
    }
    if (ifAdmittedAt + tolerance < *nextDeadline_) {
        return std::nullopt;
    }
    return firstDeadline(ifAdmittedAt, *nextDeadline_);
}

TimeSpan FrameLimiter::replayDelay() const noexcept {
    constexpr std::int64_t millisecond = 1'000'000;
    // For example, 16,666,666 ns becomes 17 ms.
    const std::int64_t rounded = (interval_ + TimeSpan(millisecond - 1)).nanoseconds() / millisecond * millisecond;
    return TimeSpan(std::max(rounded, millisecond));
}

TimeSpan FrameLimiter::captureInterval() const noexcept {
    const std::int64_t capture = captureRate_.framesPerSecond();
    return capture > 0 ? intervalOf(capture) : interval_;
}

} // namespace ov
