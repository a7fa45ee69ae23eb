/*
 * Exercises a fixed-capacity set of tile indices and the grid that maps a picture's pixels to such
 * indices. The grid hands out bitmaps for rectangles and accepts bitmaps to count blocks, so both
 * must agree on the tile count as capacity.
 */
#include "core/blockvideo/TileBitmap.h"
#include "core/format/TileGrid.h"

#include <gtest/gtest.h>

namespace ov::tile_bitmap_test {
namespace {

TEST(TileBitmapTest, CapacityAndSetOperations) {
    // With no capacity there is no tile to be missing or present, so the bitmap is empty and full
    // at once.
    const TileBitmap empty(0, true);
    EXPECT_EQ(empty.wordCount(), 0u);
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_TRUE(empty.isFull());

    // 70 bits need two 64-bit words. The second holds 70 - 64 = 6 bits, hence 0x3F; stray higher
    // bits would spoil counting and comparison.
    const TileBitmap filled(70, true);
    EXPECT_EQ(filled.wordCount(), 2u);
    EXPECT_EQ(filled.count(), 70);
    EXPECT_EQ(filled.word(1), 0x3Fu) << "no bit past the capacity";

    // Indices 70 and -1 lie outside 0 to 69 and are dropped silently.
    TileBitmap a(70, std::vector<std::int64_t>{0, 5, 64, 69, 70, -1});
    EXPECT_EQ(a.indices(), (std::vector<std::int64_t>{0, 5, 64, 69}));
    const TileBitmap b(70, std::vector<std::int64_t>{5, 6});
    EXPECT_EQ(a.unionWith(b).indices(), (std::vector<std::int64_t>{0, 5, 6, 64, 69}));
    EXPECT_EQ(a.intersection(b).indices(), (std::vector<std::int64_t>{5}));
    EXPECT_EQ(a.subtracting(b).indices(), (std::vector<std::int64_t>{0, 64, 69}));
    EXPECT_FALSE(b.isSubset(a));
    EXPECT_TRUE(a.intersection(b).isSubset(b));

    const TileBitmap other(71, true);
    EXPECT_EQ(a.unionWith(other), a) << "a bitmap of another capacity counts as empty";
    EXPECT_TRUE(a.intersection(other).isEmpty());
    EXPECT_FALSE(a.isSubset(other));

    // A bitmap beyond the inline words lives on the heap and behaves the same.
    TileBitmap large(20'000, false);
    large.insert(19'999);
    // The copy must own its storage: inserting 3 into it leaves large with one index.
    TileBitmap copy = large;
    copy.insert(3);
    EXPECT_EQ(large.count(), 1);
    EXPECT_EQ(copy.indices(), (std::vector<std::int64_t>{3, 19'999}));
    TileBitmap moved = std::move(copy);
    EXPECT_EQ(moved.count(), 2);
    large = moved;
    EXPECT_EQ(large, moved);
}

TEST(TileGridTest, BlocksAndRectangles) {
    // Tiles are 64 pixels wide and blocks 4, so 1080 rows give 16 whole tile rows and one of 56
    // pixels. The last tile, 16 * 30 + 29 = 509, is therefore 16 by 14 blocks.
    const auto grid = TileGrid::make({1920, 1080});
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->columns(), 30);
    EXPECT_EQ(grid->rows(), 17);
    EXPECT_EQ(grid->blocks(509), (TileBlocks{16, 14}));
    EXPECT_EQ(grid->index({29, 16}), 509);
    EXPECT_EQ(grid->index({30, 0}), std::nullopt);
    EXPECT_EQ(grid->coordinate(509), (TileCoordinate{29, 16}));
    EXPECT_EQ(grid->blockCount(grid->allTiles()), 480 * 270);

    // 1366 is not a multiple of 4, and the partial block counts: 341.5 becomes 342. The chosen
    // tiles include edge tiles, where a flat count per tile would be wrong.
    const auto odd = TileGrid::make({1366, 768});
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->blockCount(odd->allTiles()), 342 * 192);
    std::int64_t sum = 0;
    const TileBitmap some(odd->tileCount(), std::vector<std::int64_t>{0, 21, 263, 250});
    some.forEach([&](std::int64_t tile) { sum += odd->blockCount(tile); });
    EXPECT_EQ(odd->blockCount(some), sum);

    // Pixels 60 to 69 cross the tile border at 64 in both directions, which touches four tiles.
    // The next rectangle ends exactly at 0 and touches none.
    EXPECT_EQ(grid->tiles(PixelRect{60, 60, 10, 10}).indices(), (std::vector<std::int64_t>{0, 1, 30, 31}));
    EXPECT_TRUE(grid->tiles(PixelRect{-10, 0, 10, 50}).isEmpty());
    EXPECT_EQ(grid->tiles(PixelRect{1900, 1070, 500, 500}).indices(), (std::vector<std::int64_t>{509}));
    // Adding the width to this x would overflow a 64-bit integer, so the bounds check has to cope
    // without that sum.
    EXPECT_TRUE(grid->tiles(PixelRect{std::numeric_limits<std::int64_t>::max(), 0, 10, 10}).isEmpty());
}

} // namespace
} // namespace ov::tile_bitmap_test
