/*
 * Tracks how far a capped stream falls behind its frame grid while waiting for the link, and says
 * when a whole frame has been lost. `encoded` feeds running averages of encode time, which set the
 * encoder's part of a slot's length. `slot` opens a slot for a frame, and `admitted` later
 * compares the real admission with it and adds any shortfall to `delay`.
 */
#include "computer/core/stream/LinkPace.h"

#include "core/time/Saturating.h"

#include <algorithm>

namespace ov {

namespace {

/// A span rounded up to whole capture intervals, at least one.
TimeSpan wholeIntervals(TimeSpan span, TimeSpan interval) noexcept {
    const std::int64_t count = std::max<std::int64_t>(1, ceilingDivision(span.nanoseconds(), interval.nanoseconds()));
    return interval * count;
}

} // namespace

// The limiter is taken by value, so admitting the frame moves the deadline in the slot's copy and
// not in the caller's.
std::optional<LinkSlot> LinkSlot::open(MonotonicInstant openedAt, FrameLimiter cap, TimeSpan encoderSpan) noexcept {
    if (cap.isActive() && !cap.admits(openedAt)) {
        return std::nullopt;
    }
    return LinkSlot(openedAt, cap, encoderSpan);
}

TimeSpan LinkSlot::elapsed(MonotonicInstant until) const noexcept {
    const std::int64_t interval = cap_.captureInterval().nanoseconds();
    const TimeSpan gap = until - openedAt_;
    // Adding half an interval rounds to the nearest capture.
    const std::int64_t count = (gap + TimeSpan(interval / 2)).nanoseconds() / interval;
    return TimeSpan(interval) * std::max<std::int64_t>(count, 0);
}

TimeSpan LinkSlot::length() const noexcept {
    const auto deadline = cap_.nextDeadline();
    if (!deadline) {
        return TimeSpan::zero;
    }
    const TimeSpan interval = cap_.captureInterval();
    // Counts captures until one the limiter would accept. At 60 Hz with a cap of 30, 32.8 ms
    // rounds up to 2 captures, about 33.3 ms; a count of 1 leaves the length to the encoder.
    const std::int64_t count =
        ceilingDivision(((*deadline - FrameLimiter::tolerance) - openedAt_).nanoseconds(), interval.nanoseconds());
    const TimeSpan base = count < 2 ? TimeSpan::zero : interval * count;
    return std::max(base, encoderSpan_);
}

TimeSpan LinkSlot::lead(MonotonicInstant at) const noexcept {
    const TimeSpan beyond = elapsed(at) - length();
    return beyond > TimeSpan::zero && beyond < cap_.captureInterval() ? beyond : TimeSpan::zero;
}

// `capHeld` is in thousandths: the encoder sets the pace if it outlasts the cap's interval and the
// cap held back under a quarter of recent frames.
bool LinkPace::isEncoderBound(const FrameLimiter& cap) const noexcept {
    return cap.interval() + FrameLimiter::tolerance < typicalHold && capHeld < 250;
}

TimeSpan LinkPace::encoderSpan(const FrameLimiter& cap) const noexcept {
    const TimeSpan interval = cap.captureInterval();
    if (!cap.isActive() || isEncoderBound(cap)) {
        return std::max(typicalHold, interval);
    }
    return wholeIntervals(typicalEncode, interval);
}

void LinkPace::madeUp(MonotonicInstant now, const FrameLimiter& cap) noexcept {
    if (!cap.isActive() || isEncoderBound(cap)) {
        return;
    }
    const auto deadline = cap.nextDeadline();
    // A frame less than about one capture past its deadline is still on the grid, so earlier delay
    // no longer counts.
    if (!deadline || now - *deadline < cap.captureInterval() - FrameLimiter::tolerance) {
        delay = TimeSpan::zero;
    }
}

std::optional<LinkSlot> LinkPace::slot(MonotonicInstant now, const FrameLimiter& cap) noexcept {
    madeUp(now, cap);
    return LinkSlot::open(now, cap, encoderSpan(cap));
}

bool LinkPace::admitted(MonotonicInstant now, const std::optional<LinkSlot>& within, const FrameLimiter& cap) noexcept {
    if (!within || now <= within->openedAt()) {
        madeUp(now, cap);
        return false;
    }
    const auto fresh = LinkSlot::open(now, cap, encoderSpan(cap));
    if (!fresh) {
        madeUp(now, cap);
        return false;
    }
    // Time since the old slot opened plus the new slot's length, less the old length, is what
    // waiting cost.
    const TimeSpan behind = within->elapsed(now) + fresh->length() - within->length();
    delay += std::max(behind, TimeSpan::zero);
    const TimeSpan frame = std::max(cap.interval(), encoderSpan(cap));
    if (delay + FrameLimiter::tolerance < frame) {
        return false;
    }
    // Only one frame is charged, and the rest carries over: 35 ms of delay against a 33.3 ms frame
    // leaves 1.7 ms.
    delay = std::max(delay - frame, TimeSpan::zero);
    return true;
}

void LinkPace::encoded(TimeSpan span, MonotonicInstant now, const FrameLimiter& cap) noexcept {
    const TimeSpan interval = cap.captureInterval();
    const std::int64_t intervals =
        std::max<std::int64_t>(1, ceilingDivision(span.nanoseconds(), interval.nanoseconds()));
    std::int64_t held = 0;
    if (const auto deadline = cap.nextDeadline()) {
        const TimeSpan gap = (*deadline - FrameLimiter::tolerance) - (now - span);
        const std::int64_t waited = (gap + interval - TimeSpan(1)).nanoseconds() / interval.nanoseconds();
        // Counts as held by the cap only when the deadline lay more captures away than the encode
        // itself took.
        held = waited >= 1 && cap.isActive() && waited > intervals ? 1000 : 0;
    }
    const TimeSpan hold = interval * intervals;
    // A hold is at least one interval, so a zero `typicalHold` can mark that no sample has
    // arrived. Later samples move the averages by an eighth: from 0, frames held by the cap take
    // `capHeld` to 125, 234 and 329.
    if (typicalHold > TimeSpan::zero) {
        typicalEncode += TimeSpan((span - typicalEncode).nanoseconds() / 8);
        typicalHold += TimeSpan((hold - typicalHold).nanoseconds() / 8);
        capHeld += (held - capHeld) / 8;
    } else {
        typicalEncode = span;
        typicalHold = hold;
        capHeld = held;
    }
}

} // namespace ov
