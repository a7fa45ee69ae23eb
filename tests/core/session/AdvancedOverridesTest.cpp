/*
 * Checks how a user's overrides reshape a stream profile: applied() takes a finished profile and
 * returns an adjusted one, and the smaller helpers answer for a single rate or link. Overrides can
 * lower a compressed stream's rates but do not raise them. A raw stream has no such rates, and
 * there the colour choice picks the pixel layout.
 */
#include "core/session/AdvancedOverrides.h"

#include <gtest/gtest.h>

namespace ov::advanced_overrides_test {
namespace {

BitRate mbps(std::int64_t value) { return BitRate(value * 1'000'000); }

StreamProfile compressedProfile(BitRate average, std::optional<BitRate> refinement, FrameRate limit = FrameRate(60)) {
    CompressedEncoding encoding;
    encoding.codec = CompressedCodec::hevc;
    encoding.averageBitRate = average;
    encoding.frameRateLimit = limit;
    if (refinement) {
        // The refinement rate is the one part that varies between cases; the 500 ms and the 3 are
        // fixed filler that no test here looks at.
        encoding.refinement = StillRefinement{*refinement, TimeSpan::milliseconds(std::int64_t{500}), 3};
    }
    StreamProfile profile;
    profile.level = QualityLevel::high;
    profile.raster = PixelSize{2560, 1440};
    profile.encoding = StreamEncoding::compressed(encoding);
    return profile;
}

TEST(AdvancedOverridesTest, BitRateLimitAndRefinement) {
    struct Case {
        BitRateLimit limit;
        BitRate average;
        std::optional<BitRate> refinement;
    };
    // With a profile of 80 average and 120 refinement, a limit of 100 leaves the average alone and
    // cuts the refinement to 100. A limit of 60 cuts both to 60, and a refinement no faster than
    // the average is removed.
    const Case cases[] = {
        {BitRateLimit::limitOf(mbps(100)), mbps(80), mbps(100)},
        {BitRateLimit::limitOf(mbps(60)), mbps(60), std::nullopt}, // 60 ≥ 60: dropped
        {BitRateLimit::limitOf(mbps(4)), mbps(80), mbps(120)},     // out of range: ignored
        {BitRateLimit::automatic(), mbps(80), mbps(120)},
    };
    for (const auto& c : cases) {
        AdvancedOverrides overrides;
        overrides.bitRateLimit = c.limit;
        const auto applied = overrides.applied(compressedProfile(mbps(80), mbps(120)));
        // The pointer refers into applied, so applied has to stay a named local for as long as
        // encoding is read.
        const auto* encoding = applied.encoding.compressedEncoding();
        ASSERT_NE(encoding, nullptr);
        EXPECT_EQ(encoding->averageBitRate, c.average);
        EXPECT_EQ(encoding->refinement ? std::optional(encoding->refinement->bitRate) : std::nullopt, c.refinement);
    }
    AdvancedOverrides limit500;
    limit500.bitRateLimit = BitRateLimit::limitOf(mbps(500));
    // 500 is still accepted as a limit, unlike the 4 above, so 800 comes down to 500.
    EXPECT_EQ(limit500.compressedAverageBitRate(mbps(800)), mbps(500));
}

TEST(AdvancedOverridesTest, FrameRateCapLowLatencyAndRawLayout) {
    AdvancedOverrides overrides;
    overrides.frameRateCap = FrameRateCap::fortyFive;
    // A rate of 0 does not take part as a minimum: the cap of 45 wins, where min(0, 45) would give
    // 0.
    EXPECT_EQ(overrides.compressedFrameRate(FrameRate(0)), FrameRate(45));
    overrides.frameRateCap = FrameRateCap::sixty;
    // A cap above the profile's own rate has no effect, so 30 stays 30 under a cap of 60.
    EXPECT_EQ(overrides.compressedFrameRate(FrameRate(30)), FrameRate(30));
    overrides.lowLatencyMode = false;
    overrides.frameRateCap = FrameRateCap::thirty;
    const auto applied = overrides.applied(compressedProfile(mbps(80), std::nullopt));
    EXPECT_EQ(applied.encoding.compressedEncoding()->frameRateLimit, FrameRate(30));
    EXPECT_FALSE(applied.encoding.compressedEncoding()->usesLowLatencyRateControl);
    EXPECT_EQ(applied.raster, (PixelSize{2560, 1440}));

    StreamProfile raw;
    raw.encoding = StreamEncoding::raw(PixelLayout::nv12VideoRange);
    overrides.colour = ColourMode::full;
    // Full colour swaps the 4:2:0 layout for bgra, although the profile itself asked for
    // nv12VideoRange.
    EXPECT_EQ(overrides.applied(raw).encoding, StreamEncoding::raw(PixelLayout::bgra));
    overrides.preferredLink = PreferredLinkClass::network;
    // Preferring the network class yields no particular link kind, so callers must handle an empty
    // result.
    EXPECT_EQ(overrides.preferredLinkKind(), std::nullopt);
}

} // namespace
} // namespace ov::advanced_overrides_test
