/*
 * Checks the limits that decide how many tiles may be sent, and when. A trailing one-second window
 * and a running cost average are tested alone first, then TileBudget, which turns link rate, frame
 * rate and measured updates into byte caps and tile selections. Time is passed in as an argument,
 * so no test waits or depends on the real clock. Expected values are rounded down to whole bytes
 * and nanoseconds, so changing the order of a multiplication and a division can break them.
 */
#include "computer/core/stream/tiles/TileBudget.h"

#include <gtest/gtest.h>

namespace ov::tile_budget_test {
namespace {

// Times start 10 s after the clock's zero, so looking back a full second from at(0) still lands on
// a positive instant.
MonotonicInstant at(double milliseconds) { return MonotonicInstant(0) + TimeSpan::milliseconds(10'000 + milliseconds); }

// Tiles are 64 pixels square, so the default is 16 x 8, or 128 tiles.
TileGrid grid(std::int64_t width = 1024, std::int64_t height = 512) { return *TileGrid::make({width, height}); }

TEST(TileTrailingSecondTest, WindowEdges) {
    TileTrailingSecond window;
    window.record(5, at(0));
    window.record(7, at(600));
    window.record(11, at(1500)); // drops the entry of 0 ms, keeps the one of 600 ms
    EXPECT_EQ(window.entries.size(), 2u);
    EXPECT_EQ(window.count(at(1500)), 2);
    EXPECT_EQ(window.total(at(1500)), 18);
    // Asking for a total filters the entries without dropping them: the query for 1600 ms leaves
    // out the 7, yet the next one, for 1499.9 ms, counts it again. Only recording removes old
    // entries.
    EXPECT_EQ(window.total(at(1600)), 11) << "an entry exactly 1 s old is outside";
    EXPECT_EQ(window.total(at(1499.9)), 18);
    EXPECT_EQ(window.total(at(400)), 18) << "entries later than now count";
}

TEST(TileCostAverageTest, IgnoresBadSamples) {
    TileCostAverage average{16};
    for (double bad : {-1.0, std::numeric_limits<double>::infinity(), std::nan("")}) {
        average.record(bad);
        EXPECT_EQ(average.value, 16);
    }
    // Each sample moves the average a quarter of the way: 16 becomes 12 and then 9. Zero is a
    // valid sample, and negative zero counts as zero rather than as a negative cost.
    average.record(0);
    EXPECT_EQ(average.value, 12);
    average.record(-0.0);
    EXPECT_EQ(average.value, 9);
}

TEST(TileBudgetTest, IntervalsBandsAndCaps) {
    // A rate of 0 falls back to the interval of 60 frames per second, which also avoids dividing
    // by zero. At two billion frames per second the interval is half a nanosecond and rounds down
    // to 0.
    for (const auto& [rate, interval] : std::vector<std::pair<std::int64_t, std::int64_t>>{
             {0, 16'666'666}, {60, 16'666'666}, {144, 6'944'444}, {2'000'000'000, 0}}) {
        const TileBudget budget(grid(), BitRate::megabitsPerSecond(100), FrameRate(rate), BitRate(0), std::nullopt);
        EXPECT_EQ(budget.interval().nanoseconds(), interval) << rate;
    }
    // Full and catch-up updates get one band for every 64 tiles begun, at least 1 and at most 4:
    // 65 tiles need 2, and 300 would need 5 but get 4.
    const std::pair<std::int64_t, std::int64_t> bands[] = {{0, 1}, {64, 1}, {65, 2}, {192, 3}, {300, 4}};
    for (const auto& [tiles, expected] : bands) {
        EXPECT_EQ(TileBudget::bandCount(TileUpdateKind::full, tiles), expected) << tiles;
        EXPECT_EQ(TileBudget::bandCount(TileUpdateKind::catchUp, tiles), expected) << tiles;
        EXPECT_EQ(TileBudget::bandCount(TileUpdateKind::typed, tiles), 1);
        EXPECT_EQ(TileBudget::bandCount(TileUpdateKind::settle, tiles), 1);
    }
    const TileBudget budget(grid(), BitRate::megabitsPerSecond(800), FrameRate(60), BitRate::megabitsPerSecond(1000),
                            std::nullopt);
    // 800 Mbit/s for 2 ms is 200,000 bytes. One frame interval at that rate carries about
    // 1,666,666 bytes; the chunk cap equals two intervals, and the use2 budget six tenths of one.
    EXPECT_EQ(budget.typedByteCap(), 200'000);
    EXPECT_EQ(budget.chunkByteCap(), 3'333'333);
    EXPECT_EQ(budget.use2ByteBudget(), 999'999);
    EXPECT_EQ(TileBudget::bytes(BitRate(-1), TimeSpan::seconds(std::int64_t{1})), 0);
    EXPECT_EQ(budget.use2BlockBudget(at(0)), 15'000'000);
    // The threshold is twice the use2 budget, 2 x 999,999 = 1,999,998 bytes, and reaching it
    // exactly is not yet an overrun.
    EXPECT_TRUE(budget.overruns(2'000'000));
    EXPECT_FALSE(budget.overruns(1'999'998));
}

TEST(TileBudgetTest, TypedSelection) {
    // 1 Mbit/s for 2 ms is 250 bytes: a tile of 256 blocks at 16 bytes is 4096 bytes, so costs must be low.
    TileBudget budget(grid(), BitRate::megabitsPerSecond(4100), FrameRate(2), BitRate(0), std::nullopt);
    ASSERT_EQ(budget.typedByteCap(), 1'025'000);
    const TileGrid g = budget.grid();
    // The ranking is simply 0 to 127 here, so only the candidate set decides which tiles are
    // taken.
    std::vector<std::int64_t> ranked(g.tileCount());
    for (std::int64_t i = 0; i < g.tileCount(); ++i) {
        ranked[static_cast<std::size_t>(i)] = i;
    }
    // 65 tiles of 4096 bytes make 266,240 bytes, far below the cap of 1,025,000. The refusal
    // therefore comes from the limit of 64 tiles, and it rejects the whole set instead of trimming
    // it.
    std::vector<std::int64_t> first65(ranked.begin(), ranked.begin() + 65);
    EXPECT_TRUE(budget.typedSelection(TileBitmap(g.tileCount(), first65), ranked, at(0)).isEmpty()) << "65 get none";
    std::vector<std::int64_t> first64(ranked.begin(), ranked.begin() + 64);
    EXPECT_EQ(budget.typedSelection(TileBitmap(g.tileCount(), first64), ranked, at(0)).count(), 64);

    // The walk stops at the first tile that does not fit, even when a later, smaller one would.
    const TileGrid edge = grid(1000, 64); // the last column holds 40 of 64 pixels
    TileBudget narrow(edge, BitRate(12'000'000), FrameRate(60), BitRate(0), std::nullopt);
    ASSERT_EQ(narrow.typedByteCap(), 3'000);
    const TileBitmap candidates(edge.tileCount(), std::vector<std::int64_t>{0, 15});
    EXPECT_TRUE(narrow.typedSelection(candidates, {0, 15}, at(0)).isEmpty()) << "4096 bytes do not fit in 3000";
    // The edge tile has 10 x 16 = 160 blocks, or 2560 bytes at 16 bytes each, and fits in 3000.
    // Ranked first it is taken, and the walk then ends at tile 0.
    EXPECT_EQ(edge.blockCount(15), 10 * 16);
    EXPECT_EQ(narrow.typedSelection(candidates, {15, 0}, at(0)).indices(), (std::vector<std::int64_t>{15}));

    // At most the frame rate's typed updates per trailing second.
    const TileUpdateTicket ticket{0, FrameSequenceNumber(1), TileTier::fast, TileUpdateKind::typed,
                                  TileBitmap(g.tileCount(), first64)};
    // The budget was made with a frame rate of 2, so these two updates use up the allowance. At
    // 500 ms both still count; at 1000 ms the one of 0 ms is exactly a second old and has left the
    // window.
    budget.measured(ticket, 10, TimeSpan::zero, TimeSpan::zero, at(0));
    budget.measured(ticket, 10, TimeSpan::zero, TimeSpan::zero, at(10));
    EXPECT_TRUE(budget.typedSelection(TileBitmap(g.tileCount(), first64), ranked, at(500)).isEmpty());
    EXPECT_FALSE(budget.typedSelection(TileBitmap(g.tileCount(), first64), ranked, at(1000)).isEmpty());
}

TEST(TileBudgetTest, ChunksAndFullModeFit) {
    TileBudget budget(grid(), BitRate(1'000'000), FrameRate(60), BitRate::megabitsPerSecond(100), std::nullopt);
    EXPECT_EQ(budget.chunkSelection({3, 4}, TileTier::better).indices(), (std::vector<std::int64_t>{3}))
        << "the first tile goes in even alone above the cap";
    // Lowering the video rate to 1 Mbit/s, with the link unchanged, takes away even the exception
    // for the first tile.
    budget.setVideoRate(BitRate(1'000'000));
    EXPECT_TRUE(budget.chunkSelection({3, 4}, TileTier::better).isEmpty());

    TileBudget full(grid(), BitRate::gigabitsPerSecond(10), FrameRate(60), BitRate::gigabitsPerSecond(10), std::nullopt);
    const TileBitmap all = full.grid().allTiles();
    EXPECT_TRUE(full.use2Fits(all, at(0)));
    const TileUpdateTicket ticket{0, FrameSequenceNumber(1), TileTier::fast, TileUpdateKind::full, all};
    // 251 ms of packing is just over a quarter of a second. The block comes from the trailing
    // window alone, so it lifts at 1000 ms without a new measurement.
    full.measured(ticket, 100, TimeSpan::zero, TimeSpan::milliseconds(std::int64_t{251}), at(0));
    EXPECT_FALSE(full.use2Fits(all, at(10))) << "packing took more than a quarter of the second";
    EXPECT_TRUE(full.use2Fits(all, at(1000)));
}

} // namespace
} // namespace ov::tile_budget_test
