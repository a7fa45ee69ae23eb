/*
 * Computes a playback rate and, for large errors, a one-off frame adjustment. Each call measures
 * the time since the last one, then takes either the proportional-integral path or the jump path.
 * The integral, own share and rate stay in the struct between calls.
 */
#include "core/sound/SoundDriftLoop.h"

#include <algorithm>
#include <cmath>

namespace ov {

namespace {
constexpr double proportionalGain = 0.6283185307179586; // 2ω, ω = 2π × 0.05 Hz
constexpr double integralGain = 0.09869604401089357;   // ω²
} // namespace

SoundCorrection SoundDriftLoop::correct(TimeSpan error, MonotonicInstant now, double feedForward,
                                        const SoundFormat& format) noexcept {
    TimeSpan dt = TimeSpan::zero;
    // The first call, or a clock reading earlier than the last, gives a zero step, so the integral
    // cannot move.
    if (lastUpdate && now >= *lastUpdate) {
        dt = std::min(now - *lastUpdate, longestStep);
    }
    lastUpdate = now;

    SoundCorrection answer;
    if (error >= -adjustmentThreshold && error <= adjustmentThreshold) {
        const double es = error.seconds();
        const double p = proportionalGain * es * 1'000'000;
        const double candidate = integral + dt.seconds() * es * integralGain * 1'000'000;
        const double sum = p + candidate;
        // The integral freezes while the sum exceeds the limit, unless the error pulls it back.
        // From zero, a 1 ms error gives p ≈ 628, so the integral stays put and the share clamps to
        // 300.
        const bool unwinds = (sum > 0 && error <= TimeSpan::zero) || (sum <= 0 && error > TimeSpan::zero);
        if (std::abs(sum) <= limit || unwinds) {
            integral = std::clamp(candidate, -limit, limit);
        }
        ownShare = std::clamp(p + integral, -limit, limit);
        answer.rate = SoundRateCorrection(feedForward + ownShare);
    } else {
        ownShare = integral;
        answer.rate = SoundRateCorrection(integral);
        const std::int64_t frames = format.frames(error.magnitude());
        answer.adjustment = error > TimeSpan::zero ? SoundTimelineAdjustment::trim(frames)
                                                   : SoundTimelineAdjustment::insert(frames);
    }
    rate = answer.rate;
    return answer;
}

} // namespace ov
