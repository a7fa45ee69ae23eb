/*
 * Checks which action the planner picks next, given the facts about the sending slots and the
 * current time. Each call to next goes through gates first, then video, typed or full updates, and
 * finally the quiet-time work of settling and refreshing. The planner keeps state between calls,
 * including the ledger, the hold on video and the settle step, so even a call that returns idle
 * can change what a later one does. The tests play the surrounding program: they report changes,
 * hand-offs, measurements and stills in the order the planner expects.
 */
#include "computer/core/stream/tiles/TilePlanner.h"

#include <gtest/gtest.h>

namespace ov::tile_planner_test {
namespace {

using Kind = TilePlannerAction::Kind;
MonotonicInstant plannerAt(double milliseconds) { return MonotonicInstant(0) + TimeSpan::milliseconds(10'000 + milliseconds); }
TimeSpan ms(double value) { return TimeSpan::milliseconds(value); }
FrameSequenceNumber plannerSeq(std::uint64_t value) { return FrameSequenceNumber(value); }
const TileGrid plannerGrid = *TileGrid::make({512, 512}); // 64 plannerTiles
TileBitmap plannerTiles(std::vector<std::int64_t> indices) { return TileBitmap(plannerGrid.tileCount(), indices); }

// The default link of 10 Gbit/s is fast enough for the whole grid of 64 tiles, so a test that
// needs the budget to refuse passes a slower one.
TilePlanner planner(TileLayerMode mode, bool usesStill = false, BitRate link = BitRate::gigabitsPerSecond(10),
                    bool typesUpdates = false) {
    const TileLayerProfile profile(plannerGrid, mode, FrameRate(60), TileTier::better, usesStill, TilePresentation::overlay,
                                   typesUpdates, false);
    return TilePlanner(profile, TileBudget(plannerGrid, link, FrameRate(60), BitRate::gigabitsPerSecond(10), std::nullopt),
                       true);
}

// Opens all the gates that the tests close one at a time. Leaving out the waiting frame means that
// no captured video frame is asking to be sent.
TileSlotFacts ready(std::optional<std::uint64_t> waiting = std::nullopt, std::uint64_t newest = 1) {
    TileSlotFacts slots;
    slots.admits = true;
    slots.standAloneHanded = true;
    slots.hasFreeSlot = true;
    slots.receiptCreditAvailable = true;
    slots.newestCapture = plannerSeq(newest);
    if (waiting) {
        slots.waitingVideo = plannerSeq(*waiting);
    }
    return slots;
}

TEST(TilePlannerTest, GatesBeforeAnyWork) {
    auto p = planner(TileLayerMode::layer);
    TileSlotFacts slots = ready();
    slots.admits = false;
    // Owed video is set from the start, so the two idle results show that admission and a free
    // slot are checked before it.
    slots.owesVideo = true;
    EXPECT_EQ(p.next(slots, plannerAt(0)), TilePlannerAction::idle(std::nullopt));
    slots.admits = true;
    slots.hasFreeSlot = false;
    EXPECT_EQ(p.next(slots, plannerAt(0)), TilePlannerAction::idle(std::nullopt));
    slots.hasFreeSlot = true;
    EXPECT_EQ(p.next(slots, plannerAt(0)).kind, Kind::video);
    EXPECT_EQ(p.next(ready(5), plannerAt(0)).kind, Kind::video) << "outside full mode a waiting frame goes as video";
}

TEST(TilePlannerTest, TypedUpdatesOfFreshTiles) {
    auto p = planner(TileLayerMode::layer, false, BitRate::gigabitsPerSecond(10), true);
    p.noteChanges(TileChanges::of(plannerTiles({3})), plannerSeq(1), plannerAt(0));
    const auto action = p.next(ready(), plannerAt(1));
    ASSERT_EQ(action.kind, Kind::update);
    EXPECT_EQ(action.work->ticket.kind, TileUpdateKind::typed);
    EXPECT_EQ(action.work->ticket.tiles.indices(), (std::vector<std::int64_t>{3}));
    EXPECT_EQ(action.work->bands, 1);
    EXPECT_FALSE(action.work->requestsReceipt);

    // Candidates that the budget cannot take still leave the fresh set, and the call goes on to gap work.
    auto slow = planner(TileLayerMode::layer, false, BitRate(1000), true);
    // At 1000 bit/s the typed cap for 2 ms is a quarter of a byte, so no tile fits. The fresh set
    // is still emptied, or later calls would keep trying the same change.
    slow.noteChanges(TileChanges::of(plannerTiles({3})), plannerSeq(1), plannerAt(0));
    EXPECT_EQ(slow.next(ready(), plannerAt(1)).kind, Kind::idle);
    EXPECT_TRUE(slow.ledger().fresh().isEmpty());
}

TEST(TilePlannerTest, FullModeWaitingFrames) {
    auto p = planner(TileLayerMode::full);
    // Frame 2 waits, but the ledger has no report for it. Without knowing what changed, the
    // planner can neither skip the frame nor choose its tiles, so it waits.
    EXPECT_EQ(p.next(ready(2, 2), plannerAt(0)), TilePlannerAction::idle(std::nullopt)) << "its change report is not noted";
    p.noteChanges(TileChanges::of(plannerTiles({1, 2})), plannerSeq(2), plannerAt(0));
    auto full = p.next(ready(2, 2), plannerAt(1));
    ASSERT_EQ(full.kind, Kind::update);
    EXPECT_EQ(full.work->ticket.kind, TileUpdateKind::full);
    EXPECT_EQ(full.work->ticket.tiles.count(), 64) << "every tile starts stale";
    EXPECT_TRUE(full.work->skipsVideo());
    EXPECT_EQ(full.work->bands, 1);
    // The hand-off is what clears the stale tiles. It also records that a frame went out as tiles
    // instead of video, which the base refresh later makes up for.
    p.updateHandedOff(full.work->ticket, std::nullopt);
    EXPECT_TRUE(p.skippedSinceVideo());
    p.noteChanges(TileChanges::of(plannerGrid.emptyBitmap()), plannerSeq(3), plannerAt(20));
    EXPECT_EQ(p.next(ready(3, 3), plannerAt(21)).kind, Kind::skipVideo) << "nothing stale";

    // Nothing happens before the picture has been still for 150 ms; then a base refresh.
    const auto early = p.next(ready(std::nullopt, 3), plannerAt(100));
    EXPECT_EQ(early.kind, Kind::idle);
    // The last real change was at 0 ms, so 50 of the 150 ms remain. The empty report at 20 ms does
    // not restart the wait, or 70 would remain.
    EXPECT_EQ(early.recheckAfter, ms(50));
    EXPECT_EQ(p.next(ready(std::nullopt, 3), plannerAt(150)).kind, Kind::baseRefresh);
    // Choosing the base refresh clears the mark at once, before any video hand-off is reported.
    EXPECT_FALSE(p.skippedSinceVideo());
}

TEST(TilePlannerTest, HoldingToVideoAndCatchingUp) {
    // A link too slow for the whole picture in one frame interval.
    auto p = planner(TileLayerMode::full, false, BitRate::megabitsPerSecond(100));
    // One frame interval at 100 Mbit/s carries about 208,333 bytes, while 64 tiles of 4096 bytes
    // need 262,144. The waiting frame therefore goes as video and the hold begins.
    p.noteChanges(TileChanges::of(plannerGrid.allTiles()), plannerSeq(1), plannerAt(0));
    EXPECT_EQ(p.next(ready(1, 1), plannerAt(1)).kind, Kind::video);
    EXPECT_TRUE(p.isHoldingVideo());
    EXPECT_FALSE(p.awaitsTiles(ready()));

    TileSlotFacts busy = ready(std::nullopt, 1);
    busy.videoEncodesInFlight = 2;
    // The dwell of 50 ms counts from the change at 0 ms and not from the call at 1 ms, which
    // leaves 40.
    EXPECT_EQ(p.next(busy, plannerAt(10)), TilePlannerAction::idle(ms(40))) << "the rest of the dwell";
    EXPECT_EQ(p.next(ready(std::nullopt, 1), plannerAt(49)).kind, Kind::idle);
    EXPECT_TRUE(p.isHoldingVideo());

    // At exactly 50 ms the hold ends; the stale tiles still do not fit, so there is no catch-up yet.
    EXPECT_EQ(p.next(ready(std::nullopt, 1), plannerAt(50)).kind, Kind::idle);
    EXPECT_FALSE(p.isHoldingVideo());
    p.videoHandedOff(plannerSeq(1));

    auto fits = planner(TileLayerMode::full);
    fits.noteChanges(TileChanges::of(plannerTiles({1})), plannerSeq(1), plannerAt(0));
    const auto update = fits.next(ready(1, 1), plannerAt(1));
    ASSERT_EQ(update.kind, Kind::update);
    // At 10 Gbit/s the use2 budget is about 12,500,000 bytes, and an overrun starts above twice
    // that. 30,000,000 bytes is over the line, so the hold begins on a measurement alone.
    fits.measured(update.work->ticket, 30'000'000, ms(1), ms(1), plannerAt(2));
    EXPECT_TRUE(fits.isHoldingVideo()) << "an overrunning full update starts holding";
    fits.updateHandedOff(update.work->ticket, std::nullopt);
    fits.noteChanges(TileChanges::of(plannerTiles({5})), plannerSeq(2), plannerAt(2));
    // The hand-off covered the other tiles, so only tile 5 is stale and easily fits. The catch-up
    // comes 1 ms after the change, without sitting out the 50 ms.
    const auto catchUp = fits.next(ready(std::nullopt, 2), plannerAt(3));
    ASSERT_EQ(catchUp.kind, Kind::update);
    EXPECT_EQ(catchUp.work->ticket.kind, TileUpdateKind::catchUp);
    EXPECT_EQ(catchUp.work->ticket.tiles.indices(), (std::vector<std::int64_t>{5}));
}

TEST(TilePlannerTest, SettlingWaitsForAStableSet) {
    auto p = planner(TileLayerMode::layer, true);
    p.noteChanges(TileChanges::of(plannerTiles({1})), plannerSeq(1), plannerAt(0));
    p.videoHandedOff(plannerSeq(1));
    TileSlotFacts slots = ready(std::nullopt, 1);
    // Every tile but the changed one is eligible, and the set has just appeared.
    EXPECT_EQ(p.next(slots, plannerAt(1)), TilePlannerAction::idle(ms(150)));
    // The set of 63 tiles was first seen at 1 ms and is due at 151, hence 51 more. At 150 ms tile
    // 1 has been still long enough and joins, which restarts the wait and moves the due time to
    // 300.
    EXPECT_EQ(p.next(slots, plannerAt(100)), TilePlannerAction::idle(ms(51))) << "the set did not grow";
    EXPECT_EQ(p.next(slots, plannerAt(150)), TilePlannerAction::idle(ms(150))) << "the changed tile joined: the set grew";
    const auto still = p.next(slots, plannerAt(300));
    ASSERT_EQ(still.kind, Kind::requestStill);
    EXPECT_EQ(still.ticket->tiles.count(), 64);
    // The planner stays with its request until the still is reported, and only then asks for it to
    // be encoded.
    p.stillArrived();
    const auto encode = p.next(slots, plannerAt(301));
    ASSERT_EQ(encode.kind, Kind::settleEncode);
    EXPECT_TRUE(encode.fromStill);

    // Only the content differs, yet that makes it another ticket. Comparing the whole planner
    // proves that neither a late success nor a late failure disturbs the settle step under way.
    TileUpdateTicket other = *encode.ticket;
    other.content = plannerSeq(9);
    const TilePlanner before = p;
    p.settleEncoded(other, plannerGrid.allTiles(), {}, {});
    p.settleFailed(other);
    EXPECT_EQ(p, before) << "outcomes of another ticket change nothing";

    std::vector<TileFidelity> fidelity(64, TileFidelity{10, 20});
    // Tile 0 gets the two values the other way round from the rest, so it alone leaves the ticket
    // and 63 of 64 remain.
    fidelity[0] = TileFidelity{20, 10};
    p.settleEncoded(*encode.ticket, plannerGrid.allTiles(), std::vector<std::uint16_t>(64, 1), fidelity);
    EXPECT_EQ(p.settle().kind, TileSettleState::Kind::chunks);
    EXPECT_EQ(p.settle().ticket->tiles.count(), 63) << "the tile the video shows better is held by video";
    const auto chunk = p.next(slots, plannerAt(302));
    ASSERT_EQ(chunk.kind, Kind::update);
    EXPECT_TRUE(chunk.work->requestsReceipt);
    // Each settle chunk asks for a receipt, and without credit for one the next chunk waits,
    // though a slot is free. Typed updates above ask for none.
    slots.receiptCreditAvailable = false;
    EXPECT_EQ(p.next(slots, plannerAt(303)).kind, Kind::idle);

    auto live = planner(TileLayerMode::layer, true);
    // This planner may use stills as well, but with the raw stream live it encodes directly and
    // skips the request.
    live.rawStreamIsLive = true;
    live.videoHandedOff(plannerSeq(0));
    live.noteChanges(TileChanges::of(plannerGrid.emptyBitmap()), plannerSeq(1), plannerAt(0));
    // The result is dropped, but the call is needed: it makes the planner see the eligible set at
    // 0 ms. Without it the call at 200 ms would be the first to see the set and would only start
    // the wait of 150 ms.
    live.next(slots, plannerAt(0));
    slots.receiptCreditAvailable = true;
    const auto direct = live.next(ready(std::nullopt, 1), plannerAt(200));
    ASSERT_EQ(direct.kind, Kind::settleEncode);
    EXPECT_FALSE(direct.fromStill);
}

} // namespace
} // namespace ov::tile_planner_test
