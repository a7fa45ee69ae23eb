/*
 * Turns measured packet lateness into the length of sound to keep queued. recordLateness sorts
 * each packet into the lateness and stalls windows, and update reads both windows to raise or
 * decay margin. target and excess then combine margin with the caller's link margin and change
 * nothing. startRun belongs before the first packet after a pause, so that packet is not compared
 * with one from before it.
 */
#include "core/sound/SoundPlayoutMargin.h"

#include "core/common/HashCombine.h"

#include <algorithm>

namespace ov {

SoundPlayoutMargin::SoundPlayoutMargin(LinkKind link) noexcept
    : profile(SoundMarginProfile::forLink(link)), margin(profile.start) {}

void SoundPlayoutMargin::adopt(LinkKind link) noexcept {
    if (SoundMarginProfile::forLink(link) == profile) {
        return;
    }
    *this = SoundPlayoutMargin(link);
}

// Once margin has risen above a recurring stall, that stall would no longer exceed it and would be
// forgotten. With a recurring stall of 90 ms and a margin of 105 ms the threshold is 75 ms, so the
// next such stall still counts.
TimeSpan SoundPlayoutMargin::stallThreshold() const noexcept {
    if (recurringStall) {
        return std::min(margin, *recurringStall - stallHeadroom);
    }
    return margin;
}

void SoundPlayoutMargin::recordLateness(TimeSpan packetLateness, MonotonicInstant at) noexcept {
    // Falling lateness is recorded just under the margin at most, so a draining queue cannot push
    // the percentile past it.
    const TimeSpan capped = std::min(margin - TimeSpan::milliseconds(1L), packetLateness);
    if (!previousLateness) {
        lateness.record(packetLateness, at);
        previousLateness = packetLateness;
        return;
    }
    const TimeSpan previous = *previousLateness;
    const TimeSpan threshold = stallThreshold();
    if (backlogPeak && threshold < packetLateness && packetLateness < *backlogPeak &&
        packetLateness - previous <= profile.steadyFloor) {
        // Still draining the queue that built up behind a stall: these packets must not lift the
        // percentile, the stall was already counted once by its peak.
        lateness.record(capped, at);
        previousLateness = packetLateness;
        return;
    }
    backlogPeak.reset();
    if (packetLateness >= previous) {
        lateness.record(packetLateness, at);
        previousLateness = packetLateness;
        return;
    }
    // Lateness that falls but stays above the threshold marks the previous packet as a stall's
    // peak. With a margin of 40 ms, the run 10, 120, 100, 80, 30 records one stall of 120; 100 and
    // 80 enter the lateness window as 39.
    if (packetLateness > threshold) {
        stalls.record(previous, at);
        backlogPeak = previous;
    }
    lateness.record(capped, at);
    previousLateness = packetLateness;
}

void SoundPlayoutMargin::startRun() noexcept {
    previousLateness.reset();
    backlogPeak.reset();
}

void SoundPlayoutMargin::update(MonotonicInstant now, bool underran) noexcept {
    // The first update has no earlier instant, so it counts no time and cannot decay the margin.
    const TimeSpan elapsed = lastUpdate ? std::max(now - *lastUpdate, TimeSpan::zero) : TimeSpan::zero;
    lastUpdate = now;
    if (underran) {
        margin = std::min(margin + underrunRaise, profile.ceiling);
        return;
    }
    const auto p = lateness.percentile(steadyPercentile, now);
    if (!p) {
        return;
    }
    const auto s1 = stalls.largest(1, now);
    const auto s2 = stalls.largest(2, now);
    TimeSpan wanted = *p;
    // Two stalls in the window make a recurring one: 120 and 90 ms ask for at least 105 ms.
    if (s2) {
        recurringStall = s2;
        wanted = std::max(*p, *s2 + stallHeadroom);
    } else if (s1) {
        // A single remaining stall keeps the known recurring height; it is dropped only when the
        // window holds none.
        if (recurringStall) {
            wanted = std::max(*p, *recurringStall + stallHeadroom);
        }
    } else {
        recurringStall.reset();
    }
    const TimeSpan target = std::min(std::max(wanted, profile.steadyFloor), profile.ceiling);
    if (margin <= target) {
        margin = target;
        return;
    }
    double rate = decayPerSecond;
    // After the margin has once decayed to its target, and with no stall in the window, the rate
    // follows the gap: 60 ms too much shrinks at 12 ms per second. Below a 5 ms gap the fixed 1 ms
    // per second is faster and takes over.
    if (hasSettled && !s1) {
        rate = std::max(decayPerSecond, (margin - target).seconds() / returnTime.seconds());
    }
    const TimeSpan step = TimeSpan::seconds(elapsed.seconds() * rate);
    margin = std::max(margin - step, target);
    if (margin == target) {
        hasSettled = true;
    }
}

TimeSpan SoundPlayoutMargin::target(TimeSpan outputLatency, std::optional<TimeSpan> pictureLatency,
                                    std::optional<TimeSpan> linkMargin) const noexcept {
    const TimeSpan base = outputLatency + std::max(margin, linkMargin.value_or(TimeSpan::zero));
    // Sound may lead the picture by pictureLead at most.
    if (pictureLatency) {
        return std::max(base, *pictureLatency - pictureLead);
    }
    return base;
}

std::optional<TimeSpan> SoundPlayoutMargin::excess(TimeSpan queued, std::optional<TimeSpan> linkMargin) const noexcept {
    const TimeSpan link = linkMargin.value_or(TimeSpan::zero);
    // Nothing is excess until the queue passes the ceiling, but the amount returned reaches down
    // to the margin, so small swings do not cause repeated cuts.
    if (queued <= std::max(profile.ceiling, link)) {
        return std::nullopt;
    }
    return queued - std::max(margin, link);
}

std::optional<TimeSpan> SoundPlayoutMargin::linkMargin(std::optional<TimeSpan> roundTripVariance) noexcept {
    if (!roundTripVariance) {
        return std::nullopt;
    }
    // A variance of 30 ms gives 100 ms; from 105 ms upward the ceiling applies.
    return std::min(*roundTripVariance * 2 + linkAllowance, linkCeiling);
}

} // namespace ov

std::size_t std::hash<ov::SoundPlayoutMargin>::operator()(const ov::SoundPlayoutMargin& m) const noexcept {
    using ov::hashValues;
    std::size_t seed = hashValues(m.profile, m.margin, m.lateness, m.stalls);
    ov::hashCombine(seed, hashValues(m.previousLateness, m.backlogPeak, m.recurringStall, m.lastUpdate, m.hasSettled));
    return seed;
}
