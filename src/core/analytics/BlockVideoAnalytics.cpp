/*
 * Reduces what is known about a block video stream to coarse classes and buckets, then lists them
 * as named parameters for an analytics event. Raw spans, byte counts and frame counts enter
 * through the make functions, which keep only buckets, and parametersOf then pairs each kept value
 * with its key. Values that may be missing travel as optionals, and their keys are left out when
 * empty. Nothing is remembered between calls.
 */
#include "core/analytics/BlockVideoAnalytics.h"

#include "core/blockvideo/BC7ProbeAnswer.h"
#include "core/common/StoredForm.h"
#include "core/display/PixelSize.h"

#include <algorithm>

namespace ov {

AnalyticsEncoding analyticsEncoding(CodecKind codec, bool hasTileLayer) noexcept {
    switch (codec) {
    case CodecKind::raw:
        return AnalyticsEncoding::raw;
    case CodecKind::hevc:
        return hasTileLayer ? AnalyticsEncoding::hevcBC7 : AnalyticsEncoding::hevc;
    case CodecKind::h264:
        return hasTileLayer ? AnalyticsEncoding::h264BC7 : AnalyticsEncoding::h264;
    }
    // Reached only for a value that no case names. The switch has no default, so the compiler can
    // warn when a codec is added.
    return AnalyticsEncoding::raw;
}

BC7DisplayClass bc7DisplayClass(bool videoDecodesInHardware, CodecKind videoCodec,
                                const PixelSize& captureRaster) noexcept {
    // Tested before the codec, so HEVC decoded in software counts as noHardwareDecode and not as
    // hevc.
    if (!videoDecodesInHardware) {
        return BC7DisplayClass::noHardwareDecode;
    }
    if (videoCodec == CodecKind::hevc) {
        return BC7DisplayClass::hevc;
    }
    const auto fits = [&captureRaster](std::int64_t width, std::int64_t height) {
        return captureRaster.width <= width && captureRaster.height <= height;
    };
    // Both sides must fit the same orientation, bounds included: 3840 × 2160 passes the first test
    // and 2160 × 3840 the second, while 3000 × 3000 passes neither and is boxed.
    return fits(4096, 2304) || fits(2304, 4096) ? BC7DisplayClass::h264 : BC7DisplayClass::boxedH264;
}

BC7ProbeSummary BC7ProbeSummary::make(const BC7ProbeAnswer& answer, TimeSpan duration) noexcept {
    BC7ProbeSummary summary;
    summary.duration = probeDurationBucket(duration);
    switch (answer.kind) {
    case BC7ProbeAnswer::Kind::passed:
        summary.result = BC7ProbeResult::passed;
        // A probe can pass without figures; the result is still passed, with gpu and ceiling left
        // empty.
        if (answer.figures) {
            summary.gpu = answer.figures->gpu;
            summary.ceiling = linkSpeedBucket(answer.figures->ceiling);
        }
        break;
    case BC7ProbeAnswer::Kind::failed:
        summary.result = BC7ProbeResult::failed;
        break;
    case BC7ProbeAnswer::Kind::transient:
        summary.result = BC7ProbeResult::transient;
        break;
    }
    return summary;
}

std::optional<BC7PlanSummary> BC7PlanSummary::make(TileLayerMode mode, std::optional<TileLayerReason> reason,
                                                   QualityLevel level, BC7DisplayClass displayClass) noexcept {
    // The reason is dereferenced below, so an empty one has to leave here.
    if (!reason) {
        return std::nullopt;
    }
    return BC7PlanSummary{mode, *reason, level, displayClass};
}

BC7SessionSummary BC7SessionSummary::make(TimeSpan sessionLength, TimeSpan overlayTime, std::int64_t settles,
                                          ByteCount tileBytes, std::int64_t videoFrames,
                                          std::int64_t skippedVideoFrames, std::int64_t failures) noexcept {
    BC7SessionSummary summary;
    // The share uses the true session length; the one-second floor below applies to the tile rate
    // alone.
    summary.overlayTime = shareBucket(overlayTime.seconds(), sessionLength.seconds());
    summary.settles = frameCountBucket(settles);
    // Keeps a very short stream from showing an inflated rate, and a zero length from becoming the
    // divisor: bytes sent in 0.2 s are spread over 1 s.
    const TimeSpan measuredOver = std::max(sessionLength, TimeSpan::seconds(1));
    summary.tileRate = linkSpeedBucket(WindowArithmetic::bitRate(tileBytes.bytes(), measuredOver));
    std::int64_t total = 0;
    // The builtin returns true when the sum does not fit in 64 bits; the total is then held at the
    // largest value.
    if (__builtin_add_overflow(videoFrames, skippedVideoFrames, &total)) {
        total = std::numeric_limits<std::int64_t>::max();
    }
    // The share is skipped frames out of shown plus skipped: 90 and 10 give 10 of 100. Without
    // frames there is nothing to divide by, so the bucket is none.
    summary.skippedVideo = total <= 0
                               ? ShareBucket::none
                               : shareBucket(static_cast<double>(skippedVideoFrames), static_cast<double>(total));
    summary.failures = frameCountBucket(failures);
    return summary;
}

AnalyticsPackageParameters encodingParameters(std::optional<AnalyticsEncoding> encoding) {
    AnalyticsPackageParameters parameters;
    appendIfPresent(parameters, "codec", encoding);
    return parameters;
}

AnalyticsPackageParameters parametersOf(const BC7ProbeSummary& summary) {
    AnalyticsPackageParameters parameters{{"outcome", summary.result}, {"length", summary.duration}};
    // The processor class goes under this name.
    appendIfPresent(parameters, "display_class", summary.gpu);
    appendIfPresent(parameters, "sustained_rate", summary.ceiling);
    return parameters;
}

AnalyticsPackageParameters parametersOf(const BC7SessionSummary& summary) {
    // All five keys are sent, even when a bucket is none. Here "sustained_rate" is the tile rate,
    // whereas the probe's parameters use that key for its ceiling.
    return {{"overlay_share", summary.overlayTime},
            {"settles", summary.settles},
            {"sustained_rate", summary.tileRate},
            {"skipped_share", summary.skippedVideo},
            {"failures", summary.failures}};
}

OV_DEFINE_STORED_ENUM(BC7ProbeResult)
OV_DEFINE_STORED_ENUM(BC7FailureCause)

} // namespace ov
