/*
 * Checks the sound statistics from single figures up to a whole session: number formatting, the
 * latency ring, the periodic display and microphone windows, and the digest that sums periods.
 * Events are recorded into a window, and closing it returns the figures for the period and starts
 * the next one at the closing instant. The windows' latency summaries behave like those of the
 * ring tested here, and their log lines use the formatting tested first.
 */
#include "core/sound/DisplaySoundStatistics.h"
#include "core/statistics/StatisticsFormat.h"

#include <gtest/gtest.h>

namespace ov::sound_statistics_test {
namespace {

constexpr TimeSpan ms(std::int64_t v) { return TimeSpan::milliseconds(v); }
MonotonicInstant at(double s) { return MonotonicInstant(0) + TimeSpan::seconds(s); }

// As a double, 12.35 lies slightly below its decimal value, so printf-style rounding would give
// 12.3. The expected 12.4 holds the formatter to halves as written. A result that rounds to zero
// carries no minus sign.
TEST(StatisticsFormatTest, OneDecimalRoundsHalvesAwayAndKeepsTheSign) {
    const std::pair<double, const char*> cases[] = {
        {12.34, "12.3"}, {12.35, "12.4"}, {0, "0.0"}, {-0.04, "0.0"}, {-0.05, "-0.1"}, {-12.34, "-12.3"},
        {std::numeric_limits<double>::infinity(), "-"}, {std::nan(""), "-"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(StatisticsFormat::oneDecimal(value), text) << value;
    }
    EXPECT_EQ(StatisticsField::line({{"a", "1"}, {"b", "x=y"}}), "a=1 b=x=y");
    // Each part splits at its first equals sign, so b keeps x=y. Parts without an equals sign or
    // without a key are dropped, but an empty value is kept.
    EXPECT_EQ(StatisticsField::fields("a=1  b=x=y noequals =v c="),
              (std::vector<StatisticsField>{{"a", "1"}, {"b", "x=y"}, {"c", ""}}));
}

TEST(LatencySamplesTest, RingKeepsTheNewestAndSummarises) {
    // A capacity of zero still keeps one sample.
    LatencySamples zero(0);
    zero.record(ms(5));
    zero.record(ms(6));
    EXPECT_EQ(zero.keptCount(), 1);

    LatencySamples ring(2);
    for (const auto v : {3, 1, 2}) {
        ring.record(ms(v));
    }
    // The recorded count includes the 3 ms sample that the ring has already overwritten.
    EXPECT_EQ(ring.recordedCount(), 3);
    EXPECT_EQ(ring.closeWindow(), (LatencySummary{ms(2), ms(2)})) << "kept 1 and 2 ms";
    EXPECT_EQ(ring.closeWindow(), std::nullopt) << "an empty ring gives no summary";
    ring.record(ms(7));
    EXPECT_EQ(ring.keptCount(), 1) << "reusable after closing";

    LatencySamples four(8);
    for (const auto v : {4, 1, 3, 2}) {
        four.record(ms(v));
    }
    // Sorted, the samples are 1, 2, 3, 4. The median takes index 4 × 0.5 = 2, which is 3 ms, and
    // the 95th percentile index 3, which is 4 ms.
    EXPECT_EQ(four.closeWindow(), (LatencySummary{ms(3), ms(4)}));
}

TEST(DisplaySoundWindowTest, CountsAndClosesAPeriod) {
    DisplaySoundWindow window(at(10), 16);
    // All four verdicts count as packets, but the stale one does not add to the late count.
    for (const auto& verdict : {SoundArrivalVerdict::play(false), SoundArrivalVerdict::late(),
                                SoundArrivalVerdict::afterGap(480), SoundArrivalVerdict::stale()}) {
        window.record(verdict);
    }
    window.record(SoundTimelineAdjustment::trim(10));
    window.record(SoundTimelineAdjustment::insert(10));
    window.recordUnderruns(2);
    // A negative count is ignored, so the total stays at 2.
    window.recordUnderruns(-5);
    window.record(SoundRateCorrection(12.5));
    for (const auto q : {30, 10, -5, 20}) {
        window.recordQueued(ms(q));
    }
    for (const auto latency : {ms(-60), ms(-40), ms(6'000), ms(80)}) {
        window.recordCaptureToOutput(latency);
    }
    const auto s = window.close(at(12), ms(100), ms(5));
    EXPECT_EQ(s.period, TimeSpan::seconds(2L));
    EXPECT_EQ((std::array<std::int64_t, 6>{s.packets, s.latePackets, s.gapPackets, s.underruns, s.trims, s.inserts}),
              (std::array<std::int64_t, 6>{4, 1, 1, 2, 1, 1}));
    // With -5 taken as zero the queue samples are 0, 10, 20 and 30 ms, and index 2 gives 20.
    EXPECT_EQ(s.queuedMedian, ms(20));
    EXPECT_EQ(s.queuedLeast, TimeSpan::zero) << "a negative queue counts as empty";
    EXPECT_EQ(s.captureToOutput, (LatencySummary{ms(80), ms(80)})) << "-60 ms and 6 s are not recorded, -40 ms is";
    // The offset is the sound's median latency minus the sum of the two spans passed to close: 80
    // - 105 = -25 ms.
    EXPECT_EQ(s.offsetToPicture, ms(80) - ms(105));
    EXPECT_EQ(s.decodeFailures, std::nullopt);

    // Counters and samples restart at the previous close, so this period lasts one second.
    const auto next = window.close(at(13), std::nullopt, std::nullopt);
    EXPECT_EQ(next.packets, 0);
    EXPECT_EQ(next.correction, SoundRateCorrection(12.5)) << "the correction stays in force";
    EXPECT_EQ(next.offsetToPicture, std::nullopt);
    const auto line = next.logLine();
    EXPECT_EQ(line,
              "role=display stream=sound period_s=1.0 packets=0 late=0 gap=0 underruns=0 trims=0 inserts=0 "
              "queued_p50_ms=- queued_min_ms=- varispeed_ppm=12.5 capture_to_output_p50_ms=- "
              "capture_to_output_p95_ms=- av_offset_ms=-");
    // The decode failure field is appended at the end only when a count is set, which is why the
    // line above lacks it.
    auto withFailures = next;
    withFailures.decodeFailures = 3;
    EXPECT_EQ(withFailures.logFields().back(), (StatisticsField{"decode_failures", "3"}));
}

TEST(DisplayMicrophoneWindowTest, CountsAndLogs) {
    DisplayMicrophoneWindow window(at(0));
    window.recordPacket(ms(12), 3);
    // The packet counts, but its negative latency is not recorded and its negative drop count is
    // ignored, leaving 12 ms as the only sample.
    window.recordPacket(ms(-1), -4);
    window.recordOverrun();
    const auto s = window.close(at(5), 2);
    EXPECT_EQ(s.logLine(),
              "role=display stream=microphone period_s=5.0 listeners=2 packets=2 dropped=3 overruns=1 "
              "capture_to_send_p50_ms=12.0 capture_to_send_p95_ms=12.0");
    EXPECT_EQ(window.close(at(6), 0).packets, 0);
}

TEST(SoundSessionDigestTest, FoldsPeriodsWithPackets) {
    SoundSessionDigest digest;
    DisplaySoundStatistics silent;
    silent.period = TimeSpan::minutes(5);
    digest.include(silent);
    EXPECT_EQ(digest, SoundSessionDigest{}) << "a period without packets is ignored";
    DisplaySoundStatistics period;
    period.period = TimeSpan::seconds(10L);
    period.packets = 1000;
    period.underruns = 2;
    period.trims = 1;
    period.inserts = 3;
    period.captureToOutput = LatencySummary{ms(70), ms(90)};
    digest.include(period);
    digest.includeSound(TimeSpan::seconds(1L));
    EXPECT_EQ(digest.soundLength, TimeSpan::seconds(11L));
    EXPECT_EQ(digest.underruns, 2);
    // Trims and inserts are added together: 1 + 3.
    EXPECT_EQ(digest.trims, 4);
    // Each period adds only its median to the digest, not the 95th percentile.
    EXPECT_EQ(digest.latencies, std::vector<TimeSpan>{ms(70)});
}

} // namespace
} // namespace ov::sound_statistics_test
