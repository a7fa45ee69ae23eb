/*
 * Places player positions on the clock relative to the latest render report, and back.
 * speakerInstant is the base: latency subtracts the capture instant from it, and error subtracts
 * the wanted latency from that. settle turns such an error into a frame correction plus the
 * remainder, while anchorPosition goes the opposite way, from an instant to a position.
 */
#include "core/sound/SoundPlayoutTimeline.h"

#include "core/time/Saturating.h"

#include <algorithm>

namespace ov {

MonotonicInstant SoundPlayoutTimeline::speakerInstant(std::int64_t position, const SoundRenderPoint& render,
                                                      const SoundFormat& format) noexcept {
    MonotonicInstant instant = render.hostTime;
    // Without a usable sample rate the distance in frames has no duration, so the position is
    // treated as the render point itself.
    if (format.sampleRate >= 1) {
        instant += format.duration(position - render.position);
    }
    return instant + render.presentationLatency;
}

TimeSpan SoundPlayoutTimeline::latency(std::int64_t position, MonotonicInstant captureOnDisplay,
                                       const SoundRenderPoint& render, const SoundFormat& format) noexcept {
    return speakerInstant(position, render, format) - captureOnDisplay;
}

TimeSpan SoundPlayoutTimeline::error(std::int64_t position, MonotonicInstant captureOnDisplay, TimeSpan target,
                                     const SoundRenderPoint& render, const SoundFormat& format) noexcept {
    return latency(position, captureOnDisplay, render, format) - target;
}

std::int64_t SoundPlayoutTimeline::anchorPosition(MonotonicInstant speakerAt, const SoundRenderPoint& render,
                                                  const SoundFormat& format) noexcept {
    if (format.sampleRate < 1) {
        return render.position;
    }
    const TimeSpan untilRender = (speakerAt - render.presentationLatency) - render.hostTime;
    // An instant already past gives a negative frame count; the maximum then holds the result at
    // the render position.
    return std::max(render.position, addingSaturating(render.position, format.frames(untilRender)));
}

SoundPlayoutTimeline::Settlement SoundPlayoutTimeline::settle(TimeSpan error, TimeSpan silenceAhead,
                                                              const SoundFormat& format) noexcept {
    const Settlement nothing{std::nullopt, error};
    if (error.magnitude() < leastAdjustment || silenceAhead <= TimeSpan::zero || format.sampleRate < 1) {
        return nothing;
    }
    const bool late = error > TimeSpan::zero;
    // At 48,000 Hz, an error of 20 ms with 5 ms of silence ahead trims 240 frames and keeps 15 ms.
    const TimeSpan size = late ? std::min(error, silenceAhead) : error.magnitude();
    const std::int64_t frames = format.frames(size);
    // A very short silence can amount to less than one frame even when the error is large enough.
    if (frames < 1) {
        return nothing;
    }
    // The remainder is computed from the whole frames, not the requested size, so rounding stays
    // in the kept error.
    const TimeSpan corrected = format.duration(frames);
    if (late) {
        return {SoundTimelineAdjustment::trim(frames), error - corrected};
    }
    // The error is negative here, so adding the correction brings it towards zero.
    return {SoundTimelineAdjustment::insert(frames), error + corrected};
}

} // namespace ov
