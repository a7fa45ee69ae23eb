/*
 * Checks which tile mode the policy plans, off, layer or full, and the reason it gives, by making
 * small changes to one favourable set of facts. Table rows edit a fresh copy of those facts, so no
 * row depends on an earlier one. Gates are tested in order, so a row aimed at a late gate has to
 * leave the earlier ones passing. Further tests call the burst, compose, timing and colour rules
 * directly with figures on both sides of a limit.
 */
#include "core/blockvideo/TileLayerPolicy.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace ov::tile_layer_policy_test {
namespace {

// The full encode time applies to the reference raster of 5120x2880, and the policy scales it to
// the capture. The first figure stays at 1 ms because no row varies it. The explicit 64-bit type
// selects the integer form of milliseconds, since other tests pass it a double.
TileEncoderProbeAnswer measuredEncoder(std::int64_t typed95Micros, std::int64_t fullAtReferenceMillis) {
    return {TileEncoderFigures{TimeSpan::milliseconds(std::int64_t{1}), TimeSpan::microseconds(typed95Micros),
                               TimeSpan::milliseconds(fullAtReferenceMillis)}};
}

// Tile side and compression are fixed at values the policy accepts. A row that needs another tile
// side changes the offer afterwards.
BC7Offer policyOffer(PixelSize largest, bool layer, bool full, std::int64_t ceiling) {
    return BC7Offer{largest, 64, TileCompression::lz4, layer, full, BitRate(ceiling)};
}

// A 4K screen sent as 1080p HEVC at level low, decoded in hardware on a display that also decodes
// HEVC in hardware, over a fast link to a display that offers both modes: the automatic plan takes
// the layer.
TileLayerFacts policyFacts() {
    TileLayerFacts facts;
    facts.level = QualityLevel::low;
    facts.encoderPreference = EncoderPreference::automatic;
    facts.videoCodec = CodecKind::hevc;
    facts.captureRaster = {3840, 2160};
    facts.videoRaster = {1920, 1080};
    facts.frameRate = FrameRate(60);
    // The offer leaves room on purpose: its raster exceeds the 4K capture and its ceiling is above
    // what a full change of that capture needs. A row can then lower one figure without tripping
    // another gate.
    facts.offer = policyOffer({5120, 2880}, true, true, 2'000'000'000);
    facts.displayDecodesHEVCInHardware = true;
    facts.videoDecodesInHardware = true;
    facts.sustainedRate = BitRate(1'000'000'000);
    facts.computerProbe = measuredEncoder(1'000, 50);
    return facts;
}

// The change receives the favourable facts and edits them in place. An empty reason is an
// expectation too: the plan must then give none.
struct PolicyRow {
    std::string name;
    std::function<void(TileLayerFacts&)> change;
    TileLayerMode mode;
    std::optional<TileLayerReason> reason;
};

void expectPlans(const std::vector<PolicyRow>& rows) {
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The facts are built anew for each row, so an edit such as resetting the offer cannot
        // leak into the next one.
        TileLayerFacts facts = policyFacts();
        row.change(facts);
        const TileLayerPlan plan = TileLayerPolicy::plan(facts);
        EXPECT_EQ(plan.mode(), row.mode);
        EXPECT_EQ(plan.reason(), row.reason);
        // A profile must be there exactly when a mode is on, so a caller can rely on either one to
        // tell whether tiles run.
        EXPECT_EQ(plan.profile().has_value(), row.mode != TileLayerMode::off);
    }
}

using M = TileLayerMode;
using R = TileLayerReason;
// Expected when the plan is off without blaming anything, as with raw video or while a probe
// answer or the link rate is still unknown.
const std::optional<TileLayerReason> noReason;

// Where two gates would both refuse, the reason shows which comes first. The limits are inclusive:
// 20 Mbit/s and a typed encode of 5 ms still pass, while one bit per second less or one
// microsecond more does not.
TEST(TileLayerPolicyTest, gatesComeInOrderBeforeAnyModeIsChosen) {
    expectPlans({
        {"favourable facts", [](TileLayerFacts&) {}, M::layer, R::adopted},
        {"raw video", [](TileLayerFacts& f) { f.videoCodec = CodecKind::raw; }, M::off, noReason},
        {"h264 chosen beats the BC7 switch",
         [](TileLayerFacts& f) {
             // Both settings turn tiles off. Getting manualCodec rather than notOffered proves
             // that the codec choice is looked at before the switch.
             f.encoderPreference = EncoderPreference::h264;
             f.experiments.disablesBC7 = true;
         },
         M::off, R::manualCodec},
        {"hevc chosen", [](TileLayerFacts& f) { f.encoderPreference = EncoderPreference::hevc; }, M::off,
         R::manualCodec},
        {"BC7 switched off", [](TileLayerFacts& f) { f.experiments.disablesBC7 = true; }, M::off, R::notOffered},
        {"display probe transient", [](TileLayerFacts& f) { f.displayProbeIsTransient = true; }, M::off, noReason},
        {"no offer", [](TileLayerFacts& f) { f.offer.reset(); }, M::off, R::notOffered},
        {"offer of 32-pixel tiles", [](TileLayerFacts& f) { f.offer->tileSide = 32; }, M::off, R::notOffered},
        {"offer admits the capture turned",
         [](TileLayerFacts& f) {
             // A 1440x2560 capture fits a 2560x1440 offer once turned, so the offer gate lets it
             // through. The plan is still off, but for a later reason, and that reason is what
             // proves the gate was passed.
             f.offer->largestRaster = {2560, 1440};
             f.captureRaster = {1440, 2560};
             f.videoRaster = {720, 1280};
             f.level = QualityLevel::medium;
         },
         M::off, R::rasterNotLimited},
        {"offer too small for the capture",
         [](TileLayerFacts& f) {
             // 1600 rows exceed 1440, and turning the raster does not help because 2560 would then
             // have to fit into 1440.
             f.offer->largestRaster = {2560, 1440};
             f.captureRaster = {2560, 1600};
         },
         M::off, R::notOffered},
        {"no sustained rate", [](TileLayerFacts& f) { f.sustainedRate.reset(); }, M::off, noReason},
        {"rate exactly at the floor", [](TileLayerFacts& f) { f.sustainedRate = BitRate(20'000'000); }, M::layer,
         R::adopted},
        {"rate just below the floor", [](TileLayerFacts& f) { f.sustainedRate = BitRate(19'999'999); }, M::off,
         R::linkTooSlow},
        {"no encoder probe", [](TileLayerFacts& f) { f.computerProbe.reset(); }, M::off, noReason},
        {"encoder probe transient",
         [](TileLayerFacts& f) { f.computerProbe = TileEncoderProbeAnswer{TileEncoderProbeAnswer::Transient{}}; },
         M::off, noReason},
        {"no encoding device",
         [](TileLayerFacts& f) { f.computerProbe = TileEncoderProbeAnswer{TileEncoderProbeAnswer::NoDevice{}}; },
         M::off, R::computerTooSlow},
        {"unsupported encoding device",
         [](TileLayerFacts& f) {
             f.computerProbe = TileEncoderProbeAnswer{TileEncoderProbeAnswer::UnsupportedGpu{GpuClass::intel}};
         },
         M::off, R::computerTooSlow},
        {"typed encode exactly 5 ms", [](TileLayerFacts& f) { f.computerProbe = measuredEncoder(5'000, 50); },
         M::layer, R::adopted},
        {"typed encode above 5 ms", [](TileLayerFacts& f) { f.computerProbe = measuredEncoder(5'001, 50); }, M::off,
         R::computerTooSlow},
        // 3840x2160 is 9/16 of the reference raster: 177.777... ms at the reference is 100 ms here.
        {"full encode of the capture above 100 ms",
         [](TileLayerFacts& f) { f.computerProbe = measuredEncoder(1'000, 178); }, M::off, R::computerTooSlow},
    });
}

TEST(TileLayerPolicyTest, fullEncodeTimeOfExactlyTheLimitPasses) {
    TileLayerFacts facts = policyFacts();
    // At the reference raster the scale is 1, so the measured 100 ms is compared unchanged. The
    // second half adds a single nanosecond, which is enough to refuse.
    facts.captureRaster = {5120, 2880};
    facts.computerProbe = measuredEncoder(1'000, 100);
    EXPECT_EQ(TileLayerPolicy::plan(facts).mode(), M::layer);
    facts.computerProbe = TileEncoderProbeAnswer{
        TileEncoderFigures{TimeSpan::zero, TimeSpan::zero, TimeSpan(100'000'001)}};
    EXPECT_EQ(TileLayerPolicy::plan(facts).reason(), R::computerTooSlow);
}

// The automatic plan considers full when the video is decoded in software, or when the display
// lacks hardware HEVC and the video is scaled down. If full cannot be carried it drops to the
// layer, which has conditions of its own on codec, capture size and level.
TEST(TileLayerPolicyTest, automaticPlanTakesFullWhenCarriedAndTheLayerOnlyForLargeLowLevelHEVC) {
    // Only the decoding has to change, because the base facts already have a link and a ceiling
    // that carry full at 4K.
    const auto carried = [](TileLayerFacts& f) { f.videoDecodesInHardware = false; };
    expectPlans({
        {"software video, full carried", carried, M::full, R::adopted},
        {"software video, full not offered",
         [&](TileLayerFacts& f) {
             carried(f);
             f.offer->full = false;
         },
         M::layer, R::adopted},
        {"software video, link below the burst rate",
         [&](TileLayerFacts& f) {
             // A capture above 2560x1440 needs 500 Mbit/s for full. One bit per second less loses
             // full but not the layer, whose floor is far lower.
             carried(f);
             f.sustainedRate = BitRate(499'999'999);
         },
         M::layer, R::adopted},
        {"software video, ceiling too low for the whole raster",
         [&](TileLayerFacts& f) {
             // A full change needs 80 bits per pixel of ceiling: 3840 x 2160 x 80 is 663,552,000,
             // one more than this.
             carried(f);
             f.offer->ceiling = BitRate(663'551'999);
         },
         M::layer, R::adopted},
        {"hardware video on a display without hardware HEVC",
         [](TileLayerFacts& f) { f.displayDecodesHEVCInHardware = false; }, M::full, R::adopted},
        {"hardware video without raster limit",
         [](TileLayerFacts& f) {
             // Video at capture size loses nothing to scaling, so the missing hardware decoder
             // alone does not bring in tiles.
             f.displayDecodesHEVCInHardware = false;
             f.videoRaster = f.captureRaster;
         },
         M::off, R::rasterNotLimited},
        {"layer not offered", [](TileLayerFacts& f) { f.offer->layer = false; }, M::off, R::notOffered},
        {"h264 video", [](TileLayerFacts& f) { f.videoCodec = CodecKind::h264; }, M::off, R::videoNotHEVC},
        {"capture exactly QHD",
         [](TileLayerFacts& f) {
             // Full is taken out of the offer so that the row can end only in the layer or off.
             // Exactly 2560x1440 does not yet count as a large capture.
             f.captureRaster = {2560, 1440};
             f.offer->full = false;
         },
         M::off, R::rasterNotLimited},
        {"capture one row above QHD at level low",
         [](TileLayerFacts& f) {
             f.captureRaster = {2560, 1441};
             f.offer->full = false;
         },
         M::layer, R::adopted},
        {"capture one row above QHD at level medium",
         [](TileLayerFacts& f) {
             // The same raster gets the layer at level low, so the level alone decides here.
             f.captureRaster = {2560, 1441};
             f.offer->full = false;
             f.level = QualityLevel::medium;
         },
         M::off, R::levelNotLow},
        {"forced full", [](TileLayerFacts& f) { f.experiments.forcesBC7Full = true; }, M::full, R::adopted},
    });
}

// Choosing BC7 by hand changes the reasons as well as the modes. Full reports manualBC7, a
// fallback to the layer reports fullNotCarried, and off tells a slow link from an offer that is
// too small.
TEST(TileLayerPolicyTest, chosenBC7TakesFullWhenCarriedElseTheLayerElseSaysWhy) {
    const auto chosen = [](TileLayerFacts& f) {
        f.encoderPreference = EncoderPreference::bc7;
        f.videoDecodesInHardware = false;
    };
    // Leaves full as the one possible mode, so failing to carry it must end in off. At 1080p the
    // burst rule asks for 250 Mbit/s, which places 240 and 300 on either side of it.
    const auto fullOnlyAt1080 = [&](TileLayerFacts& f, std::int64_t rate) {
        chosen(f);
        f.captureRaster = {1920, 1080};
        f.videoRaster = {1920, 1080};
        f.offer = policyOffer({5120, 2880}, false, true, 1'000'000'000);
        f.sustainedRate = BitRate(rate);
    };
    expectPlans({
        {"full carried", chosen, M::full, R::manualBC7},
        {"full not carried, layer offered",
         [&](TileLayerFacts& f) {
             chosen(f);
             // Enough for a capture up to 2560x1440 but short of the 500 Mbit/s that 4K needs.
             f.sustainedRate = BitRate(400'000'000);
         },
         M::layer, R::fullNotCarried},
        {"no layer, 240 Mbit/s at 1080p", [&](TileLayerFacts& f) { fullOnlyAt1080(f, 240'000'000); }, M::off,
         R::linkTooSlow},
        {"no layer, ceiling too low at 300 Mbit/s",
         [&](TileLayerFacts& f) {
             fullOnlyAt1080(f, 300'000'000);
             // The link now passes the burst rule, so the blame moves from linkTooSlow to
             // notOffered.
             f.offer->ceiling = BitRate(1'000);
         },
         M::off, R::notOffered},
        {"no layer, full carried at 300 Mbit/s", [&](TileLayerFacts& f) { fullOnlyAt1080(f, 300'000'000); }, M::full,
         R::manualBC7},
    });
}

TEST(TileLayerPolicyTest, profileFollowsTheModeTheOfferAndTheSwitches) {
    TileLayerFacts facts = policyFacts();
    facts.encoderPreference = EncoderPreference::bc7;
    // Forcing full overrides an offer without it and a link of 100 Mbit/s that could not carry it.
    // Because BC7 was also chosen by hand, the reason stays manualBC7.
    facts.experiments.forcesBC7Full = true;
    facts.offer->full = false;
    facts.sustainedRate = BitRate(100'000'000);
    TileLayerPlan plan = TileLayerPolicy::plan(facts);
    ASSERT_TRUE(plan.profile());
    EXPECT_EQ(plan.mode(), M::full);
    EXPECT_EQ(plan.reason(), R::manualBC7);
    // The presentation follows the offer and not the mode: full tiles are shown as an overlay
    // while the offer includes the layer, and as a picture once it has full alone.
    EXPECT_EQ(plan.profile()->presentation(), TilePresentation::overlay);
    // The grid is laid over the capture raster, not over the smaller 1920x1080 video.
    EXPECT_EQ(plan.profile()->grid(), *TileGrid::make({3840, 2160}));
    EXPECT_EQ(plan.profile()->frameRate(), FrameRate(60));
    EXPECT_EQ(plan.profile()->settleTier(), TileTier::better);
    EXPECT_TRUE(plan.profile()->usesStill());
    EXPECT_TRUE(plan.profile()->typesUpdates());
    EXPECT_FALSE(plan.profile()->yieldsToVideo());

    facts.offer->full = true;
    facts.offer->layer = false;
    // Both switches change just the profile, so the plan must still exist, now with the fast
    // settle tier and without a still.
    facts.experiments.forcesFastBC7Tier = true;
    facts.experiments.disablesBC7Still = true;
    plan = TileLayerPolicy::plan(facts);
    ASSERT_TRUE(plan.profile());
    EXPECT_EQ(plan.profile()->presentation(), TilePresentation::picture);
    EXPECT_EQ(plan.profile()->settleTier(), TileTier::fast);
    EXPECT_FALSE(plan.profile()->usesStill());
}

// Scaling the video costs encode time, and each mode allows a different amount of it. The layer
// must also finish its encode within one frame, whereas full may take longer.
TEST(TileLayerPolicyTest, scaledVideoEncodeMustFitTheAllowanceOfItsModeAndTheFrameInterval) {
    struct Row {
        std::string name;
        TileLayerMode wanted;
        // The first time is the scaled encode itself and the second is what scaling adds to it.
        // Empty stands for a measurement that failed.
        std::optional<ScaledEncodeTiming> timing;
        std::int64_t fps;
        TileLayerMode mode;
    };
    const auto ms = [](double v) { return TimeSpan::milliseconds(v); };
    // Full may add 2.5 ms and is refused one nanosecond later, while the layer passes at 2 ms and
    // fails at 2.5. At 60 frames per second the interval is 16,666,666 ns after rounding down, and
    // that exact value passes. A rate of 0 gives no interval, so even a 2 second encode is
    // accepted there.
    const std::vector<Row> rows{
        {"failed measurement", M::full, std::nullopt, 60, M::off},
        {"full adds 2.5 ms", M::full, ScaledEncodeTiming{ms(5), ms(2.5)}, 60, M::full},
        {"full adds more than 2.5 ms", M::full, ScaledEncodeTiming{ms(5), TimeSpan(2'500'001)}, 60, M::off},
        {"layer adds 2 ms", M::layer, ScaledEncodeTiming{ms(5), ms(2)}, 60, M::layer},
        {"layer adds 2.5 ms", M::layer, ScaledEncodeTiming{ms(5), ms(2.5)}, 60, M::off},
        {"layer encode longer than a frame", M::layer, ScaledEncodeTiming{ms(20), ms(1)}, 60, M::off},
        {"layer encode exactly a frame", M::layer, ScaledEncodeTiming{TimeSpan(16'666'666), ms(1)}, 60, M::layer},
        {"full encode longer than a frame", M::full, ScaledEncodeTiming{ms(20), ms(2)}, 60, M::full},
        {"layer at an unknown rate", M::layer, ScaledEncodeTiming{ms(2'000), ms(1)}, 0, M::layer},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TileLayerFacts facts = policyFacts();
        facts.frameRate = FrameRate(row.fps);
        // The base facts lead to the layer, so full has to be forced to reach its allowance.
        if (row.wanted == M::full) {
            facts.experiments.forcesBC7Full = true;
        }
        // The cost is set even when its timing is empty. That differs from the base facts, which
        // leave the cost alone and are not held back by it.
        facts.scaledVideoEncode = ScaledEncodeCost{row.timing};
        const TileLayerPlan plan = TileLayerPolicy::plan(facts);
        EXPECT_EQ(plan.mode(), row.mode);
        EXPECT_EQ(plan.reason(), row.mode == M::off ? std::optional(R::computerTooSlow) : std::optional(R::adopted));
    }
}

// Asking for full colour lifts the level and raster conditions of the automatic layer. Medium
// level with video at capture size would otherwise be off, yet here it gets the layer with
// fullColour as the reason.
TEST(TileLayerPolicyTest, fullColourFallsBackToTheLayerAndYieldsOnlyToRefiningFullSizeHEVC) {
    struct Row {
        std::string name;
        QualityLevel level;
        bool refines;
        PixelSize video;
        bool yields;
    };
    // The first two rows meet all the conditions for yielding, and the other three each break one:
    // the level is highest, the video does not refine, or it is scaled down.
    const std::vector<Row> rows{
        {"medium, refining, full size", QualityLevel::medium, true, {3840, 2160}, true},
        {"high, refining, full size", QualityLevel::high, true, {3840, 2160}, true},
        {"highest", QualityLevel::highest, true, {3840, 2160}, false},
        {"not refining", QualityLevel::medium, false, {3840, 2160}, false},
        {"scaled video", QualityLevel::medium, true, {1920, 1080}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TileLayerFacts facts = policyFacts();
        facts.colour = ColourMode::full;
        facts.level = row.level;
        facts.videoRefinesStill = row.refines;
        facts.videoRaster = row.video;
        const TileLayerPlan plan = TileLayerPolicy::plan(facts);
        EXPECT_EQ(plan.mode(), M::layer);
        EXPECT_EQ(plan.reason(), R::fullColour);
        ASSERT_TRUE(plan.profile());
        EXPECT_EQ(plan.profile()->yieldsToVideo(), row.yields);
    }
    // The offer still has full, but full colour does not fall back on it. Without the layer the
    // plan is off.
    TileLayerFacts noLayer = policyFacts();
    noLayer.colour = ColourMode::full;
    noLayer.level = QualityLevel::medium;
    noLayer.offer->layer = false;
    EXPECT_EQ(TileLayerPolicy::plan(noLayer), TileLayerPlan::off(R::notOffered));
}

// Both rules take raw rates and sizes, so they must also cope with rasters whose pixel count is
// zero, negative or too large for 64 bits.
TEST(TileLayerPolicyTest, burstAndComposeRulesSplitAtTheirLimits) {
    // 2560 x 1440 is the largest pixel count that 250 Mbit/s may serve, and a single extra row
    // doubles the rate needed.
    EXPECT_TRUE(TileLayerPolicy::passesBurstRule(BitRate(250'000'000), {2560, 1440}));
    EXPECT_FALSE(TileLayerPolicy::passesBurstRule(BitRate(250'000'000), {2560, 1441}));
    EXPECT_TRUE(TileLayerPolicy::passesBurstRule(BitRate(500'000'000), {2560, 1441}));
    // Multiplying these sides would overflow. The raster must still count as a large one, since a
    // wrapped product could look small and let the lower rate pass.
    EXPECT_FALSE(TileLayerPolicy::passesBurstRule(BitRate(499'999'999), {INT64_MAX, INT64_MAX}));
    // A negative side counts as a small raster, so the lower rate is enough.
    EXPECT_TRUE(TileLayerPolicy::passesBurstRule(BitRate(250'000'000), {-2560, 1441}));

    // 5120 x 2880 x 80 bits is 1,179,648,000, which passes as it stands and fails at one less.
    EXPECT_TRUE(TileLayerPolicy::composesFullChange(BitRate(1'179'648'000), {5120, 2880}));
    EXPECT_FALSE(TileLayerPolicy::composesFullChange(BitRate(1'179'647'999), {5120, 2880}));
    // A single pixel is padded to a 4x4 block, and 16 x 80 bits gives 1280.
    EXPECT_TRUE(TileLayerPolicy::composesFullChange(BitRate(1'280), {1, 1})); // one padded block
    EXPECT_FALSE(TileLayerPolicy::composesFullChange(BitRate(0), {1, 1}));
    // An empty raster is refused whatever the ceiling, although its computed need would be zero.
    EXPECT_FALSE(TileLayerPolicy::composesFullChange(BitRate(1'000'000'000), {0, 1080}));
    EXPECT_FALSE(TileLayerPolicy::composesFullChange(BitRate(INT64_MAX), {INT64_MAX, INT64_MAX}));
}

TEST(TileLayerPolicyTest, planWithoutProfileIsOffAndEncodeTimesScaleByPixels) {
    // A plan cannot claim a mode it has no profile for: the constructor is given full, the mode
    // reads as off, and the reason is kept as passed.
    const TileLayerPlan plan(M::full, R::adopted, std::nullopt);
    EXPECT_EQ(plan.mode(), M::off);
    EXPECT_EQ(plan.reason(), R::adopted);
    const TileEncoderFigures figures{TimeSpan::zero, TimeSpan::zero, TimeSpan::milliseconds(std::int64_t{200})};
    // 2560x1440 has a quarter of the reference pixels, so 200 ms becomes 50 ms. A side of zero
    // gives zero time.
    EXPECT_EQ(figures.fullBetter({2560, 1440}), TimeSpan::milliseconds(std::int64_t{50}));
    EXPECT_EQ(figures.fullBetter({0, 1440}), TimeSpan::zero);
}

// colourBlock returns the first thing that prevents the layer from serving full colour. An empty
// result means that nothing does, or that the answer is still open because a probe has not
// settled.
TEST(TileLayerPolicyTest, colourBlockSaysWhatKeepsTheLayerFromFullColour) {
    struct Row {
        std::string name;
        EncoderPreference preference = EncoderPreference::automatic;
        // The defaults describe a case with nothing in the way, so each row sets one or two fields
        // and the block it expects. The offer has no full mode because the layer alone matters
        // here.
        std::optional<BC7Offer> offer = policyOffer({5120, 2880}, true, false, 1'000'000'000);
        bool transient = false;
        std::optional<BitRate> rate = BitRate(100'000'000);
        std::optional<TileEncoderProbeAnswer> probe = measuredEncoder(1'000, 50);
        bool failed = false;
        std::optional<TileLayerReason> block;
    };
    // Starts from the defaults and applies the change, so a row names just what differs. A row
    // that does not set the block expects none.
    const auto row = [](std::string name, std::function<void(Row&)> change) {
        Row r;
        r.name = std::move(name);
        change(r);
        return r;
    };
    const std::vector<Row> rows{
        row("nothing blocks", [](Row&) {}),
        row("h264 chosen", [](Row& r) {
            r.preference = EncoderPreference::h264;
            // The missing offer would be a block as well, so manualCodec shows that the codec
            // choice is checked first.
            r.offer.reset();
            r.block = R::manualCodec;
        }),
        row("no offer", [](Row& r) {
            r.offer.reset();
            r.block = R::notOffered;
        }),
        row("no offer while the probe is transient", [](Row& r) {
            r.offer.reset();
            // A transient probe may still bring an offer, so its absence is not yet reported as a
            // block.
            r.transient = true;
        }),
        row("offer without layer", [](Row& r) {
            r.offer->layer = false;
            r.block = R::notOffered;
        }),
        row("offer too small", [](Row& r) {
            r.offer->largestRaster = {1920, 1080};
            r.block = R::notOffered;
        }),
        row("unknown rate, failed before", [](Row& r) {
            // An unknown rate is passed over instead of ending the check, so the earlier failure
            // still comes out.
            r.rate.reset();
            r.failed = true;
            r.block = R::computerTooSlow;
        }),
        row("slow link wins over a failure", [](Row& r) {
            // One bit per second under the floor. The link is checked before the failure, which is
            // why linkTooSlow is reported.
            r.rate = BitRate(19'999'999);
            r.failed = true;
            r.block = R::linkTooSlow;
        }),
        row("failed in this session", [](Row& r) {
            r.failed = true;
            r.block = R::computerTooSlow;
        }),
        row("no encoder probe", [](Row& r) { r.probe.reset(); }),
        row("no encoding device", [](Row& r) {
            r.probe = TileEncoderProbeAnswer{TileEncoderProbeAnswer::NoDevice{}};
            r.block = R::computerTooSlow;
        }),
        row("slow typed encode", [](Row& r) {
            // 6 ms is over the same 5 ms limit for typed encodes that the plan applies.
            r.probe = measuredEncoder(6'000, 50);
            r.block = R::computerTooSlow;
        }),
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(TileLayerPolicy::colourBlock(r.preference, r.offer, r.transient, {3840, 2160}, r.rate, r.probe,
                                               r.failed),
                  r.block);
    }
}

} // namespace
} // namespace ov::tile_layer_policy_test
