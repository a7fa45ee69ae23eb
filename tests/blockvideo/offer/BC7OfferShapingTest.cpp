/*
 * Checks how probe figures become a BC7 offer, how that offer is fitted to a surface, and how a
 * pixel budget becomes a raster. The expected sizes pin the rounding down to whole 4-pixel blocks,
 * and empty inputs must give no offer or an empty raster.
 */
#include "core/blockvideo/BC7OfferShaping.h"
#include "core/blockvideo/TileRasterBudget.h"

#include <gtest/gtest.h>

namespace ov::bc7_offer_shaping_test {
namespace {

// Dereferences the offer unchecked, so the raster passed in must not be empty.
BC7Offer offerOf(PixelSize largest) {
    return *offeredBC7(BC7ProbeFigures{BitRate(500'000'000), largest, TimeSpan::seconds(1), GpuClass::apple}, true,
                       true);
}

TEST(BC7OfferShapingTest, offersWhatTheProbeFoundInTheModesAllowed) {
    const BC7ProbeFigures figures{BitRate(500'000'000), {2560, 1440}, TimeSpan::seconds(1), GpuClass::apple};
    const auto fullOnly = offeredBC7(figures, false, true);
    ASSERT_TRUE(fullOnly);
    EXPECT_FALSE(fullOnly->layer);
    EXPECT_TRUE(fullOnly->full);
    EXPECT_EQ(fullOnly->presentation(), TilePresentation::picture);
    EXPECT_EQ(fullOnly->tileSide, 64);
    EXPECT_EQ(fullOnly->ceiling, BitRate(500'000'000));
    EXPECT_FALSE(offeredBC7(figures, false, false));
    // A zero width yields no offer even though both modes are allowed.
    EXPECT_FALSE(offeredBC7({BitRate(1), {0, 1080}, TimeSpan::zero, GpuClass::apple}, true, true));
}

TEST(BC7OfferShapingTest, shapesTheLargestRasterToTheSurfaceWithinTheOffersLongerSide) {
    struct Row {
        PixelSize surface;
        PixelSize largest;
    };
    // 3840x1600 scaled to a width of 2560 gives 1066.7 rows, cut to 1064. The square keeps the
    // pixel count instead: 2560 x 1440 is 1920 x 1920. A surface without width leaves the offer as
    // it was.
    const std::vector<Row> rows{
        {{1440, 2560}, {2560, 1440}}, // admitted turned: unchanged
        {{3840, 1600}, {2560, 1064}},
        {{2000, 2000}, {1920, 1920}},
        {{0, 1000}, {2560, 1440}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.surface.width) + "x" + std::to_string(row.surface.height));
        EXPECT_EQ(shapedBC7(offerOf({2560, 1440}), row.surface).largestRaster, row.largest);
    }
    // A count of zero takes the whole ceiling rather than dividing by zero, and a third is rounded
    // down.
    EXPECT_EQ(bc7CeilingShare(BitRate(500'000'000), 0), BitRate(500'000'000));
    EXPECT_EQ(bc7CeilingShare(BitRate(500'000'000), 3), BitRate(166'666'666));
}

TEST(BC7OfferShapingTest, largestRasterKeepsWholeBlocksTheAspectAndTheLongestSide) {
    EXPECT_EQ(largestTileRaster(3'686'400, {16, 9}, 8192), (PixelSize{2560, 1440}));
    EXPECT_EQ(largestTileRaster(3'686'400, {9, 16}, 8192), (PixelSize{1440, 2560}));
    // The side limit wins over the pixel budget here: 2000 x 9 / 16 is 1125, cut to 1124.
    EXPECT_EQ(largestTileRaster(3'686'400, {16, 9}, 2000), (PixelSize{2000, 1124}));
    EXPECT_EQ(largestTileRaster(0, {16, 9}, 8192), (PixelSize{0, 0}));
    EXPECT_EQ(largestTileRaster(100, {0, 9}, 8192), (PixelSize{0, 0}));
}

} // namespace
} // namespace ov::bc7_offer_shaping_test
