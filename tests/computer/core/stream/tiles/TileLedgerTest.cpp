/*
 * Checks the bookkeeping of what each tile shows: which change it last had, which update covers it
 * and how sharp it is. Change reports raise the newest sequence and make tiles stale, a request
 * marks them as pending, and a hand-off or an invalidation settles what the viewer really has.
 * Most expectations compare sequence numbers, while times matter only for how long a tile has been
 * quiet. The calls within a test build on each other, so moving one changes the meaning of those
 * after it.
 */
#include "computer/core/stream/tiles/TileLedger.h"

#include <gtest/gtest.h>

namespace ov::tile_ledger_test {
namespace {

MonotonicInstant ledgerAt(double milliseconds) { return MonotonicInstant(0) + TimeSpan::milliseconds(10'000 + milliseconds); }
FrameSequenceNumber seq(std::uint64_t value) { return FrameSequenceNumber(value); }
// Tiles are numbered row by row, so tile 9 is the second tile of the second row and tile 10 lies
// to its right.
const TileGrid ledgerGrid = *TileGrid::make({512, 512}); // 8 x 8 tiles

TileBitmap tiles(std::vector<std::int64_t> indices) { return TileBitmap(ledgerGrid.tileCount(), indices); }
using Indices = std::vector<std::int64_t>;

TEST(TileChangesTest, FromRectangles) {
    const auto whole = TileChanges::of(std::nullopt, ledgerGrid);
    EXPECT_EQ(whole.tiles.count(), 64);
    EXPECT_FALSE(whole.largeTiles) << "64 tiles are not more than 64";
    // The second rectangle spans x from 100 to 200, which touches columns 1 to 3 of row 1, tiles 9
    // to 11. The largest region is 3, the count of the biggest rectangle and not the sum of 4.
    const auto some = TileChanges::of(std::vector<PixelRect>{{0, 0, 10, 10}, {100, 100, 100, 10}}, ledgerGrid);
    EXPECT_EQ(some.tiles.indices(), (Indices{0, 9, 10, 11}));
    EXPECT_EQ(some.largestRegion, 3);
    const auto big = *TileGrid::make({1024, 1024});
    // 600 pixels reach into a tenth row, so the first rectangle covers 10 x 16 = 160 tiles. The
    // small one adds a tile to the total but stays out of largeTiles, being no larger than 64
    // tiles itself.
    const auto large = TileChanges::of(std::vector<PixelRect>{{0, 0, 1024, 600}, {0, 1000, 10, 10}}, big);
    ASSERT_TRUE(large.largeTiles);
    EXPECT_EQ(large.largeTiles->count(), 160);
    EXPECT_EQ(large.tiles.count(), 161);
}

TEST(TileLedgerTest, FreshTilesAndBusyNeighbours) {
    TileLedger ledger(ledgerGrid, true);
    ledger.noteChanges(TileChanges::of(tiles({9})), seq(1), ledgerAt(0));
    EXPECT_EQ(ledger.fresh().indices(), (Indices{9}));
    ledger.noteChanges(TileChanges::of(tiles({9, 10})), seq(2), ledgerAt(49));
    EXPECT_TRUE(ledger.fresh().isEmpty()) << "tile 9 changed 49 ms before: busy, and tile 10 is its neighbour";
    ledger.noteChanges(TileChanges::of(tiles({9, 10})), seq(3), ledgerAt(99));
    EXPECT_EQ(ledger.fresh().indices(), (Indices{9, 10})) << "at 50 ms a tile is quiet";
    // The time is later but sequence 2 is behind 3, and order goes by sequence: tile 0 does not
    // become a candidate.
    ledger.noteChanges(TileChanges::of(tiles({0})), seq(2), ledgerAt(200));
    EXPECT_EQ(ledger.newestChangeSequence(), seq(3)) << "an older report changes nothing";
    EXPECT_EQ(ledger.typedCandidates().indices(), (Indices{9, 10}));
    // A tile that the typed rule has looked at leaves the candidates, whether or not it was sent,
    // so it is not tried again for the same change.
    ledger.typedRuleLooked(tiles({9}));
    EXPECT_EQ(ledger.typedCandidates().indices(), (Indices{10}));
}

TEST(TileLedgerTest, UpdatesInvalidationsAndEpochs) {
    TileLedger ledger(ledgerGrid, true);
    EXPECT_EQ(ledger.stale().count(), 64) << "every tile starts uncovered";
    EXPECT_EQ(ledger.invalidation(seq(1)), TileInvalidation::all()) << "the first hand-off owes all";
    ledger.noteChanges(TileChanges::of(tiles({1, 2})), seq(2), ledgerAt(0));
    // The ticket carries the content sequence, here 2. A tile counts as covered only while its
    // newest change is not later than that.
    const auto ticket = ledger.requested(tiles({1, 2}), seq(2), TileTier::fast, TileUpdateKind::typed);
    EXPECT_TRUE(ledger.stale().isSubset(ledger.stale()));
    EXPECT_FALSE(ledger.stale().contains(1)) << "a pending update covers it";
    ledger.noteChanges(TileChanges::of(tiles({2})), seq(3), ledgerAt(10));
    EXPECT_TRUE(ledger.stale().contains(2)) << "the pending update is already outdated";
    // Tile 2 is handed off although its content is already outdated. Its record then keeps 3 as
    // the first change not covered, which is what the invalidation below relies on.
    EXPECT_EQ(ledger.handedOff(ticket, std::nullopt).indices(), (Indices{1, 2}));
    EXPECT_EQ(ledger.records()[1].content, seq(2));
    EXPECT_EQ(ledger.records()[1].firstUncovered, std::nullopt);
    EXPECT_EQ(ledger.records()[2].firstUncovered, seq(3));
    EXPECT_EQ(ledger.tier(1), TileTier::fast);

    // A video frame of sequence 3 drops tile 2 (changed at 3) but keeps tile 1.
    const auto dropped = ledger.invalidation(seq(3));
    EXPECT_EQ(dropped, TileInvalidation::of(tiles({2})));
    // An invalidation is owed once: asking records it as delivered, so the call has an effect and
    // must not be repeated just to look at the answer.
    EXPECT_EQ(ledger.invalidation(seq(3)), TileInvalidation::none());
    EXPECT_EQ(ledger.invalidation(seq(4)), TileInvalidation::all()) << "a frame newer than the newest report";

    // An update superseded by a later invalidation keeps the tile's state when handed off.
    ledger.noteChanges(TileChanges::of(tiles({5})), seq(5), ledgerAt(20));
    // The request has content 4 while tile 5 changed at 5. The full invalidation that follows then
    // overtakes it, so its late hand-off has no tile left to update.
    const auto late = ledger.requested(tiles({5}), seq(4), TileTier::better, TileUpdateKind::settle);
    EXPECT_EQ(ledger.invalidation(seq(6)), TileInvalidation::all());
    EXPECT_EQ(ledger.superseded(late).indices(), (Indices{5}));
    EXPECT_TRUE(ledger.handedOff(late, std::nullopt).isEmpty());

    // The reset is done on a copy, which starts a new epoch there and leaves the original ledger
    // and its ticket as they were.
    const TileLedger before = [&] {
        TileLedger copy = ledger;
        copy.reset(TileResetCause::failedSend);
        return copy;
    }();
    TileLedger afterReset = before;
    EXPECT_TRUE(afterReset.handedOff(late, std::nullopt).isEmpty());
    EXPECT_EQ(afterReset, before) << "a ticket of an earlier epoch changes nothing";
    EXPECT_EQ(afterReset.superseded(late), late.tiles);
    EXPECT_EQ(afterReset.records()[5].lastChangeAt, ledgerAt(20)) << "stillness still counts from the last real change";
    EXPECT_TRUE(afterReset.settleEligible(ledgerAt(100), TimeSpan::milliseconds(std::int64_t{150}), TileTier::better)
                    .isEmpty() == false);
    EXPECT_FALSE(afterReset.settleEligible(ledgerAt(100), TimeSpan::milliseconds(std::int64_t{150}), TileTier::better)
                     .contains(5));
    // Tile 1 changed at 0 ms, tile 2 at 10 and tile 5 at 20. With 150 ms of stillness required,
    // tile 1 is the first to become eligible, at 150 ms.
    EXPECT_EQ(afterReset.nextEligibility(ledgerAt(100), TimeSpan::milliseconds(std::int64_t{150})), ledgerAt(150));

    // With false as the second argument, the answer stays "all" on a second call, where the ledger
    // above gives "none". The first call is made only to pay what the first hand-off owes.
    TileLedger unlisted(ledgerGrid, false);
    unlisted.noteChanges(TileChanges::of(tiles({1})), seq(1), ledgerAt(0));
    unlisted.invalidation(seq(1));
    EXPECT_EQ(unlisted.invalidation(seq(1)), TileInvalidation::all());
}

TEST(TileLedgerTest, DensityRankingAndSharpness) {
    TileLedger ledger(ledgerGrid, true);
    // Two values are given for three tiles, so tile 7 keeps a density of 0 and ties with tile 1.
    // Ties go by index, which gives 4, 3, 1, 7. An index beyond the 64 tiles reads as 0.
    ledger.noteDensity(tiles({3, 4, 7}), {5, 9});
    EXPECT_EQ(ledger.rankedByDensity(tiles({1, 3, 4, 7})), (Indices{4, 3, 1, 7}));
    EXPECT_EQ(ledger.density(99), 0);
    EXPECT_FALSE(ledger.isSharp(TileTier::fast));
    const auto all = ledger.requested(ledgerGrid.allTiles(), seq(0), TileTier::better, TileUpdateKind::settle);
    ledger.handedOff(all, std::nullopt);
    EXPECT_TRUE(ledger.isSharp(TileTier::better));
    // Leaving a tile to the video must not lower the sharpness already reached, even though this
    // ticket is of the fast tier.
    ledger.heldByVideo(ledger.requested(tiles({0}), seq(0), TileTier::fast, TileUpdateKind::settle));
    EXPECT_TRUE(ledger.isSharp(TileTier::better));
}

} // namespace
} // namespace ov::tile_ledger_test
