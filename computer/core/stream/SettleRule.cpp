/*
 * Implements the still-picture burst as a small state machine driven by two calls. pictureChanged
 * restarts the stillness clock, and checkDue, called after the delay given in the previous
 * decision, either waits, asks for one more still frame or ends the burst. The static functions
 * decide beforehand whether a stream gets a burst at all and with which rate and timing. State
 * lives in lastChangeAt_, stillFramesEncoded_ and isBoosted_.
 */
#include "computer/core/stream/SettleRule.h"

#include "core/time/Saturating.h"

#include <algorithm>

namespace ov {

// Negative stillness becomes zero and a frame count below 1 becomes 1, so a burst has at least one
// frame to encode.
SettleRule::SettleRule(BitRate baseBitRate, BitRate boostedBitRate, TimeSpan stillness, TimeSpan frameInterval,
                       std::int64_t stillFrameCount) noexcept
    : baseBitRate_(baseBitRate), boostedBitRate_(boostedBitRate), stillness_(std::max(stillness, TimeSpan::zero)),
      frameInterval_(frameInterval), stillFrameCount_(std::max<std::int64_t>(stillFrameCount, 1)) {}

std::optional<SettleRule> SettleRule::make(const CompressedEncoding& encoding) noexcept {
    const auto& refinement = encoding.refinement;
    const std::int64_t rate = encoding.frameRateLimit.framesPerSecond();
    // A raised rate that is not above the average would gain nothing, and a rate of zero would
    // divide by zero below.
    if (!refinement || refinement->bitRate <= encoding.averageBitRate || rate <= 0) {
        return std::nullopt;
    }
    // Nanoseconds per frame, rounded down: 60 frames per second gives 16,666,666.
    const TimeSpan interval(rate > 1'000'000'000 ? 0 : 1'000'000'000 / rate);
    return SettleRule(encoding.averageBitRate, refinement->bitRate, refinement->stillness, interval,
                      refinement->frameCount);
}

std::optional<SettleRule> SettleRule::make(const StreamProfile& profile) noexcept {
    const CompressedEncoding* encoding = profile.encoding.compressedEncoding();
    // A tile layer that does not yield to the video rules the burst out.
    if (!encoding || (profile.tileLayer && !profile.tileLayer->yieldsToVideo())) {
        return std::nullopt;
    }
    return make(*encoding);
}

std::optional<SettleRule::Pacing> SettleRule::pacing(QualityLevel level, CompressedCodec codec,
                                                     bool streamsFullRaster) noexcept {
    switch (level) {
    case QualityLevel::medium:
    case QualityLevel::high:
        // HEVC qualifies at any raster here, other codecs only when the full raster is streamed.
        if (codec == CompressedCodec::hevc || streamsFullRaster) {
            return fullRatePacing;
        }
        return std::nullopt;
    case QualityLevel::low: return streamsFullRaster ? std::optional(fullRasterLowPacing) : std::nullopt;
    case QualityLevel::highest: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<StillRefinement> SettleRule::refinement(QualityLevel level, CompressedCodec codec, bool streamsFullRaster,
                                                      BitRate averageBitRate, std::optional<BitRate> ceiling) noexcept {
    const auto chosen = pacing(level, codec, streamsFullRaster);
    if (!chosen) {
        return std::nullopt;
    }
    // With an average of 20 Mbit/s the target is 80; a ceiling of 50 lowers it to 50, and a
    // ceiling of 15 leaves no gain, so there is no refinement.
    BitRate boosted(multiplyingSaturating(averageBitRate.bitsPerSecond(), bitRateMultiplier));
    if (ceiling && *ceiling < boosted) {
        boosted = *ceiling;
    }
    if (boosted <= averageBitRate) {
        return std::nullopt;
    }
    return StillRefinement{boosted, chosen->stillness, chosen->frameCount};
}

// Restarts the wait on every change. The base rate is returned only when leaving the boost, so
// ordinary changes do not set the bit rate again.
SettleDecision SettleRule::pictureChanged(MonotonicInstant now) noexcept {
    const bool wasBoosted = isBoosted_;
    lastChangeAt_ = now;
    stillFramesEncoded_ = 0;
    isBoosted_ = false;
    return {wasBoosted ? std::optional(baseBitRate_) : std::nullopt, false, stillness_};
}

// Clearing lastChangeAt_ makes later checks idle until the next pictureChanged.
SettleDecision SettleRule::endStillPeriod() noexcept {
    lastChangeAt_.reset();
    stillFramesEncoded_ = 0;
    if (!isBoosted_) {
        return SettleDecision::idle();
    }
    isBoosted_ = false;
    return {baseBitRate_, false, std::nullopt};
}

SettleDecision SettleRule::checkDue(StillFrameReadiness readiness, MonotonicInstant now) noexcept {
    if (!lastChangeAt_) {
        return SettleDecision::idle();
    }
    if (stillFramesEncoded_ < stillFrameCount_) {
        const TimeSpan sinceChange = now - *lastChangeAt_;
        // An early check is sent back for the remainder: 30 ms after a change with 50 ms of
        // stillness, the next is due in 20 ms.
        if (sinceChange < stillness_) {
            return {std::nullopt, false, stillness_ - sinceChange};
        }
        switch (readiness) {
        // Only the first still frame carries the raised rate; the following ones find it already
        // set.
        case StillFrameReadiness::ready: {
            const bool wasBoosted = isBoosted_;
            isBoosted_ = true;
            ++stillFramesEncoded_;
            return {wasBoosted ? std::nullopt : std::optional(boostedBitRate_), true, frameInterval_};
        }
        case StillFrameReadiness::busy: return {std::nullopt, false, frameInterval_};
        case StillFrameReadiness::unavailable: return endStillPeriod();
        }
    }
    // All still frames are handed out, but while busy the return to the base rate is put off by
    // one more interval.
    if (readiness == StillFrameReadiness::busy && isBoosted_) {
        return {std::nullopt, false, frameInterval_};
    }
    return endStillPeriod();
}

} // namespace ov
