/*
 * Keeps microphone chunks at their place in a 48 kHz stream although two clocks drift apart.
 * target() turns a capture time into a stream position, and place() compares it with the end of
 * the written stream and answers with a drop, a fresh start or a step for the resampler. wrote()
 * must report the written frames after each placement, since both the stream end and the drift
 * estimate build on them. The resampler and the fade-in carry their own state from chunk to chunk.
 */
#include "computer/core/devices/MicrophoneTimeline.h"

#include "core/time/Saturating.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ov {
namespace {

constexpr double framesPerSecond = 48'000.0;

double limitedCorrection(double ppm) noexcept {
    return std::clamp(ppm, -MicrophoneTimeline::correctionLimit, MicrophoneTimeline::correctionLimit);
}

double usableStep(double step) noexcept {
    // std::clamp would hand a NaN through, and advance() would then convert it to an integer,
    // which is undefined.
    return std::isnan(step) ? 1.0 : std::clamp(step, MicrophoneResampler::lowestStep, MicrophoneResampler::highestStep);
}

} // namespace

std::int64_t MicrophoneTimeline::target(std::uint64_t capture, TimeSpan transitFloor, TimeSpan margin) noexcept {
    constexpr std::uint64_t largest = std::numeric_limits<std::int64_t>::max();
    const TimeSpan captured(static_cast<std::int64_t>(std::min(capture, largest)));
    return format.frames(captured + transitFloor + margin);
}

std::optional<MicrophonePlacement> MicrophoneTimeline::place(std::int64_t target, bool continues,
                                                             double resamplerPosition) noexcept {
    const double threshold = static_cast<double>(format.frames(anchorThreshold));
    const auto elapsed = static_cast<double>(framesSincePlacement_);
    framesSincePlacement_ = 0;
    if (!writeEnd_) {
        writeEnd_ = target;
        correction_ = drift_;
        splicesNext_ = false;
        return MicrophonePlacement::anchor(target);
    }
    // Positive when the stream is ahead of the chunk's place. With the end at 48,600, a resampler
    // position of 0 and a target of 48,000 the error is 600 frames, over the 480 of the 10 ms
    // threshold, so the chunk is dropped.
    const double error = static_cast<double>(*writeEnd_) - resamplerPosition - static_cast<double>(target);
    if (!(error <= threshold)) { // also a NaN
        // The dropped chunk leaves a break in the sound, so the next accepted one must be an
        // anchor even if it continues its predecessor.
        splicesNext_ = true;
        return std::nullopt;
    }
    if (continues && error >= -threshold) {
        const double errorSeconds = error / framesPerSecond;
        const double scale = correctionTime.seconds() * driftTime.seconds();
        // A proportional and integral control loop. An error of 48 frames (1 ms) asks for 200 ppm
        // on top of the drift, so with no drift the step is about 1.0002: more input is used per
        // output frame and the stream falls back toward its target. The drift is updated first
        // because the correction includes it, and its own limit stops it from winding up.
        drift_ = limitedCorrection(drift_ + (elapsed / framesPerSecond) * errorSeconds / scale * 1e6);
        correction_ = limitedCorrection(errorSeconds / correctionTime.seconds() * 1e6 + drift_);
        if (!splicesNext_) {
            return MicrophonePlacement::follow(*writeEnd_, 1 + correction_ / 1e6);
        }
        splicesNext_ = false;
        return MicrophonePlacement::anchor(*writeEnd_);
    }
    splicesNext_ = false;
    // After a gap with the stream slightly ahead, the chunk goes to the stream's end, as its
    // target lies within frames already written.
    if (error > 0) {
        return MicrophonePlacement::anchor(*writeEnd_);
    }
    // The stream is behind, so it jumps to the target. The learned drift survives, while the part
    // of the correction that answered the old error is dropped.
    writeEnd_ = target;
    correction_ = drift_;
    return MicrophonePlacement::anchor(target);
}

void MicrophoneTimeline::wrote(std::int64_t frames) noexcept {
    if (writeEnd_) {
        writeEnd_ = addingSaturating(*writeEnd_, frames);
    }
    framesSincePlacement_ = addingSaturating(framesSincePlacement_, frames);
}

std::int64_t MicrophoneResampler::advance(std::int64_t inputFrames, double step) noexcept {
    if (inputFrames <= 0) {
        return 0;
    }
    step = usableStep(step);
    // Output stops before the last input sample, which has no right neighbour until the next
    // chunk. From position 0 with step 1, 480 frames give 479 and leave the position at -1; the
    // next 480 then give all 480.
    const double span = static_cast<double>(inputFrames - 1) - position_;
    const auto out = span > 0 ? static_cast<std::int64_t>(std::ceil(span / step)) : std::int64_t{0};
    position_ = position_ + step * static_cast<double>(out) - static_cast<double>(inputFrames);
    return out;
}

std::int64_t MicrophoneResampler::resample(std::span<const float> input, double step, std::span<float> output) noexcept {
    if (input.empty()) {
        return 0;
    }
    step = usableStep(step);
    const auto n = static_cast<std::int64_t>(input.size());
    const float last = input.back();
    // Read before advance(), which already moves the position on to the next chunk.
    const double start = position_;
    const std::int64_t out = std::min(advance(n, step), static_cast<std::int64_t>(output.size()));
    // Keeps k + 1 inside the input despite rounding; with a single sample it is -1, so only the
    // branch using `previous_` runs.
    const std::int64_t highestLeft = std::max<std::int64_t>(n - 2, -1);
    for (std::int64_t i = 0; i < out; ++i) {
        const double t = static_cast<double>(i) * step + start;
        const std::int64_t k = std::min(static_cast<std::int64_t>(std::floor(t)), highestLeft);
        float left;
        float right;
        double fraction;
        // The read position lies between the last sample of the previous chunk and the first of
        // this one: t = -0.25 gives a fraction of 0.75.
        if (k < 0) {
            left = previous_;
            right = input[0];
            fraction = t + 1;
        } else {
            left = input[static_cast<std::size_t>(k)];
            right = input[static_cast<std::size_t>(k + 1)];
            fraction = t - static_cast<double>(k);
        }
        output[static_cast<std::size_t>(i)] = left + (right - left) * static_cast<float>(fraction);
    }
    previous_ = last;
    return out;
}

void MicrophoneFadeIn::apply(std::span<float> buffer) noexcept {
    // `done_` starts out full, so nothing fades until restart(). The ramp may span several
    // buffers; its first frame is scaled by 0 and its 49th by one half.
    if (buffer.empty() || done_ >= frames) {
        return;
    }
    const auto count = std::min(static_cast<std::int64_t>(buffer.size()), frames - done_);
    for (std::int64_t i = 0; i < count; ++i) {
        buffer[static_cast<std::size_t>(i)] *= static_cast<float>(done_) / static_cast<float>(frames);
        ++done_;
    }
}

} // namespace ov
