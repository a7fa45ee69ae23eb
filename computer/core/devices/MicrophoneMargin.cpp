/*
 * Adapts the delay kept in reserve for microphone sound and tracks the shortest recent packet
 * transit. Recorded jitter feeds a window that update() reads to move the margin: up at once, down
 * in proportion to the time passed. The transit floor is a separate ring of minima, one slot per
 * second. Callers pass the time in, so neither class reads a clock.
 */
#include "computer/core/devices/MicrophoneMargin.h"

#include <algorithm>

namespace ov {

const MicrophoneMarginProfile MicrophoneMarginProfile::cable{TimeSpan::milliseconds(20L), TimeSpan::milliseconds(4L)};
const MicrophoneMarginProfile MicrophoneMarginProfile::ethernet{TimeSpan::milliseconds(30L), TimeSpan::milliseconds(8L)};
const MicrophoneMarginProfile MicrophoneMarginProfile::wireless{TimeSpan::milliseconds(50L), TimeSpan::milliseconds(15L)};

MicrophoneMarginProfile MicrophoneMarginProfile::forLink(LinkKind link) noexcept {
    if (isCable(link)) {
        return cable;
    }
    return link == LinkKind::ethernet ? ethernet : wireless;
}

MicrophoneMargin::MicrophoneMargin(LinkKind link) noexcept
    : profile_(MicrophoneMarginProfile::forLink(link)), margin_(profile_.start) {}

// Compares profiles and not link kinds, so going from one cable kind to another keeps the margin
// and the jitter gathered so far.
void MicrophoneMargin::adopt(LinkKind link) noexcept {
    if (MicrophoneMarginProfile::forLink(link) != profile_) {
        *this = MicrophoneMargin(link);
    }
}

// The margin itself stays. Clearing the update time lets the next update run at once with zero
// elapsed time, so the gap causes no decay.
void MicrophoneMargin::forgetJitter() noexcept {
    jitter_ = SoundLatenessWindow();
    lastUpdate_.reset();
}

void MicrophoneMargin::update(MonotonicInstant now, bool underran) noexcept {
    // An underrun skips the interval check, but its time stamp makes the next ordinary update wait
    // the full 250 ms. A margin of 145 ms ends at 150 ms here.
    if (underran) {
        lastUpdate_ = now;
        margin_ = std::min(margin_ + underrunRaise, MicrophoneMarginProfile::ceiling); // the sum saturates
        return;
    }
    TimeSpan elapsed = TimeSpan::zero;
    if (lastUpdate_) {
        // The order test comes before the subtraction. Returning without a new time stamp lets the
        // elapsed time add up until the interval is reached.
        if (now < *lastUpdate_ || now - *lastUpdate_ < updateInterval) {
            return;
        }
        elapsed = now - *lastUpdate_;
    }
    lastUpdate_ = now;
    const auto percentile = jitter_.percentile(steadyPercentile, now);
    if (!percentile) {
        return;
    }
    const TimeSpan target = std::min(std::max(profile_.steadyFloor, *percentile), MicrophoneMarginProfile::ceiling);
    if (margin_ < target) {
        margin_ = target;
        return;
    }
    // Four seconds take off 1 ms, so a wireless margin needs 140 s without underruns to sink from
    // 50 ms to its 15 ms floor.
    const TimeSpan decay = TimeSpan::seconds(elapsed.seconds() * 0.00025);
    margin_ = std::max(target, margin_ - decay);
}

MicrophoneTransitFloor::MicrophoneTransitFloor() noexcept {
    least_.fill(std::numeric_limits<std::int64_t>::max());
    sliceSeconds_.fill(std::numeric_limits<std::uint64_t>::max());
}

TimeSpan MicrophoneTransitFloor::transit(std::uint64_t capture, MonotonicInstant arrival) noexcept {
    // Limiting both values first keeps the casts from turning negative, and the difference of two
    // non-negative signed values cannot overflow.
    const auto limited = [](std::uint64_t value) {
        constexpr std::uint64_t largest = std::numeric_limits<std::int64_t>::max();
        return TimeSpan(static_cast<std::int64_t>(value > largest ? largest : value));
    };
    return limited(arrival.nanoseconds()) - limited(capture);
}

void MicrophoneTransitFloor::record(TimeSpan transit, MonotonicInstant at) noexcept {
    const std::uint64_t second = at.nanoseconds() / 1'000'000'000;
    const auto slot = static_cast<std::size_t>(second % slotCount);
    // The slot still belongs to another second: second 23 takes over slot 3 from second 13 and
    // must not inherit its minimum.
    if (sliceSeconds_[slot] != second) {
        sliceSeconds_[slot] = second;
        least_[slot] = std::numeric_limits<std::int64_t>::max();
    }
    least_[slot] = std::min(least_[slot], transit.nanoseconds());
}

std::optional<TimeSpan> MicrophoneTransitFloor::floor(MonotonicInstant at) const noexcept {
    const std::uint64_t second = at.nanoseconds() / 1'000'000'000;
    std::int64_t least = std::numeric_limits<std::int64_t>::max();
    for (std::size_t slot = 0; slot < slotCount; ++slot) {
        const std::uint64_t held = sliceSeconds_[slot];
        // At second 23 the slots of seconds 14 to 23 count. Later seconds are ruled out before the
        // unsigned subtraction, which would otherwise wrap.
        if (held == std::numeric_limits<std::uint64_t>::max() || held > second || second - held > 9) {
            continue;
        }
        least = std::min(least, least_[slot]);
    }
    if (least == std::numeric_limits<std::int64_t>::max()) {
        return std::nullopt;
    }
    return TimeSpan(least);
}

} // namespace ov
