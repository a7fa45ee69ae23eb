/*
 * Checks how tile statistics become the ordered name and value fields of a log line. Two tests
 * cover the ends: no statistics give no fields at all, and a filled struct gives every field in a
 * fixed order. A parameterized suite then varies the footprint and the time span to pin down
 * rounding and an empty window.
 */
#include "application/services/TileStatisticsFields.h"
#include "pipeline/tiles/DisplayTileState.h"

#include <gtest/gtest.h>

namespace ov::tile_statistics_fields_test {
namespace {

std::string tileLine(const std::optional<DisplayTileStatistics>& tiles, TimeSpan over) {
    return StatisticsField::line(TileStatisticsFields::fields(tiles, over));
}

TEST(TileStatisticsFieldsTest, NoTilesNoFields) {
    EXPECT_TRUE(TileStatisticsFields::fields(std::optional<DisplayTileStatistics>(), TimeSpan::seconds(std::int64_t{5})).empty());
}

TEST(TileStatisticsFieldsTest, EveryFieldInOrder) {
    DisplayTileStatistics tiles;
    tiles.tileUpdates = 1234567;
    // 6,250,000 bytes are 50,000,000 bits; over the 5 seconds passed below that is tile_mbps=10.0.
    tiles.tileBytes = ByteCount(6'250'000);
    tiles.refusedUpdates = 2;
    tiles.receipts = 3;
    tiles.holds = 4;
    tiles.timerEnds = 5;
    tiles.failures = 6;
    // 2500 microseconds print as 2.5 ms. The compose latency is left unset, and an unset summary
    // prints "-" for both percentiles.
    tiles.typedToEnqueue = LatencySummary{TimeSpan::microseconds(std::int64_t{2500}), TimeSpan::milliseconds(std::int64_t{9})};
    tiles.footprint = ByteCount(1'250'000);
    EXPECT_EQ(tileLine(tiles, TimeSpan::seconds(std::int64_t{5})),
              "tile_updates=1234567 tile_refused=2 tile_receipts=3 tile_mbps=10.0 compose_p50_ms=- compose_p95_ms=- "
              "overlay_holds=4 overlay_timer_ends=5 typed_e2e_p50_ms=2.5 typed_e2e_p95_ms=9.0 overlay_mb=1.3 "
              "tile_failures=6");
}

struct FootprintCase {
    std::int64_t footprint;
    std::int64_t spanSeconds;
    const char* overlayMegabytes;
    const char* tileMegabits;
};

class TileStatisticsFieldsNumbers : public ::testing::TestWithParam<FootprintCase> {};

TEST_P(TileStatisticsFieldsNumbers, RoundingAndEmptyWindows) {
    DisplayTileStatistics tiles;
    tiles.tileBytes = ByteCount(1'000'000);
    tiles.footprint = ByteCount(GetParam().footprint);
    const auto fields = TileStatisticsFields::fields(std::optional(tiles), TimeSpan::seconds(GetParam().spanSeconds));
    // Positions 3 and 10 count from zero in the order that EveryFieldInOrder fixes, so a field
    // inserted before them shifts both.
    EXPECT_EQ(fields.at(3), (StatisticsField{"tile_mbps", GetParam().tileMegabits}));
    EXPECT_EQ(fields.at(10), (StatisticsField{"overlay_mb", GetParam().overlayMegabytes}));
}

// 1,000,000 bytes over 8 seconds are 1.0 megabit a second. A span of zero must give 0.0, not a
// division by zero.
INSTANTIATE_TEST_SUITE_P(Cases, TileStatisticsFieldsNumbers,
                         ::testing::Values(FootprintCase{1'250'000, 8, "1.3", "1.0"},
                                           FootprintCase{1'234'567, 8, "1.2", "1.0"},
                                           FootprintCase{0, 0, "0.0", "0.0"}));

} // namespace
} // namespace ov::tile_statistics_fields_test
