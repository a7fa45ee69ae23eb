/*
 * Reduces smoothness results and sound failures to the coarse values that analytics reports. A
 * check's result passes through SmoothnessCheckSummary::make, which sorts its measurements into
 * buckets, and parametersOf then lists the summary as named parameters. The sound functions map
 * wider sets of reasons onto smaller reported ones.
 */
#include "core/analytics/SmoothnessSoundAnalytics.h"

#include "core/common/StoredForm.h"
#include "core/sound/SoundDeviceStatus.h"
#include "core/sound/SoundFact.h"

#include <cmath>
#include <limits>

namespace ov {

std::int64_t wholeFramesPerSecond(const SmoothnessMeasurement& measurement) noexcept {
    const double rounded = std::round(measurement.framesPerSecond);
    // Tested after rounding, so 0.4 becomes 0 and returns here, while 59.5 goes on as 60. NaN and
    // both infinities also end here, before the cast below could meet them.
    if (!std::isfinite(rounded) || !(rounded > 0.0)) {
        return 0;
    }
    // 2^63 is the first double that does not fit.
    if (rounded >= 9223372036854775808.0) {
        return std::numeric_limits<std::int64_t>::max();
    }
    return static_cast<std::int64_t>(rounded);
}

SmoothnessCheckStart SmoothnessCheckStart::make(const SmoothnessStream& stream) noexcept {
    return {stream.link, stream.profile.level, stream.codec()};
}

SmoothnessCheckSummary SmoothnessCheckSummary::make(const SmoothnessResult& result) noexcept {
    const SmoothnessMeasurement& measurement = result.measurement;
    SmoothnessCheckSummary summary;
    summary.link = result.stream.link;
    summary.quality = result.stream.profile.level;
    summary.codec = result.stream.codec();
    summary.verdict = result.verdict;
    summary.frameRate = frameRateBucket(wholeFramesPerSecond(measurement));
    summary.framesDropped = frameCountBucket(measurement.framesDropped);
    // Without a measured latency the field stays empty, and parametersOf then leaves the parameter
    // out instead of reporting a zero.
    if (measurement.latency) {
        summary.latency = latencyBucket(measurement.latency->median);
    }
    // A single window measured on the display is enough to set this.
    summary.measuredOnDisplay = measurement.displayWindows > 0;
    return summary;
}

AnalyticsPackageParameters parametersOf(const SmoothnessCheckSummary& summary) {
    AnalyticsPackageParameters parameters{
        {"link", summary.link},       {"quality", summary.quality},      {"codec", summary.codec},
        {"verdict", summary.verdict}, {"frame_rate", summary.frameRate}, {"frames_dropped", summary.framesDropped}};
    appendIfPresent(parameters, "latency", summary.latency);
    // Added after the optional latency, so this parameter comes last whether there are seven or
    // eight.
    parameters.emplace_back("measured_on_display", summary.measuredOnDisplay);
    return parameters;
}

std::optional<SoundUnavailableCause> soundUnavailableCause(SoundUnavailableReason reason) noexcept {
    switch (reason) {
    case SoundUnavailableReason::displayNeedsUpdate:
        return SoundUnavailableCause::displayNeedsUpdate;
    case SoundUnavailableReason::displayCannotPlay:
        return SoundUnavailableCause::displayCannotPlay;
    case SoundUnavailableReason::deviceNeedsUpdate:
        return SoundUnavailableCause::deviceNeedsUpdate;
    case SoundUnavailableReason::failed:
        return SoundUnavailableCause::failed;
    case SoundUnavailableReason::installFailed:
        return std::nullopt;
    }
    // Reached only by a value outside the named cases. With no default label, compilers that check
    // switches can warn when a new reason is not handled.
    return std::nullopt;
}

SoundDeviceOutcome soundDeviceOutcome(SoundDeviceChangeFailure failure) noexcept {
    // Only cancellation is singled out, so a failure kind added later counts as failed without a
    // change here.
    return failure == SoundDeviceChangeFailure::cancelled ? SoundDeviceOutcome::cancelled : SoundDeviceOutcome::failed;
}

OV_DEFINE_STORED_ENUM(SmoothnessStopReason)
OV_DEFINE_STORED_ENUM(SoundUnavailableCause)
OV_DEFINE_STORED_ENUM(SoundDeviceOutcome)
OV_DEFINE_STORED_ENUM(OnboardingSoundChoice)

} // namespace ov
