/*
 * Keeps the latency target of one anchored frame. A render report past the marks lets settle fix
 * it once, follow then moves it as the clock mapping changes, and cut shifts it with the frame's
 * position. Both follow and cut leave the anchor alone until settle has set the target.
 */
#include "core/sound/SoundAnchor.h"

#include <algorithm>

namespace ov {

std::optional<SoundAnchor::Settled> SoundAnchor::settle(TimeSpan planned, const SoundClockMapping& newMapping,
                                                        const SoundRenderPoint& render, TimeSpan reserve,
                                                        const SoundFormat& format) noexcept {
    if (target) {
        return std::nullopt;
    }
    // With a start gap, reaching the mark is enough: at readMark 480, position 480 passes, while
    // without a gap it takes 481.
    const bool pastReadMark = startGap ? render.position >= readMark : render.position > readMark;
    if (!pastReadMark || render.position < silenceFrom) {
        return std::nullopt;
    }
    const MonotonicInstant captureOnDisplay = newMapping.displayInstant(capture);
    const TimeSpan error = SoundPlayoutTimeline::error(position, captureOnDisplay, planned, render, format);
    const TimeSpan ahead = format.duration(position - render.position);
    const auto settlement = SoundPlayoutTimeline::settle(error, ahead - reserve, format);
    target = planned + settlement.kept;
    mapping = newMapping;
    return Settled{settlement.adjustment, error};
}

std::optional<SoundAnchor::Followed> SoundAnchor::follow(const SoundClockMapping& newMapping, TimeSpan current,
                                                         TimeSpan over) noexcept {
    if (!target || !mapping) {
        return std::nullopt;
    }
    // Positive when the new mapping puts the same capture earlier on the display's clock, which
    // lengthens the latency by that much.
    const TimeSpan shift = mapping->displayInstant(capture) - newMapping.displayInstant(capture);
    const TimeSpan base = shift.magnitude() > mappingStepLimit ? *target + shift : *target;
    const TimeSpan difference = current - base;
    // Parts per million: a 2 ms difference over 5 s gives 400, so one elapsed second moves the
    // target by at most 0.4 ms. Differences under 1 ms use 200, those above 5 ms use 1000.
    const double rate =
        std::clamp(difference.magnitude().seconds() / slewTime.seconds() * 1'000'000, slowestSlew, fastestSlew);
    const TimeSpan limit = TimeSpan::seconds(over.seconds() * rate / 1'000'000);
    // A negative elapsed time allows no slew at all (and keeps the clamp's bounds ordered).
    const TimeSpan bound = std::max(limit, TimeSpan::zero);
    const TimeSpan step = std::clamp(difference, -bound, bound);
    target = base + step;
    // Saved even when the shift was too small to take whole, so the next shift is measured from
    // this mapping.
    mapping = newMapping;
    return Followed{*target, step};
}

void SoundAnchor::cut(std::int64_t frames, const SoundFormat& format) noexcept {
    if (!target) {
        return;
    }
    position -= frames;
    if (format.sampleRate >= 1) {
        *target -= format.duration(frames);
    }
}

} // namespace ov
