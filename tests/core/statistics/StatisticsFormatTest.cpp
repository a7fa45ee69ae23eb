/*
 * Checks the path from raw measurements to the text and tones shown for them. Stage stamps become
 * timings, timings are filtered by accepted range, and samples are reduced to a median and a 95th
 * percentile. Formatting turns such values into named fields, which are joined into one line and
 * can be parsed back. A value that is absent travels as an empty optional and appears as "-" in
 * the text.
 */
#include "core/statistics/FrameTimings.h"
#include "core/statistics/StatisticsFormat.h"

#include <gtest/gtest.h>

#include <limits>

namespace ov::statistics_format_test {
namespace {

TimeSpan ms(double value) { return TimeSpan::milliseconds(value); }

TEST(StatisticsFormatTest, OneDecimalTable) {
    struct Case {
        double value;
        const char* text;
    };
    // Halves round away from zero: 12.35 gives 12.4 although its binary value lies slightly below,
    // because ten times it rounds to 123.5. A result of zero loses its minus sign, so -0.04 gives
    // 0.0. Huge values stop at the largest 64-bit count of tenths, and values that are not finite
    // give "-".
    const Case cases[] = {
        {12.34, "12.3"}, {12.35, "12.4"}, {0, "0.0"},   {-0.04, "0.0"}, {-0.05, "-0.1"}, {-12.34, "-12.3"},
        {-1.25, "-1.3"}, {0.95, "1.0"},   {-0.95, "-1.0"}, {100, "100.0"}, {1e300, "922337203685477580.7"},
        {std::numeric_limits<double>::quiet_NaN(), "-"}, {std::numeric_limits<double>::infinity(), "-"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StatisticsFormat::oneDecimal(c.value), c.text) << c.value;
    }
    EXPECT_EQ(StatisticsFormat::megabits(BitRate(12'345'678)), "12.3");
    EXPECT_EQ(StatisticsFormat::milliseconds(std::nullopt), "-");
    EXPECT_EQ(StatisticsFormat::flag(true), "yes");
}

TEST(StatisticsFormatTest, FieldGroups) {
    EXPECT_EQ(StatisticsFormat::latencyFields("e2e", LatencySummary{ms(12.34), ms(40)}),
              (std::vector<StatisticsField>{{"e2e_p50_ms", "12.3"}, {"e2e_p95_ms", "40.0"}}));
    // A missing summary still yields both fields, so the set of keys does not depend on whether
    // anything was measured.
    EXPECT_EQ(StatisticsFormat::latencyFields("wire", std::nullopt),
              (std::vector<StatisticsField>{{"wire_p50_ms", "-"}, {"wire_p95_ms", "-"}}));
    // Memory is rounded to a whole number, not cut off: at 1048576 bytes per megabyte, 1572864 is
    // 1.5 and gives 2, while 1468006 is about 1.4 and gives 1.
    for (const auto& [bytes, megabytes] : {std::pair{1572864, "2"}, std::pair{1468006, "1"}}) {
        const ProcessResources resources{12.25, ByteCount(bytes), LongIntervalSummary{ms(120), std::nullopt, 3}};
        EXPECT_EQ(StatisticsFormat::resourceFields(resources),
                  (std::vector<StatisticsField>{{"cpu_pct", "12.3"}, {"mem_mb", megabytes}, {"main_hang_max_ms", "120.0"},
                                                {"main_hangs_50", "3"}}));
    }
}

TEST(StatisticsFieldTest, LinesAndParsingBack) {
    EXPECT_EQ(StatisticsField::line({}), "");
    EXPECT_EQ(StatisticsField::line({{"a", "1"}, {"b", ""}}), "a=1 b=");
    // Runs of spaces count as one separator, and a word splits at its first equals sign, so c
    // keeps "x=y". Words with an empty key (=z) or no equals sign (w) are dropped, while an empty
    // value is kept.
    EXPECT_EQ(StatisticsField::fields("  a=1   b= c=x=y  =z w "),
              (std::vector<StatisticsField>{{"a", "1"}, {"b", ""}, {"c", "x=y"}}));
    EXPECT_TRUE(StatisticsField::fields("").empty());
    EXPECT_EQ(StatisticsField::fields("a=1\tb=2"), (std::vector<StatisticsField>{{"a", "1\tb=2"}})) << "tabs are not separators";
}

TEST(StatisticsToneTest, FrameRateAndInputLatency) {
    struct Case {
        double measured, target;
        StatisticsTone tone;
    };
    // Both limits belong to the milder tone: at a target of 60, 50 is still normal and 28 is still
    // caution. A target of zero or less, or a rate that is not a number, stays normal.
    const Case cases[] = {{50, 60, StatisticsTone::normal},   {49.9, 60, StatisticsTone::caution},
                          {28, 60, StatisticsTone::caution},  {27.9, 60, StatisticsTone::critical},
                          {10, 0, StatisticsTone::normal},    {10, -60, StatisticsTone::normal},
                          {std::numeric_limits<double>::quiet_NaN(), 60, StatisticsTone::normal}};
    for (const auto& c : cases) {
        EXPECT_EQ(StatisticsTones::frameRate(c.measured, c.target), c.tone) << c.measured << "/" << c.target;
    }
    EXPECT_EQ(StatisticsTones::inputLatency(ms(30)), StatisticsTone::normal);
    EXPECT_EQ(StatisticsTones::inputLatency(ms(30.001)), StatisticsTone::caution);
}

TEST(FrameTimingsTest, MeasuresAcrossAndWithinMachines) {
    FrameStageStamps stamps;
    const auto at = [](double milliseconds) { return MonotonicInstant(1'000'000'000) + TimeSpan::milliseconds(milliseconds); };
    stamps[FrameStage::admitted] = at(2);
    stamps[FrameStage::packed] = at(7);
    stamps[FrameStage::sendStarted] = at(8);
    stamps[FrameStage::firstByte] = at(10);
    stamps[FrameStage::lastByte] = at(12);
    stamps[FrameStage::enqueued] = at(20);
    // No capture stamp: nothing that starts at capture, but encode is unaffected.
    const auto withoutOffset = FrameTimings::from(stamps, std::nullopt);
    EXPECT_FALSE(withoutOffset[LatencyMeasure::captureToEnqueue]);
    EXPECT_FALSE(withoutOffset[LatencyMeasure::admission]);
    // Both stamps come from the computer: packed at 7 ms minus admitted at 2 ms. Assembly likewise
    // uses two display stamps, 12 - 10, so neither needs an offset.
    EXPECT_EQ(withoutOffset[LatencyMeasure::encode], ms(5));
    EXPECT_EQ(withoutOffset[LatencyMeasure::assembly], ms(2));
    EXPECT_FALSE(withoutOffset[LatencyMeasure::wire]) << "crossing machines needs an offset estimate";

    const auto zeroOffset = FrameTimings::from(stamps, ClockOffsetEstimate{TimeSpan::zero, ms(1)});
    // Wire time runs from sendStarted to lastByte, 12 - 8 = 4 ms. The offset is added to that
    // difference, so -3 ms leaves 1 ms below.
    EXPECT_EQ(zeroOffset[LatencyMeasure::wire], ms(4));
    const auto offset = FrameTimings::from(stamps, ClockOffsetEstimate{ms(-3), ms(1)});
    EXPECT_EQ(offset[LatencyMeasure::wire], ms(1));
    EXPECT_EQ(stampingRole(FrameStage::sendFinished), Role::computer);
    EXPECT_EQ(stampingRole(FrameStage::firstByte), Role::display);
}

TEST(FrameTimingsTest, AcceptedRanges) {
    struct Case {
        LatencyMeasure measure;
        TimeSpan span;
        bool accepted;
    };
    // Measures that cross machines may be as low as -50 ms, since an imperfect clock offset can
    // turn a short span negative. Those within one machine share a clock and reject even -1 ns.
    // Both ends of the range are accepted, and 1 ns beyond is not.
    const Case cases[] = {
        {LatencyMeasure::captureToEnqueue, ms(-50), true},
        {LatencyMeasure::captureToEnqueue, ms(-50) - TimeSpan(1), false},
        {LatencyMeasure::captureToEnqueue, TimeSpan::seconds(std::int64_t{5}), true},
        {LatencyMeasure::captureToEnqueue, TimeSpan::seconds(std::int64_t{5}) + TimeSpan(1), false},
        {LatencyMeasure::assembly, TimeSpan(-1), false},
        {LatencyMeasure::assembly, TimeSpan::zero, true},
        {LatencyMeasure::wire, ms(-50), true},
        {LatencyMeasure::encode, ms(-1), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LatencyMeasures::accepts(c.measure, c.span), c.accepted) << toToken(c.measure) << " " << c.span.nanoseconds();
        FrameTimings timings;
        timings[c.measure] = c.span;
        // The stored span remains in the timings; acceptedSample() applies the same range when it
        // is read.
        EXPECT_EQ(timings.acceptedSample(c.measure).has_value(), c.accepted);
    }
}

TEST(LatencySummaryTest, QuantileIndices) {
    // Indices are rounded down from count / 2 and count * 0.95: 10 samples give 5 and 9, 100 give
    // 50 and 95.
    for (const auto& [count, medianIndex, p95Index] : {std::tuple{1, 0, 0}, {10, 5, 9}, {20, 10, 19}, {100, 50, 95}}) {
        std::vector<TimeSpan> samples;
        // Samples go in largest first and each value equals its rank, so a summary that skipped
        // ordering them would return the wrong values.
        for (int index = count - 1; index >= 0; --index) {
            samples.push_back(TimeSpan(index));
        }
        const auto summary = LatencySummary::of(samples);
        ASSERT_TRUE(summary);
        EXPECT_EQ(summary->median, TimeSpan(medianIndex)) << count;
        EXPECT_EQ(summary->percentile95, TimeSpan(p95Index)) << count;
    }
    EXPECT_FALSE(LatencySummary::of({}));
}

} // namespace
} // namespace ov::statistics_format_test
