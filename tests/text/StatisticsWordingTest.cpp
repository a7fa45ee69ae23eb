/*
 * Checks how a readout of the running picture becomes labelled rows, each with a value and a tone.
 * The tests start from one healthy readout, change a few fields, and compare whole rows, so that
 * label, formatted value and tone are tested together. Optional measurements decide how many rows
 * there are and in which order.
 */
#include "text/StatisticsWording.h"
#include "text/TextCatalog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ov::statistics_wording_test {
namespace {

using StatRow = StatisticsWording::Row;

// Has no tile layer and no input latency, which keeps the result at five rows. The latency is in
// nanoseconds: 12,600,000 rounds to "13 ms".
OverlayReadout statisticsReadout() {
    OverlayReadout readout;
    readout.frameRate = 60;
    readout.expectedFrameRate = FrameRate(60);
    readout.latency = TimeSpan(12'600'000);
    readout.bitRate = BitRate(250'000'000);
    readout.codec = CodecKind::hevc;
    return readout;
}

TEST(StatisticsWordingTest, KeyTableHasTenKeysWithEnglishTexts) {
    EXPECT_EQ(StatisticsWording::keys().size(), 10u);
    EXPECT_EQ(StatisticsWording::keys().back(), "statistics.withBC7");
    for (const auto key : StatisticsWording::keys()) {
        EXPECT_NE(TextCatalog::own().string(key), key);
    }
}

TEST(StatisticsWordingTest, PlainReadoutGivesFiveRows) {
    const std::vector<StatRow> expected{
        {"fps", "60", StatisticsTone::normal},
        {"Latency", "13 ms", StatisticsTone::normal},
        {"Bit rate", "250 Mbit/s", StatisticsTone::normal},
        {"Encoder", "HEVC", StatisticsTone::normal},
        {"Encryption", "On", StatisticsTone::normal},
    };
    // The second argument is what the encryption row reports, "On" for true and "Off" for false.
    // The third sets the number format.
    EXPECT_EQ(StatisticsWording::rows(statisticsReadout(), true, "en"), expected);
}

TEST(StatisticsWordingTest, FullReadoutGivesEightRowsWithInputLatencyThird) {
    auto readout = statisticsReadout();
    // 20 frames where 60 are expected is far enough below to make the first row critical.
    readout.frameRate = 20;
    // A missing latency keeps its row and shows a dash, so the rows after it do not move up. A
    // missing input latency, as in the plain readout, leaves its row out.
    readout.latency.reset();
    readout.hasTileLayer = true;
    readout.tileUpdatesPerSecond = 1500;
    // One nanosecond above 30 ms is enough for caution although the value still reads "30 ms": the
    // tone comes from the exact span and not from the rounded text. Exactly 30,000,000, checked at
    // the end, is still normal.
    readout.inputLatency = LatencySummary{TimeSpan(30'000'001), TimeSpan(40'000'000)};
    const auto rows = StatisticsWording::rows(readout, false, "de");
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[0].tone, StatisticsTone::critical);
    EXPECT_EQ(rows[1], (StatRow{"Latency", "—", StatisticsTone::normal}));
    EXPECT_EQ(rows[2], (StatRow{"Input latency", "30 ms", StatisticsTone::caution}));
    EXPECT_EQ(rows[4], (StatRow{"Encoder", "HEVC + BC7", StatisticsTone::normal}));
    // The German format groups thousands with a point, so 1500 becomes "1.500".
    EXPECT_EQ(rows[5], (StatRow{"Tile updates", "1.500/s", StatisticsTone::normal}));
    EXPECT_EQ(rows[6], (StatRow{"Tile bit rate", "—", StatisticsTone::normal}));
    EXPECT_EQ(rows[7], (StatRow{"Encryption", "Off", StatisticsTone::normal}));

    readout.inputLatency = LatencySummary{TimeSpan(30'000'000), TimeSpan(40'000'000)};
    EXPECT_EQ(StatisticsWording::rows(readout, false, "en")[2].tone, StatisticsTone::normal);
}

TEST(StatisticsWordingTest, IdleReadoutIsNormalWhateverItsFrameRate) {
    auto readout = statisticsReadout();
    readout.isIdle = true;
    // One frame out of 60 would be a poor rate for a moving picture. While idle, the number gives
    // way to "Idle" and the tone stays normal.
    readout.frameRate = 1;
    EXPECT_EQ(StatisticsWording::rows(readout, true, "en").front(), (StatRow{"fps", "Idle", StatisticsTone::normal}));
    EXPECT_EQ(StatisticsWording::hudEncoding(AnalyticsEncoding::h264BC7), "H.264 + BC7");
    EXPECT_EQ(StatisticsWording::hudEncoding(AnalyticsEncoding::raw), "Lossless");
}

} // namespace
} // namespace ov::statistics_wording_test
