/*
 * Checks when costly measuring windows make a display give up tile modes, and when several
 * computers cause the layer to be limited to one. One test judges single windows without state.
 * The others feed windows in sequence to a guard or a grant, where the order matters because a
 * decision needs two costly windows in a row and a calm one breaks the run.
 */
#include "core/blockvideo/DisplayTileGuard.h"

#include <gtest/gtest.h>

namespace ov::display_tile_guard_test {
namespace {

// The defaults describe a window with tiles, 300 video frames and memory well under the limit, so
// a test sets just the figure it is about. An empty composeMs leaves the compose figure unset,
// which is not the same as zero.
TileGuardWindow guardWindow(std::optional<double> composeMs, double cpu, bool tiles = true, std::int64_t frames = 300,
                            std::int64_t memory = 100'000'000) {
    TileGuardWindow w;
    if (composeMs) {
        w.composePercentile95 = TimeSpan::milliseconds(*composeMs);
    }
    // One frame at 60 Hz in nanoseconds, so 20 ms of compose is over it and 5 ms is under.
    w.frameInterval = TimeSpan(16'666'667);
    w.resources.cpuPercentOfOneCore = cpu;
    w.resources.residentMemory = ByteCount(memory);
    w.tilesFlowed = tiles;
    w.videoFrames = frames;
    return w;
}

TEST(DisplayTileGuardTest, namesTheCauseOfACostlyWindowAtItsLimits) {
    const VideoAlone alone{25, 300};
    struct Row {
        const char* what;
        TileGuardWindow window;
        bool runsFull;
        std::optional<VideoAlone> alone;
        std::optional<TileGuardCause> cause;
    };
    auto exactlyInterval = guardWindow(std::nullopt, 10);
    exactlyInterval.composePercentile95 = exactlyInterval.frameInterval;
    auto justOver = exactlyInterval;
    justOver.composePercentile95 = justOver.frameInterval + TimeSpan(1);
    // The limits themselves still pass, and one unit more does not. CPU is compared with video
    // alone: 46 against 25 is 21 points more and counts, 46 against 35 is 11 and does not, and a
    // baseline of 300 frames says nothing about a window of 200.
    const std::vector<Row> rows{
        {"compose at exactly the frame interval", exactlyInterval, false, std::nullopt, std::nullopt},
        {"compose 1 ns over it", justOver, false, std::nullopt, TileGuardCause::compose},
        {"90 ms while a stream runs full", guardWindow(90, 10), true, std::nullopt, std::nullopt},
        {"no compose figure", guardWindow(std::nullopt, 10), false, std::nullopt, std::nullopt},
        {"60 % without tiles", guardWindow(std::nullopt, 60, false), false, std::nullopt, std::nullopt},
        {"46 % over comparable video at 25 %", guardWindow(std::nullopt, 46), false, alone, TileGuardCause::cpu},
        {"46 % over video of other frame counts", guardWindow(std::nullopt, 46, true, 200), false, alone, std::nullopt},
        {"46 % over video at 35 %", guardWindow(std::nullopt, 46), false, VideoAlone{35, 300}, std::nullopt},
        {"memory at exactly the limit", guardWindow(std::nullopt, 10, true, 300, 300'000'000), false, std::nullopt,
         std::nullopt},
        {"memory 1 byte over", guardWindow(std::nullopt, 10, true, 300, 300'000'001), false, std::nullopt,
         TileGuardCause::memory},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(DisplayTileGuard::cause(row.window, row.runsFull, row.alone), row.cause);
    }
}

TEST(DisplayTileGuardTest, withdrawsAfterTwoCostlyWindowsInARowWithDoublingCooldowns) {
    DisplayTileGuard guard(true, true);
    const auto costly = guardWindow(20, 10);
    const auto calm = guardWindow(5, 10);
    EXPECT_FALSE(guard.judge(costly, false));
    EXPECT_FALSE(guard.judge(calm, false));
    EXPECT_FALSE(guard.judge(costly, false));
    const auto memory = guardWindow(5, 10, true, 300, 400'000'000);
    // The calm window cleared the first costly one, so this is the second in a row. The two may
    // differ in cause, and the verdict names the later one, memory.
    const auto first = guard.judge(memory, false);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, (TileGuardVerdict{TileWithdrawal::layer, TileGuardCause::memory, TimeSpan::seconds(30)}));
    EXPECT_FALSE(guard.offersLayer);
    guard.judge(costly, false);
    const auto second = guard.judge(costly, false);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->withdrawn, TileWithdrawal::full);
    EXPECT_FALSE(guard.judge(costly, false)) << "nothing left to withdraw";

    // Bringing the layer back for one computer does not make the guard offer it in general.
    guard.restore(TileWithdrawal::layerToOne);
    EXPECT_FALSE(guard.offersLayer);
    std::vector<TimeSpan> cooldowns;
    // The layer was already withdrawn once at 30 s, so the first turn is its second withdrawal.
    // Doubling gives 120 s for the third and would give 1920 s for the seventh, but the cooldown
    // stops at 960 s.
    for (int i = 0; i < 6; ++i) {
        guard.restore(TileWithdrawal::layer);
        guard.judge(costly, false);
        cooldowns.push_back(guard.judge(costly, false)->cooldown);
    }
    EXPECT_EQ(cooldowns[1], TimeSpan::seconds(120)); // the third withdrawal of the layer
    EXPECT_EQ(cooldowns[5], TimeSpan::seconds(960)); // the seventh
}

TEST(TileLayerGrantTest, limitsTheLayerToTheFirstComputerAfterTwoCostlyWindowsWithSeveral) {
    const InstallationID first = InstallationID::random();
    const InstallationID second = InstallationID::random();
    TileLayerGrant grant;
    grant.streamChanged(first, true);
    EXPECT_FALSE(grant.judges());
    // With a single computer the window is not counted, which is why the run stands at 1 and not 2
    // further down. The same 5 ms is calm for DisplayTileGuard but costly here, so the grant works
    // with a tighter compose limit.
    EXPECT_FALSE(grant.judge(guardWindow(5, 10)));
    grant.streamChanged(second, true);
    EXPECT_TRUE(grant.judges());
    EXPECT_FALSE(grant.judge(guardWindow(5, 10)));
    grant.streamChanged(second, true); // reported again: same count, the run goes on
    EXPECT_EQ(grant.overInARow, 1);
    EXPECT_EQ(grant.judge(guardWindow(5, 10)), TileGuardCause::compose);
    EXPECT_TRUE(grant.isLimited);
    EXPECT_EQ(grant.holder(), first);
    EXPECT_TRUE(grant.grantsLayer(first));
    EXPECT_FALSE(grant.grantsLayer(second));
    // When the holder leaves, the layer passes to the remaining computer, and the limit stays
    // although just one stream is left.
    grant.streamChanged(first, false);
    EXPECT_EQ(grant.holder(), second);
    EXPECT_TRUE(grant.isLimited);
}

} // namespace
} // namespace ov::display_tile_guard_test
