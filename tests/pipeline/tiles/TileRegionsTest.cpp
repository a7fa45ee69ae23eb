/*
 * Pins down how a picture's tiles group into regions and how those regions land on a scaled
 * drawing. The examples share a 1920 by 1080 grid: 64-pixel tiles in 30 columns and 17 rows,
 * grouped 8 by 8 into 4 by 3 regions.
 */
#include "pipeline/tiles/OverlayDrawable.h"
#include "pipeline/tiles/TileRegions.h"

#include <gtest/gtest.h>

namespace ov::tile_regions_test {
namespace {

TEST(OverlayDrawable, ScalesTheRasterDownToTheStageTileButNeverUp) {
    struct Case {
        PixelSize raster;
        PixelSize stageTile;
        std::optional<PixelSize> drawn;
    };
    // The smaller of the two ratios decides, capped at 1. In the first case 1280/1920 is less than
    // 1000/1080, so 1080 rows become 720. A side that would shrink below one pixel stays at 1,
    // while an empty stage tile gives no drawable.
    const std::vector<Case> cases{
        {{1920, 1080}, {1280, 1000}, PixelSize{1280, 720}},
        {{1920, 1080}, {3000, 3000}, PixelSize{1920, 1080}},
        {{5120, 2880}, {1, 1}, PixelSize{1, 1}},
        {{1920, 1080}, {0, 500}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto drawable = OverlayDrawable::make(*TileGrid::make(c.raster), c.stageTile);
        EXPECT_EQ(drawable ? std::optional(drawable->size) : std::nullopt, c.drawn);
    }
}

TEST(OverlayDrawable, RegionRectanglesCoverTheDrawingWithoutGaps) {
    const auto grid = *TileGrid::make(PixelSize{1920, 1080});
    EXPECT_EQ(TileRegions::count(grid), 12);
    const auto drawable = *OverlayDrawable::make(grid, PixelSize{1280, 1000});
    // A region of 512 pixels is drawn at two thirds, 341.33 wide. The end rounds up to 342 and the
    // next start rounds down to 341, so no gap opens between them.
    EXPECT_EQ(drawable.rect(0), (PixelRect{0, 0, 342, 342}));
    EXPECT_EQ(drawable.rect(1).x, 341); // neighbours overlap by at most one drawn pixel
    const PixelRect last = drawable.rect(11);
    EXPECT_EQ(last.x + last.width, 1280); // the last region ends at the drawing's edge
    EXPECT_EQ(last.y + last.height, 720);
    // Region 3 ends the first row: it starts at 3 × 512 and has just 384 of the 1920 columns left.
    EXPECT_EQ(TileRegions::pixelRect(grid, 3), (PixelRect{1536, 0, 384, 512}));
}

TEST(TileRegions, NamesTheRegionsOfSetTilesOnceInOrder) {
    const auto grid = *TileGrid::make(PixelSize{1920, 1080});
    std::vector<std::int64_t> all;
    TileRegions::forEachRegion(grid, grid.allTiles(), [&](std::int64_t region) { all.push_back(region); });
    EXPECT_EQ(all, (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));

    TileBitmap some = grid.emptyBitmap();
    some.insert(0);
    some.insert(7);   // region 0 again
    some.insert(509); // the last tile: region 11
    std::vector<std::int64_t> regions;
    TileRegions::forEachRegion(grid, some, [&](std::int64_t region) { regions.push_back(region); });
    EXPECT_EQ(regions, (std::vector<std::int64_t>{0, 11}));
    EXPECT_TRUE(TileRegions::meets(grid, 11, some));
    EXPECT_FALSE(TileRegions::meets(grid, 5, some));
    // Those 384 by 512 pixels hold 6 columns and 8 rows of tiles.
    EXPECT_EQ(TileRegions::tiles(grid, 3).count(), 6 * 8);

    std::vector<std::int64_t> none;
    // This grid has 510 tiles, so a bitmap of 600 cannot belong to it, even with every bit set.
    TileRegions::forEachRegion(grid, TileBitmap(600, true), [&](std::int64_t region) { none.push_back(region); });
    EXPECT_TRUE(none.empty()); // a bitmap of another grid names nothing
}

TEST(TileRegions, ReadsABitmapFromItsBytesOnlyWhenTheyFitExactly) {
    std::vector<std::uint8_t> bytes(9, 0xFF);
    // Seventy tiles take 8 full bytes and 6 bits of a ninth, hence 0x3F.
    bytes[8] = 0x3F;
    ASSERT_TRUE(TileRegions::bitmap(70, bytes).has_value());
    EXPECT_EQ(TileRegions::bitmap(70, bytes)->count(), 70);
    bytes[8] = 0x7F; // a bit past the last tile
    EXPECT_FALSE(TileRegions::bitmap(70, bytes).has_value());
    EXPECT_FALSE(TileRegions::bitmap(70, std::vector<std::uint8_t>(8, 0)).has_value());
    EXPECT_FALSE(TileRegions::bitmap(70, std::vector<std::uint8_t>(10, 0)).has_value());
    EXPECT_FALSE(TileRegions::bitmap(-1, {}).has_value());
    // Zero tiles with no bytes is a valid, empty bitmap, unlike the negative count above.
    EXPECT_EQ(TileRegions::bitmap(0, {})->capacity(), 0);
}

} // namespace
} // namespace ov::tile_regions_test
