/*
 * Checks how a request made of a level, a panel, a desktop, display offers and overrides becomes
 * either a stream profile or a problem. Raw streams hinge on the link's raw qualification and the
 * offered layouts. HEVC streams also need a probe outcome, handed in separately: the resolver
 * names a raster to probe, the result is recorded in an HEVCProbeOutcome, and resolving again uses
 * it. Several tests keep editing one request `r`, so earlier overrides stay in force for the
 * statements after them.
 */
#include "computer/core/stream/StreamProfileResolver.h"

#include <gtest/gtest.h>

namespace ov::stream_profile_resolver_test {
namespace {

using Problem = StreamProfileProblem;
const FormatOffer nv12{OfferedFormat::raw(PixelLayout::nv12VideoRange), {}, false, false};
const FormatOffer bgra{OfferedFormat::raw(PixelLayout::bgra), {}, false, false};
const FormatOffer hevc{OfferedFormat::compressed(CompressedCodec::hevc), {}, true, false};
const FormatOffer h264{OfferedFormat::compressed(CompressedCodec::h264), {}, true, false};

/// A 5K panel showing a 2560 x 1440 point desktop at 2x, or a 1440p panel with a 1280 x 720 point desktop.
StreamProfileRequest request(QualityLevel level, std::vector<FormatOffer> offers, bool fiveK = false) {
    StreamProfileRequest r;
    r.level = level;
    const PixelSize surface = fiveK ? PixelSize{5120, 2880} : PixelSize{2560, 1440};
    r.panel = DisplayPanel(surface, surface, PointSize{surface.width / 2, surface.height / 2}, BackingScale::retina,
                           true, RefreshRate(60));
    // The raw qualification keeps its default, which does not allow lossless; a test of raw
    // streams has to confirm it first.
    r.capabilities.offers = std::move(offers);
    r.desktop = VirtualDisplayMode{PointSize{surface.width / 2, surface.height / 2}, DesktopScale::hiDPI, RefreshRate(60)};
    return r;
}

// Dereferences without a check, so the profile must be a compressed one.
const CompressedEncoding& encodingOf(const StreamProfile& profile) { return *profile.encoding.compressedEncoding(); }

TEST(StreamProfileResolverTest, UncompressedStreams) {
    auto r = request(QualityLevel::highest, {nv12, bgra, hevc});
    EXPECT_EQ(StreamProfileResolver::resolve(r, std::nullopt).error(), Problem::linkTooSlowForLossless);
    r.raw = RawQualification::confirmed;
    // With both layouts offered the colour mode decides: full takes BGRA, standard takes NV12.
    r.overrides.colour = ColourMode::full;
    EXPECT_EQ(StreamProfileResolver::resolve(r, std::nullopt)->pixelLayout(), PixelLayout::bgra);
    r.overrides.colour = ColourMode::standard;
    const auto standard = StreamProfileResolver::resolve(r, std::nullopt);
    EXPECT_EQ(standard->pixelLayout(), PixelLayout::nv12VideoRange);
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(standard->raster, (PixelSize{2560, 1440}));
    EXPECT_EQ(standard->colourTags, (ColourTags{ColourPrimaries::bt709, TransferFunction::sRGB, YCbCrMatrix::bt709}));
    // Standard colour gives way to what the display takes: with BGRA as the only raw offer the
    // stream uses it. Without a raw offer the request fails, although raw is confirmed.
    r.capabilities.offers = {bgra};
    EXPECT_EQ(StreamProfileResolver::resolve(r, std::nullopt)->pixelLayout(), PixelLayout::bgra);
    r.capabilities.offers = {hevc};
    EXPECT_EQ(StreamProfileResolver::resolve(r, std::nullopt).error(), Problem::noRawFormatOffered);
}

TEST(StreamProfileResolverTest, Guards) {
    auto r = request(QualityLevel::high, {hevc});
    r.desktop.size = PointSize{1, 1000};
    EXPECT_EQ(StreamProfileResolver::resolve(r, std::nullopt).error(), Problem::unusableDesktop);
    // A desktop that cannot be streamed must not start a probe either.
    EXPECT_EQ(StreamProfileResolver::hevcProbeRaster(r, std::nullopt), std::nullopt);
    // Built anew, since the unusable desktop would otherwise still be in the request when the
    // panel is tested.
    r = request(QualityLevel::high, {hevc});
    r.panel.refreshRate = RefreshRate(0);
    EXPECT_EQ(StreamProfileResolver::resolve(r, std::nullopt).error(), Problem::unusablePanel);
    EXPECT_EQ(StreamProfileResolver::resolve(request(QualityLevel::high, {nv12}), std::nullopt).error(),
              Problem::noCompressedFormatOffered);
}

TEST(StreamProfileResolverTest, HEVCNeedsItsProbeElseH264) {
    // HEVC is offered but has no probe outcome, so H.264 is used. The 5120 x 2880 surface shrinks
    // to 4096 x 2304, which is 256 x 144 = 36,864 macroblocks of 16 x 16 pixels and also lowers
    // the frame rate. With HEVC as the only offer, the missing probe is an error.
    const auto noProbe = StreamProfileResolver::resolve(request(QualityLevel::high, {hevc, h264}, true), std::nullopt);
    ASSERT_TRUE(noProbe);
    EXPECT_EQ(encodingOf(*noProbe).codec, CompressedCodec::h264);
    EXPECT_EQ(noProbe->raster, (PixelSize{4096, 2304})) << "the H.264 level's largest size";
    EXPECT_EQ(encodingOf(*noProbe).frameRateLimit, FrameRate(55)) << "36,864 macroblocks allow 56, less one";
    EXPECT_EQ(StreamProfileResolver::resolve(request(QualityLevel::high, {hevc}), std::nullopt).error(),
              Problem::hevcEncoderUnavailable);
    auto failed = request(QualityLevel::high, {h264});
    // A failure earlier in the session rules H.264 out even though the display offers it.
    failed.h264FailedInSession = true;
    EXPECT_EQ(StreamProfileResolver::resolve(failed, std::nullopt).error(), Problem::h264EncoderUnavailable);

    // 2560 x 1440 has only 160 x 90 = 14,400 macroblocks, so the level's limit does not bind here.
    const auto small = StreamProfileResolver::resolve(request(QualityLevel::high, {h264}), std::nullopt);
    EXPECT_EQ(encodingOf(*small).frameRateLimit, FrameRate(60)) << "1440p keeps 60";

    const HEVCProbeOutcome works(PixelSize{2560, 1440}, true);
    const auto hevcRequest = request(QualityLevel::high, {hevc});
    const auto profile = StreamProfileResolver::resolve(hevcRequest, works);
    ASSERT_TRUE(profile);
    EXPECT_EQ(encodingOf(*profile).codec, CompressedCodec::hevc);
    // The standby codec depends on the request's offers: the same HEVC profile has none when HEVC
    // is the only offer, and H.264 when that is offered too.
    EXPECT_EQ(StreamProfileResolver::standbyCodec(hevcRequest, *profile, works), std::nullopt);
    EXPECT_EQ(StreamProfileResolver::standbyCodec(request(QualityLevel::high, {hevc, h264}), *profile, works),
              CodecKind::h264);
}

TEST(StreamProfileResolverTest, BitRatesAndRefinement) {
    auto r = request(QualityLevel::high, {h264});
    const auto plain = StreamProfileResolver::resolve(r, std::nullopt);
    ASSERT_TRUE(encodingOf(*plain).refinement) << "the full desktop is streamed";
    EXPECT_EQ(encodingOf(*plain).refinement->bitRate, BitRate::megabitsPerSecond(160));
    r.overrides.bitRateLimit = BitRateLimit::limitOf(BitRate::megabitsPerSecond(10));
    const auto limited = StreamProfileResolver::resolve(r, std::nullopt);
    EXPECT_EQ(encodingOf(*limited).averageBitRate, BitRate::megabitsPerSecond(10));
    EXPECT_FALSE(encodingOf(*limited).refinement) << "the user's limit is also the ceiling";
    // The override beats the 10 Mbit/s limit that is still set in `r`. Refinement returns as well,
    // at four times the average: 4 x 7 = 28, above that limit.
    r.experiments.bitRateOverride = BitRate::megabitsPerSecond(7);
    const auto overridden = StreamProfileResolver::resolve(r, std::nullopt);
    EXPECT_EQ(encodingOf(*overridden).averageBitRate, BitRate::megabitsPerSecond(7));
    EXPECT_EQ(encodingOf(*overridden).refinement->bitRate, BitRate::megabitsPerSecond(28));
    r.experiments.disablesSettleRefinement = true;
    EXPECT_FALSE(encodingOf(*StreamProfileResolver::resolve(r, std::nullopt)).refinement);
}

TEST(StreamProfileResolverTest, WholeRasterPace) {
    const auto r = request(QualityLevel::low, {hevc});
    const PixelSize whole{2560, 1440};
    // Two different questions: the pace raster is the full size still to be timed, while the probe
    // raster is the smaller one that low falls back to.
    EXPECT_EQ(StreamProfileResolver::hevcPaceRaster(r, std::nullopt), whole);
    EXPECT_EQ(StreamProfileResolver::hevcProbeRaster(r, std::nullopt), (PixelSize{1280, 720}))
        << "a whole-raster candidate without timings is not viable yet";
    const TimeSpan ms30 = TimeSpan::milliseconds(std::int64_t{30});
    const TimeSpan ms31 = TimeSpan::milliseconds(std::int64_t{31});
    // The summary holds the median and then the p95. A p95 of exactly 30 ms is still accepted.
    const auto fast = StreamProfileResolver::resolve(r, HEVCProbeOutcome(whole, LatencySummary{ms30, ms30}));
    ASSERT_TRUE(fast);
    EXPECT_EQ(fast->raster, whole);
    EXPECT_EQ(encodingOf(*fast).frameRateLimit, FrameRate(30));
    EXPECT_EQ(encodingOf(*fast).refinement->stillness, TimeSpan::milliseconds(std::int64_t{150}));
    // Only the p95 changes, from 30 to 31 ms. The whole raster then fails, and as this outcome
    // holds no result for 1280 x 720, no HEVC raster is left.
    const HEVCProbeOutcome slow(whole, LatencySummary{ms30, ms31});
    EXPECT_EQ(StreamProfileResolver::resolve(r, slow).error(), Problem::hevcEncoderUnavailable)
        << "at 30 fps the 30 ms limit binds, not the 33.3 ms interval";
    EXPECT_EQ(StreamProfileResolver::hevcPaceRaster(r, slow), std::nullopt) << "already timed";
    auto intel = r;
    // On Intel the whole raster is not offered for timing, with an otherwise identical request.
    intel.computerArchitecture = ProcessorArchitecture::intel;
    EXPECT_EQ(StreamProfileResolver::hevcPaceRaster(intel, std::nullopt), std::nullopt);
}

TEST(StreamProfileResolverTest, LadderRungsOfTheHEVCList) {
    auto r = request(QualityLevel::high, {hevc});
    HEVCProbeOutcome refused(PixelSize{2560, 1440}, false);
    // `adding` returns the extended outcome, so the result has to be assigned back.
    refused = refused.adding(PixelSize{1920, 1080}, false);
    EXPECT_EQ(StreamProfileResolver::hevcProbeRaster(r, refused), (PixelSize{1600, 900}));
    // The list runs 2560 x 1440, 1920 x 1080, 1600 x 900. With the first two refused, the third
    // works and is rung 2, counting from 0.
    const auto third = StreamProfileResolver::resolve(r, refused.adding(PixelSize{1600, 900}, true));
    ASSERT_TRUE(third);
    EXPECT_EQ(StreamProfileResolver::rasterRung(*third, r), 2);

    r.overrides.preferredCodec = CompressedCodec::h264;
    // Starting at rung 2 skips the two larger rasters without needing refusals for them.
    r.rasterRung = 2;
    EXPECT_EQ(StreamProfileResolver::hevcProbeRaster(r, std::nullopt), (PixelSize{1600, 900}));
    EXPECT_EQ(StreamProfileResolver::hevcProbeRaster(r, HEVCProbeOutcome(PixelSize{1600, 900}, false)), std::nullopt)
        << "only rung 2";
    r.overrides.preferredCodec = CompressedCodec::hevc;
    // A rung of 5 gives 1280 x 720, and once that is refused nothing further is tried. The surface
    // raster ignores the rung and stays at full size.
    r.rasterRung = 5;
    EXPECT_EQ(StreamProfileResolver::hevcProbeRaster(r, std::nullopt), (PixelSize{1280, 720}));
    EXPECT_EQ(StreamProfileResolver::hevcProbeRaster(r, HEVCProbeOutcome(PixelSize{1280, 720}, false)), std::nullopt);
    EXPECT_EQ(StreamProfileResolver::surfaceRaster(r), (PixelSize{2560, 1440}));
}

} // namespace
} // namespace ov::stream_profile_resolver_test
