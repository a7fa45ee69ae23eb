/*
 * Decides from one set of facts whether tiles are used in full mode, as a layer or not at all. The
 * plan passes a row of gates, from codec and preference through the display's offer and the link
 * to the encoder probe, and the first that fails ends it. What gets through is chosen by hand or
 * automatically, and layered() turns the choice into a profile or still refuses it. colourBlock
 * applies related gates but returns just a reason. An off plan with no reason covers facts not
 * known yet, raw video and a raster without a grid.
 */
#include "core/blockvideo/TileLayerPolicy.h"

#include <cmath>

namespace ov {
namespace {

// A raster of exactly the QHD pixel count does not exceed it, nor does one with an empty side, so
// burstFor gives both the lower class's burst.
bool exceedsQHD(PixelSize raster) noexcept {
    return raster.width > 0 && raster.height > 0 && raster.pixelCount() > TileLayerPolicy::qhdPixelCount;
}

BitRate burstFor(PixelSize raster) noexcept {
    return exceedsQHD(raster) ? TileLayerPolicy::burstAboveQHD : TileLayerPolicy::burstAtOrBelowQHD;
}


/// The computer's encoder keeps up: none when it does, otherwise the plan's reason (which may be none
/// for an answer that is only not known yet). The first member tells whether it keeps up.
struct EncoderVerdict {
    bool keepsUp = false;
    std::optional<TileLayerReason> reason;
};

EncoderVerdict judgeEncoder(const std::optional<TileEncoderProbeAnswer>& probe, PixelSize captureRaster) noexcept {
    if (!probe) {
        return {false, std::nullopt};
    }
    if (std::holds_alternative<TileEncoderProbeAnswer::Transient>(probe->value)) {
        return {false, std::nullopt};
    }
    const auto* figures = std::get_if<TileEncoderFigures>(&probe->value);
    // The alternatives left here, an unsupported GPU and no device, are settled answers and so
    // carry a reason, unlike a missing or transient probe.
    if (figures == nullptr) {
        return {false, TileLayerReason::computerTooSlow};
    }
    // The typed time is compared as measured, the full encode after scaling to the capture raster:
    // 2560 x 1440 has a quarter of the reference pixels and so counts a quarter of the reference
    // time.
    if (figures->typedPercentile95 > TileLayerPolicy::typedEncodeLimit ||
        figures->fullBetter(captureRaster) > TileLayerPolicy::fullBetterEncodeLimit) {
        return {false, TileLayerReason::computerTooSlow};
    }
    return {true, std::nullopt};
}

TileLayerPlan layered(TileLayerMode mode, TileLayerReason reason, const BC7Offer& offer,
                      const TileLayerFacts& facts) {
    // With no scaled-encode measurement these checks are skipped; one that was made but failed
    // rules out both modes.
    if (facts.scaledVideoEncode) {
        const auto& timed = facts.scaledVideoEncode->timed;
        if (!timed) {
            return TileLayerPlan::off(TileLayerReason::computerTooSlow);
        }
        // Full mode is held only to the time that scaling adds. The layer must also fit the whole
        // scaled encode into one frame interval.
        if (mode == TileLayerMode::full) {
            if (timed->added > TileLayerPolicy::motionScaleAllowance) {
                return TileLayerPlan::off(TileLayerReason::computerTooSlow);
            }
        } else {
            if (timed->added > TileLayerPolicy::scaleAllowance) {
                return TileLayerPlan::off(TileLayerReason::computerTooSlow);
            }
            const std::int64_t fps = facts.frameRate.framesPerSecond();
            if (fps >= 1) {
                // At 60 frames per second the interval is 16,666,666 ns, so a scaled encode of 17
                // ms turns the layer off. The check for a rate of at least 1 above keeps this from
                // dividing by zero.
                const std::int64_t interval = fps > 1'000'000'000 ? 0 : 1'000'000'000 / fps;
                if (TimeSpan(interval) < timed->scaled) {
                    return TileLayerPlan::off(TileLayerReason::computerTooSlow);
                }
            }
        }
    }
    const auto grid = TileGrid::make(facts.captureRaster);
    if (!grid) {
        return TileLayerPlan::off(std::nullopt);
    }
    // The picture presentation is used only for full mode on an offer without the layer; full mode
    // with a layer offer is an overlay too.
    const TilePresentation presentation =
        mode == TileLayerMode::full && !offer.layer ? TilePresentation::picture : TilePresentation::overlay;
    return TileLayerPlan(mode, reason,
                         TileLayerProfile(*grid, mode, facts.frameRate,
                                          facts.experiments.forcesFastBC7Tier ? TileTier::fast : TileTier::better,
                                          !facts.experiments.disablesBC7Still, presentation, true, false));
}

bool yieldsToVideo(const TileLayerFacts& facts) noexcept {
    return (facts.level == QualityLevel::medium || facts.level == QualityLevel::high) &&
           facts.videoCodec == CodecKind::hevc && facts.videoRaster == facts.captureRaster && facts.videoRefinesStill;
}

TileLayerPlan automaticPlan(const TileLayerFacts& facts, const BC7Offer& offer, bool carriesFull) {
    if (facts.experiments.forcesBC7Full) {
        return layered(TileLayerMode::full, TileLayerReason::adopted, offer, facts);
    }
    // If the video decodes in hardware, full mode also needs a limited raster and a display that
    // does not decode HEVC in hardware; otherwise being carried is enough. When full mode is not
    // chosen, control goes on to the layer checks below.
    if (facts.videoDecodesInHardware) {
        if (facts.isRasterLimited() && carriesFull && !facts.displayDecodesHEVCInHardware) {
            return layered(TileLayerMode::full, TileLayerReason::adopted, offer, facts);
        }
    } else if (carriesFull) {
        return layered(TileLayerMode::full, TileLayerReason::adopted, offer, facts);
    }
    // Both sides must reach the capture raster; a video that falls short on one side still counts
    // as limited.
    if (facts.videoRaster.width >= facts.captureRaster.width &&
        facts.videoRaster.height >= facts.captureRaster.height) {
        return TileLayerPlan::off(TileLayerReason::rasterNotLimited);
    }
    if (!offer.layer) {
        return TileLayerPlan::off(TileLayerReason::notOffered);
    }
    if (facts.videoCodec != CodecKind::hevc) {
        return TileLayerPlan::off(TileLayerReason::videoNotHEVC);
    }
    // This gives the same reason as a video at the full raster, so the reason alone does not tell
    // the two cases apart.
    if (!exceedsQHD(facts.captureRaster)) {
        return TileLayerPlan::off(TileLayerReason::rasterNotLimited);
    }
    if (facts.level == QualityLevel::low) {
        return layered(TileLayerMode::layer, TileLayerReason::adopted, offer, facts);
    }
    return TileLayerPlan::off(TileLayerReason::levelNotLow);
}

} // namespace

bool TileLayerPolicy::passesBurstRule(BitRate rate, PixelSize raster) noexcept { return rate >= burstFor(raster); }

bool TileLayerPolicy::composesFullChange(BitRate ceiling, PixelSize raster) noexcept {
    if (raster.width <= 0 || raster.height <= 0 || ceiling.bitsPerSecond() <= 0) {
        return false;
    }
    // In doubles: the block count of a huge raster overflows 64 bits, and the comparison only needs
    // to hold at the limit.
    const double blocks = std::ceil(static_cast<double>(raster.width) / 4.0) *
                          std::ceil(static_cast<double>(raster.height) / 4.0);
    const double bits = blocks * 16.0 * 8.0;
    return bits / static_cast<double>(ceiling.bitsPerSecond()) <= fullChangeComposeLimit.seconds();
}

TileLayerPlan TileLayerPolicy::plan(const TileLayerFacts& facts) {
    if (facts.videoCodec == CodecKind::raw) {
        return TileLayerPlan::off(std::nullopt);
    }
    // Tested ahead of the offer, the link and the probe, so a codec picked by hand is the reported
    // reason even if one of those would fail as well.
    if (facts.encoderPreference == EncoderPreference::hevc || facts.encoderPreference == EncoderPreference::h264) {
        return TileLayerPlan::off(TileLayerReason::manualCodec);
    }
    if (facts.experiments.disablesBC7) {
        return TileLayerPlan::off(TileLayerReason::notOffered);
    }
    // Must come before the offer test, or a display whose probe is to be asked again would be
    // reported as not offering tiles.
    if (facts.displayProbeIsTransient) {
        return TileLayerPlan::off(std::nullopt);
    }
    if (!facts.offer || !facts.offer->isUsable() || !facts.offer->admits(facts.captureRaster)) {
        return TileLayerPlan::off(TileLayerReason::notOffered);
    }
    const BC7Offer& offer = *facts.offer;
    if (!facts.sustainedRate) {
        return TileLayerPlan::off(std::nullopt);
    }
    const BitRate rate = *facts.sustainedRate;
    if (rate < linkFloor) {
        return TileLayerPlan::off(TileLayerReason::linkTooSlow);
    }
    // The verdict's reason is passed on unchanged and is empty while the probe has no settled
    // answer.
    if (const EncoderVerdict encoder = judgeEncoder(facts.computerProbe, facts.captureRaster); !encoder.keepsUp) {
        return TileLayerPlan::off(encoder.reason);
    }
    const BitRate burst = burstFor(facts.captureRaster);
    // Failing this does not end the plan; it only closes full mode, and the layer may still be
    // chosen.
    const bool carriesFull = offer.full && rate >= burst && composesFullChange(offer.ceiling, facts.captureRaster);

    if (facts.encoderPreference == EncoderPreference::bc7) {
        // The forcing experiment skips the burst, ceiling and offered-mode conditions, but not the
        // gates above.
        if (carriesFull || facts.experiments.forcesBC7Full) {
            return layered(TileLayerMode::full, TileLayerReason::manualBC7, offer, facts);
        }
        if (offer.layer) {
            // Chosen by hand, the layer skips the codec, raster size and quality level checks that
            // automaticPlan makes.
            return layered(TileLayerMode::layer, TileLayerReason::fullNotCarried, offer, facts);
        }
        // A rate below the burst is named first; a ceiling too low for a full change is reported
        // as not offered.
        return TileLayerPlan::off(rate < burst ? TileLayerReason::linkTooSlow : TileLayerReason::notOffered);
    }

    TileLayerPlan chosen = automaticPlan(facts, offer, carriesFull);
    // Full colour tries the layer again after any automatic refusal, such as a level that is not
    // low. If layered() refuses as well, its reason replaces the automatic one.
    if (facts.colour == ColourMode::full && !chosen.profile() && offer.layer) {
        chosen = layered(TileLayerMode::layer, TileLayerReason::fullColour, offer, facts);
        if (chosen.profile_) {
            const TileLayerProfile& p = *chosen.profile_;
            // The profile is rebuilt with only its last value changed. The new one is complete
            // before the assignment, so p, which refers to the old one, is not read after it is
            // overwritten.
            chosen.profile_ = TileLayerProfile(p.grid(), p.mode(), p.frameRate(), p.settleTier(), p.usesStill(),
                                               p.presentation(), p.typesUpdates(), yieldsToVideo(facts));
        }
    }
    return chosen;
}

std::optional<TileLayerReason> TileLayerPolicy::colourBlock(EncoderPreference encoderPreference,
                                                            const std::optional<BC7Offer>& offer,
                                                            bool displayProbeIsTransient, PixelSize captureRaster,
                                                            std::optional<BitRate> sustainedRate,
                                                            const std::optional<TileEncoderProbeAnswer>& computerProbe,
                                                            bool failedInSession) {
    if (encoderPreference == EncoderPreference::hevc || encoderPreference == EncoderPreference::h264) {
        return TileLayerReason::manualCodec;
    }
    // A transient probe skips the offer test, so a display not yet known does not block colour.
    // The test asks for the layer itself, since full mode alone is not enough here.
    if (!displayProbeIsTransient) {
        if (!offer || offer->tileSide != 64 || !offer->layer || offer->largestRaster.width <= 0 ||
            offer->largestRaster.height <= 0 || !offer->admits(captureRaster)) {
            return TileLayerReason::notOffered;
        }
    }
    // An unknown rate passes here, whereas plan() gives no profile without one.
    if (sustainedRate && *sustainedRate < linkFloor) {
        return TileLayerReason::linkTooSlow;
    }
    if (failedInSession) {
        return TileLayerReason::computerTooSlow;
    }
    // No reason comes back both for an encoder that keeps up and for one not measured yet, so an
    // empty result is not proof of speed.
    return judgeEncoder(computerProbe, captureRaster).reason;
}

} // namespace ov
