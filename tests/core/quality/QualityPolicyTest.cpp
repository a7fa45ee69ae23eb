#include "core/quality/CompressedLevelTable.h"
#include "core/quality/H264LevelLimits.h"
#include "core/quality/QualityPolicy.h"

#include <gtest/gtest.h>

namespace ov::quality_policy_test {
namespace {

/// A 2560×1440 surface; native mode unless a backing size is given.
DisplayPanel panel(std::optional<PixelSize> backing = std::nullopt, PixelSize surface = {2560, 1440}) {
    return DisplayPanel({5120, 2880}, surface, {surface.width / 2, surface.height / 2}, BackingScale::retina,
                        !backing.has_value(), RefreshRate(60), std::nullopt, std::nullopt, 0, backing);
}

LinkMeasurement measured(LinkKind link, std::optional<std::int64_t> sustained, std::int64_t burst) {
    LinkMeasurement m;
    m.link = link;
    if (sustained) {
        m.sustainedRate = BitRate(*sustained);
    }
    m.burstRate = BitRate(burst);
    m.measuredAt = WallClockDate(700'000'000.0);
    return m;
}

TEST(CompressedLevelTableTest, Rows) {
    EXPECT_FALSE(CompressedLevelTable::entry(QualityLevel::highest));
    const auto low = CompressedLevelTable::entry(QualityLevel::low);
    ASSERT_TRUE(low);
    EXPECT_EQ(low->fullRasterPixelLimit, 4'100'000);
    EXPECT_EQ(low->h264WholeRaster, (H264WholeRaster{BitRate(25'000'000), BitRate(12'000'000)}));
    EXPECT_EQ(low->raster, CompressedRasterRule::onePixelPerPoint);
    EXPECT_EQ(low->frameRateLimit, FrameRate(30));
    EXPECT_EQ(CompressedLevelTable::entry(QualityLevel::high)->minimumLinkRate, BitRate(300'000'000));
    EXPECT_EQ(CompressedLevelTable::entry(QualityLevel::medium)->averageBitRate, BitRate(30'000'000));
    EXPECT_EQ(CompressedLevelTable::fullRasterEncodeLimit, TimeSpan::milliseconds(std::int64_t{30}));
}

TEST(H264LevelLimitsTest, MacroblocksAndFrameRates) {
    struct Case {
        PixelSize size;
        std::int64_t macroblocks;
        std::int64_t rateAt60;
    };
    const Case cases[] = {
        {{1920, 1080}, 8'160, 60},
        {{3840, 2304}, 34'560, 60},   // exactly 60 per second fits
        {{4096, 2304}, 36'864, 55},   // the level allows 56; one below
        {{0, 1080}, 0, 60},
        {{-16, 1080}, 0, 60},
        {{16 * 2'073'601, 16}, 2'073'601, 1},
        {{16 * 1'036'800, 16}, 1'036'800, 1},  // allows 2; one below
        {{std::int64_t{1} << 31, std::int64_t{1} << 31}, std::int64_t{1} << 54, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(H264LevelLimits::macroblockCount(c.size), c.macroblocks) << c.size.description();
        EXPECT_EQ(H264LevelLimits::frameRate(FrameRate(60), c.size), FrameRate(c.rateAt60)) << c.size.description();
    }
    EXPECT_EQ(H264LevelLimits::frameRate(FrameRate(30), {4096, 2304}), FrameRate(30));
}

TEST(QualityPolicyTest, RawRatesAndBounds) {
    EXPECT_EQ(QualityPolicy::rawBitRate(panel()), BitRate(2'654'208'000));
    // A backing over the measured raster streams the surface.
    EXPECT_EQ(QualityPolicy::rawBitRate(panel(PixelSize{5120, 2880})), BitRate(2'654'208'000));
    // A backing within it is what is streamed.
    EXPECT_EQ(QualityPolicy::rawBitRate(panel(PixelSize{3360, 2100})),
              BitRate(std::int64_t{3360 * 2100 + 3360 * 1050} * 8 * 60));
    EXPECT_EQ(QualityPolicy::rawBitRate(panel(std::nullopt, {0, 1440})), BitRate::zero);

    struct Case {
        const char* name;
        DisplayPanel panel;
        std::optional<PixelSize> within;
        PixelSize expected;
    };
    const Case cases[] = {
        {"native", panel(), std::nullopt, {2560, 1440}},
        {"native within", panel(), PixelSize{1920, 1080}, {1920, 1080}},
        {"backing cut by within", panel(PixelSize{3024, 1964}, {3024, 1964}), PixelSize{1920, 1080}, {1920, 1080}},
        {"backing", panel(PixelSize{3360, 2100}), std::nullopt, {3360, 2100}},
        {"backing within a larger bound", panel(PixelSize{3360, 2100}), PixelSize{4000, 4000}, {3360, 2100}},
        {"backing over the measured raster", panel(PixelSize{5120, 2880}), std::nullopt, {2560, 1440}},
        {"degenerate backing", panel(PixelSize{1, 2880}), PixelSize{2000, 2000}, {2000, 1440}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QualityPolicy::rawStreamBound(c.panel, c.within), c.expected) << c.name;
    }
}

TEST(QualityPolicyTest, RecommendedLevels) {
    const std::int64_t raw = QualityPolicy::rawBitRate(panel()).bitsPerSecond();
    struct Case {
        std::optional<std::int64_t> sustained;
        std::int64_t burst;
        QualityLevel level;
    };
    const Case cases[] = {
        {std::nullopt, 100'000'000, QualityLevel::medium},
        {std::nullopt, 99'999'999, QualityLevel::low},
        {std::nullopt, 300'000'000, QualityLevel::high},
        {std::nullopt, 0, QualityLevel::low},
        {std::nullopt, raw, QualityLevel::highest},
        {raw - 1, raw * 2, QualityLevel::high},            // the smaller of sustained and burst counts
        {raw * 2, 150'000'000, QualityLevel::medium},
    };
    for (const auto& c : cases) {
        const auto m = measured(LinkKind::ethernet, c.sustained, c.burst);
        EXPECT_EQ(QualityPolicy::recommendedLevel(m, panel()), c.level) << c.burst;
        EXPECT_EQ(QualityPolicy::speedTestResult(m, panel()).recommendation, c.level);
    }
    const auto fast = measured(LinkKind::thunderbolt, std::nullopt, raw);
    DisplayPanel unusable = panel();
    unusable.refreshRate = RefreshRate(0);
    EXPECT_FALSE(QualityPolicy::carriesRaw(fast, unusable));
    EXPECT_EQ(QualityPolicy::recommendedLevel(fast, unusable), QualityLevel::high);

    const auto recommendation = QualityPolicy::recommendation(fast, panel());
    EXPECT_EQ(recommendation.level, QualityLevel::highest);
    EXPECT_EQ(recommendation.basis, RecommendationBasis::speedTest(fast.measuredAt));
    EXPECT_FALSE(recommendation.isProvisional());
}

TEST(QualityPolicyTest, ProvisionalLevels) {
    struct Case {
        LinkKind link;
        QualityLevel level;
    };
    const Case cases[] = {
        {LinkKind::unknown, QualityLevel::low},   {LinkKind::deviceCable, QualityLevel::medium},
        {LinkKind::usbNetwork, QualityLevel::medium}, {LinkKind::wifi, QualityLevel::high},
        {LinkKind::ethernet, QualityLevel::high}, {LinkKind::thunderbolt, QualityLevel::highest},
        {LinkKind::remote, QualityLevel::medium},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QualityPolicy::provisionalLevel(c.link), c.level) << toToken(c.link);
        const auto recommendation = QualityPolicy::provisionalRecommendation(c.link);
        EXPECT_EQ(recommendation, (QualityRecommendation{c.level, RecommendationBasis::linkClass(c.link)}));
        EXPECT_TRUE(recommendation.isProvisional());
    }
}

TEST(QualityPolicyTest, RawQualification) {
    const std::int64_t raw = QualityPolicy::rawBitRate(panel()).bitsPerSecond();
    DisplayPanel unusable = panel();
    unusable.notchPixelHeight = -1;
    struct Case {
        const char* name;
        std::optional<LinkMeasurement> measurement;
        DisplayPanel panel;
        RawQualification expected;
    };
    const Case cases[] = {
        {"no measurement, unusable panel", std::nullopt, unusable, RawQualification::unconfirmed},
        {"carries raw", measured(LinkKind::ethernet, std::nullopt, raw), panel(), RawQualification::confirmed},
        {"thunderbolt below", measured(LinkKind::thunderbolt, std::nullopt, raw - 1), panel(),
         RawQualification::confirmedBelowRawRate},
        {"ethernet below", measured(LinkKind::ethernet, std::nullopt, raw - 1), panel(),
         RawQualification::measuredBelowRawRate},
        {"fast link, unusable panel", measured(LinkKind::wifi, std::nullopt, raw), unusable,
         RawQualification::measuredBelowRawRate},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QualityPolicy::rawQualification(c.measurement, c.panel), c.expected) << c.name;
    }
    EXPECT_TRUE(isConfirmed(RawQualification::confirmedBelowRawRate));
    EXPECT_FALSE(isConfirmed(RawQualification::measuredBelowRawRate));
    EXPECT_FALSE(isConfirmed(RawQualification::failedInSession));
}

TEST(QualityPolicyTest, RankingLevels) {
    EXPECT_EQ(QualityPolicy::rankingLevel(measured(LinkKind::thunderbolt, std::nullopt, 8'128'512'000), std::nullopt),
              QualityLevel::highest);
    EXPECT_EQ(QualityPolicy::rankingLevel(measured(LinkKind::thunderbolt, std::nullopt, 8'128'511'999), std::nullopt),
              QualityLevel::high);
    EXPECT_EQ(QualityPolicy::rankingLevel(measured(LinkKind::wifi, std::nullopt, 120'000'000), std::nullopt),
              QualityLevel::medium);
    const std::int64_t raw = QualityPolicy::rawBitRate(panel()).bitsPerSecond();
    EXPECT_EQ(QualityPolicy::rankingLevel(measured(LinkKind::ethernet, std::nullopt, raw), panel()),
              QualityLevel::highest);
    EXPECT_EQ(QualityPolicy::rankingLevel(measured(LinkKind::ethernet, std::nullopt, raw - 1), panel()),
              QualityLevel::high);
}

} // namespace
} // namespace ov::quality_policy_test
