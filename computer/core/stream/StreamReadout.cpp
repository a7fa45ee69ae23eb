/*
 * Turns raw counts, spans and reports into the figures and judgements shown for a stream. Losses
 * from the computer and the display become per-second samples, which can be combined and passed to
 * the loss watch; its stated loss then fits into a readout, where values that do not apply to the
 * codec are emptied. Separate functions judge the delivered frame rate and digest a session's
 * windows. The watch and the digest keep state between calls, while the other functions work from
 * their arguments alone.
 */
#include "computer/core/stream/StreamReadout.h"

#include "core/sound/Percentile.h"
#include "core/time/Saturating.h"

#include <cmath>

namespace ov {

namespace {

// A negative count is read as zero. The span is the divisor, so callers turn away short spans
// before they get here.
double perSecond(std::int64_t count, TimeSpan over) noexcept {
    return static_cast<double>(std::max<std::int64_t>(count, 0)) / over.seconds();
}

} // namespace

std::optional<FrameLossSample> FrameLossSample::computer(std::int64_t framesLost, TimeSpan over) noexcept {
    // A span of exactly 2 s is still refused. Over 2.5 s, 3 lost frames give 1.2 per second.
    if (over <= FrameLossWatch::countedSpan) {
        return std::nullopt;
    }
    return FrameLossSample{perSecond(framesLost, over)};
}

std::optional<FrameLossSample> FrameLossSample::display(const DisplayReportWindow& window) noexcept {
    if (window.length <= FrameLossWatch::countedSpan) {
        return std::nullopt;
    }
    // Each count is raised to zero before the sum, so a negative one cannot cancel the other: -4
    // unshown and 6 refused give 6 lost.
    const std::int64_t lost = addingSaturating(std::max<std::int64_t>(window.framesUnshown, 0),
                                               std::max<std::int64_t>(window.framesRefused, 0));
    return FrameLossSample{perSecond(lost, window.length)};
}

std::optional<FrameLossSample> FrameLossSample::combined(std::optional<FrameLossSample> computer,
                                                         std::optional<FrameLossSample> display) noexcept {
    // With both sides absent the result stays empty, which differs from a known loss of zero. If
    // one side is present, the missing one adds nothing.
    if (!computer && !display) {
        return std::nullopt;
    }
    return FrameLossSample{(computer ? computer->droppedPerSecond : 0.0) + (display ? display->droppedPerSecond : 0.0)};
}

std::optional<StreamReadout::FrameLoss> StreamReadout::FrameLoss::make(std::int64_t droppedFramesPerSecond) noexcept {
    return droppedFramesPerSecond > 0 ? std::optional(FrameLoss{droppedFramesPerSecond}) : std::nullopt;
}

std::optional<StreamReadout::FrameLoss> StreamReadout::FrameLoss::make(FrameLossSample sample) noexcept {
    // NaN and infinity have no whole-number value, so they are turned away before the conversion.
    if (!std::isfinite(sample.droppedPerSecond)) {
        return std::nullopt;
    }
    const std::int64_t rounded = saturatingInt64(sample.droppedPerSecond);
    return rounded >= 1 ? std::optional(FrameLoss{rounded}) : std::nullopt;
}

// Runs only while a loss is stated. The first call of a calm stretch starts the clock, and later
// calls repeat the stated loss until the stretch has lasted 3 s. With calm starting at 10 s, the
// loss is still returned at 12.9 s and is cleared at 13 s.
std::optional<StreamReadout::FrameLoss> FrameLossWatch::calm(MonotonicInstant now) noexcept {
    if (!calmSince) {
        calmSince = now;
    }
    // An instant earlier than the start of the calm keeps the loss stated instead of ending it.
    if (now < *calmSince || now - *calmSince < calmSpan) {
        return stated;
    }
    stated.reset();
    calmSince.reset();
    return std::nullopt;
}

std::optional<StreamReadout::FrameLoss> FrameLossWatch::judge(std::optional<FrameLossSample> sample,
                                                             MonotonicInstant now) noexcept {
    // After a gap of more than 3 s between judgements the old loss is forgotten, as nothing
    // confirmed it meanwhile. The test must come before judgedAt is overwritten, or the gap would
    // vanish.
    if (judgedAt && now - *judgedAt > calmSpan) {
        stated.reset();
        calmSince.reset();
    }
    judgedAt = now;
    // A missing sample counts as calm, so a stated loss runs out even when no more counts arrive.
    if (!sample) {
        return stated ? calm(now) : std::nullopt;
    }
    const double rate = sample->droppedPerSecond;
    // Two thresholds keep the display steady: 0.7 per second prolongs a stated loss but does not
    // start one, and exactly 1.0 does not start one either. Any such loss restarts the wait for
    // calm.
    if (rate > startsAbovePerSecond || (stated && rate >= endsBelowPerSecond)) {
        calmSince.reset();
        // When the rate yields no whole figure to state, the earlier figure stays in place.
        if (const auto loss = StreamReadout::FrameLoss::make(*sample)) {
            stated = loss;
        }
        return stated;
    }
    if (!stated) {
        return std::nullopt;
    }
    return calm(now);
}

StreamReadout StreamReadout::make(CodecKind codec, std::optional<FrameRate> frameRate,
                                  std::optional<std::int64_t> contentRate, std::optional<FrameLoss> loss,
                                  std::optional<TimeSpan> latency, std::optional<BitRate> bitRate,
                                  bool hasTileLayer) noexcept {
    // Raw streams carry neither a bit rate nor a tile layer in the readout, whatever the caller
    // passes. A content rate of zero is kept, while a frame rate or bit rate of zero is emptied.
    const bool compressed = codec != CodecKind::raw;
    return StreamReadout{codec,
                         frameRate && frameRate->framesPerSecond() > 0 ? frameRate : std::nullopt,
                         contentRate && *contentRate >= 0 ? contentRate : std::nullopt,
                         loss,
                         latency,
                         compressed && bitRate && bitRate->bitsPerSecond() > 0 ? bitRate : std::nullopt,
                         compressed && hasTileLayer};
}

AnalyticsEncoding StreamReadout::encoding() const noexcept {
    switch (codec) {
    case CodecKind::raw: return AnalyticsEncoding::raw;
    case CodecKind::hevc: return hasTileLayer ? AnalyticsEncoding::hevcBC7 : AnalyticsEncoding::hevc;
    case CodecKind::h264: return hasTileLayer ? AnalyticsEncoding::h264BC7 : AnalyticsEncoding::h264;
    }
    return AnalyticsEncoding::raw;
}

std::optional<bool> StreamReadout::isMoving(std::int64_t newPictures, TimeSpan over) noexcept {
    if (over < shortestCountedSpan) {
        return std::nullopt;
    }
    // Over 1 s, 5 new pictures count as moving and 4 as still.
    return perSecond(newPictures, over) >= static_cast<double>(stillBelowFramesPerSecond);
}

std::optional<std::int64_t> StreamReadout::contentRateOf(std::int64_t newPictures, TimeSpan over) noexcept {
    if (over < shortestCountedSpan) {
        return std::nullopt;
    }
    // The count is not raised to zero here as it is in perSecond; make empties a content rate that
    // is below zero.
    return saturatingInt64(static_cast<double>(newPictures) / over.seconds());
}

std::optional<TimeSpan> StreamReadout::latencyOf(std::optional<TimeSpan> latency,
                                                 std::optional<MonotonicInstant> measuredAt,
                                                 MonotonicInstant now) noexcept {
    if (!latency || !measuredAt) {
        return std::nullopt;
    }
    // A reading exactly 10 s old is still returned, and so is one dated later than now.
    if (now < *measuredAt || now - *measuredAt <= latencyLifetime) {
        return latency;
    }
    return std::nullopt;
}

FrameRate StreamReadout::normalFrameRate(const StreamProfile& profile) noexcept {
    // The limit comes from the compressed encoding; a profile without one falls back to 60.
    if (const auto* encoding = profile.encoding.compressedEncoding()) {
        return encoding->frameRateLimit;
    }
    return FrameRate(60);
}

FrameRate OverlayFrameRate::targetFrameRate(const OverlayReadout& readout) noexcept {
    // A zero or negative expectation is passed over, because against a target of zero a delivered
    // rate of zero would be judged good.
    if (readout.expectedFrameRate && readout.expectedFrameRate->framesPerSecond() > 0) {
        return *readout.expectedFrameRate;
    }
    return assumedFrameRate;
}

FrameRateHealth OverlayFrameRate::frameRateHealth(const OverlayReadout& readout) noexcept {
    // Idleness is settled first, since the few frames of an idle stream would otherwise be judged
    // poor.
    if (readout.isIdle) {
        return FrameRateHealth::idle;
    }
    // Both sides are multiplied out, so no fraction is lost to integer division. For a target of
    // 120, good starts at 100 (100 x 60 = 50 x 120) and fair at 56 (56 x 60 = 28 x 120).
    const std::int64_t scaled = multiplyingSaturating(readout.frameRate, std::int64_t{60});
    const std::int64_t target = targetFrameRate(readout).framesPerSecond();
    if (scaled >= multiplyingSaturating(goodFrameRateOfSixty, target)) {
        return FrameRateHealth::good;
    }
    if (scaled >= multiplyingSaturating(fairFrameRateOfSixty, target)) {
        return FrameRateHealth::fair;
    }
    return FrameRateHealth::poor;
}

void SessionStatisticsDigest::include(const DisplayStatistics& window) {
    // Idle windows are left out whole, so quiet periods do not drag down the session's median
    // frame rate.
    if (window.isIdle) {
        return;
    }
    frameRates.push_back(window.deliveredRate);
    // Windows without a latency add only a frame rate, so the two lists can differ in length and
    // must not be paired by index.
    if (window.captureToEnqueue) {
        latencies.push_back(window.captureToEnqueue->median);
    }
}

void SessionStatisticsDigest::include(const ComputerStatistics& window) noexcept {
    // A negative count is ignored, and the running total saturates instead of overflowing.
    if (window.framesReplaced >= 0) {
        framesReplaced = addingSaturating(framesReplaced, window.framesReplaced);
    }
}

std::optional<std::int64_t> SessionStatisticsDigest::typicalFrameRate() const {
    return Percentile::value(Percentile::median, frameRates);
}

std::optional<TimeSpan> SessionStatisticsDigest::typicalLatency() const {
    return Percentile::value(Percentile::median, latencies);
}

} // namespace ov
