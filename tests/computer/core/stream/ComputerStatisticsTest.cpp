/*
 * Feeds made-up captures, sends and loss figures through the statistics and readout types and
 * compares what they print or answer with values worked out by hand. A ComputerStatisticsWindow
 * gathers events until close() turns them into a ComputerStatistics; the same window then goes on
 * to the next period, so the order of calls matters within a test. The loss, readout and digest
 * tests need no window and build their inputs directly. Time is passed in as instants, so no test
 * waits on a clock.
 */
#include "computer/core/stream/ComputerStatistics.h"
#include "computer/core/stream/StreamReadout.h"

#include "core/statistics/StatisticsFormat.h"

#include <gtest/gtest.h>

namespace ov::computer_statistics_test {
namespace {

// The ten-second shift keeps instants away from zero, so a result that used the absolute time in
// place of the distance from the window's start would show up as a wrong number.
MonotonicInstant statisticsAt(double seconds) { return MonotonicInstant(0) + TimeSpan::seconds(10 + seconds); }
TimeSpan statisticsMs(double value) { return TimeSpan::milliseconds(value); }

TEST(ComputerStatisticsTest, LogLineKeysInOrder) {
    ComputerStatisticsWindow window(statisticsAt(0), 16);
    window.recordCapture(statisticsAt(0.0));
    window.recordCapture(statisticsAt(0.02));
    // Captures at 0, 20 and 100 ms leave gaps of 20 and 80 ms. The second is the longest, is the
    // one that capture_gaps_50 counts, and ends 100 ms into the window.
    window.recordCapture(statisticsAt(0.1));
    window.recordUnchangedFrame();
    FrameTimings timings;
    timings.spans[static_cast<std::size_t>(LatencyMeasure::admission)] = statisticsMs(1.25);
    timings.spans[static_cast<std::size_t>(LatencyMeasure::encode)] = statisticsMs(6);
    timings.spans[static_cast<std::size_t>(LatencyMeasure::send)] = TimeSpan::seconds(std::int64_t{6}); // beyond 5 s: not a sample
    // 125,000 bytes are 1,000,000 bits, which over the one-second window print as mbps=1.0.
    window.recordSent(timings, ByteCount(125'000));
    window.recordReplaced();
    window.recordLinkBusySkip();
    // The memory is 3,745,728 bytes, about 3.57 units of 1,048,576, so mem_mb rounds to 4; cutting
    // off the fraction would print 3.
    ProcessResources resources{12.25, ByteCount(3 * 1'048'576 + 600'000), {statisticsMs(70), statisticsMs(400), 2}};
    const auto statistics = window.close(statisticsAt(1), LinkKind::thunderbolt, QualityLevel::high, CodecKind::hevc, 2, resources);
    EXPECT_EQ(statistics.logLine(),
              "role=computer period_s=1.0 link=thunderbolt level=high codec=hevc capture_fps=3 capture_gap_max_ms=80.0 "
              "capture_gaps_50=1 capture_gap_at_ms=100.0 sck_idle=1 sent=1 replaced=1 encoder_busy=0 encode_held=0 "
              "link_busy=1 in_flight=2 admission_p50_ms=1.3 admission_p95_ms=1.3 encode_p50_ms=6.0 encode_p95_ms=6.0 "
              "send_p50_ms=- send_p95_ms=- mbps=1.0 cpu_pct=12.3 mem_mb=4 main_hang_max_ms=70.0 main_hangs_50=2 "
              "idle=no");
}

TEST(ComputerStatisticsTest, EmptyAndZeroWindows) {
    ComputerStatisticsWindow window(statisticsAt(0), 4);
    // Closing at the instant of opening gives a period of zero. Rates must then print as 0, not as
    // the infinity or NaN of a division by zero, and measures without a sample print "-".
    const auto empty = window.close(statisticsAt(0), LinkKind::wifi, QualityLevel::low, CodecKind::h264, 0, ProcessResources{});
    EXPECT_TRUE(empty.isIdle);
    const std::string line = empty.logLine();
    for (const char* field : {"period_s=0.0", "capture_fps=0", "mbps=0.0", "idle=yes", "admission_p50_ms=-",
                              "capture_gap_max_ms=-", "capture_gap_at_ms=-"}) {
        EXPECT_NE(line.find(field), std::string::npos) << field << " in " << line;
    }
    // The first gap of a window is measured from the last capture of the one before.
    window.recordCapture(statisticsAt(0.5));
    window.close(statisticsAt(1), LinkKind::wifi, QualityLevel::low, CodecKind::h264, 0, ProcessResources{});
    window.recordCapture(statisticsAt(1.2));
    const auto next = window.close(statisticsAt(2), LinkKind::wifi, QualityLevel::low, CodecKind::h264, 0, ProcessResources{});
    // The capture at 0.5 s lies in the window closed at 1 s but still starts this gap: 1.2 - 0.5 =
    // 0.7 s. The end is counted from the start of the new window: 1.2 - 1 = 0.2 s.
    EXPECT_EQ(next.captureGaps.longest, statisticsMs(700));
    EXPECT_EQ(next.captureGaps.longestEndedAt, statisticsMs(200));
}

TEST(ComputerStatisticsTest, OneDecimalRounding) {
    EXPECT_EQ(StatisticsFormat::oneDecimal(-0.05), "-0.1");
    EXPECT_EQ(StatisticsFormat::oneDecimal(0.04), "0.0");
    // 12.25 is exact in binary, so this is a true tie. The usual printf rounding goes to the even
    // digit and gives 12.2, while the expected text rounds away from zero.
    EXPECT_EQ(StatisticsFormat::oneDecimal(12.25), "12.3");
}

TEST(FrameLossWatchTest, StartsHoldsAndCalms) {
    struct Step {
        double at;
        std::optional<double> perSecond;
        std::optional<std::int64_t> shown;
    };
    const std::vector<Step> steps{
        {0, 1.0, std::nullopt},  // exactly one per second with nothing stated is not stated
        {1, 1.4, 1},
        {2, 0.7, 1},             // rounded 0.7 is 1
        {3, 0.3, 1},             // calm starts
        {5, 0.3, 1},
        {6, 0.3, std::nullopt},  // 3 s of calm
        {7, 2.6, 3},
        {11, std::nullopt, std::nullopt}, // more than 3 s since the last judgement forgets it
    };
    // One watch goes through all rows, so their order is part of the test. The calm is timed from
    // the row at 3 s: at 5 s only 2 s have passed and the loss stays shown, at 6 s it goes.
    FrameLossWatch watch;
    for (const auto& step : steps) {
        const auto sample = step.perSecond ? std::optional(FrameLossSample{*step.perSecond}) : std::nullopt;
        const auto shown = watch.judge(sample, statisticsAt(step.at));
        EXPECT_EQ(shown ? std::optional(shown->droppedFramesPerSecond) : std::nullopt, step.shown) << "at " << step.at;
    }
}

TEST(FrameLossSampleTest, SpansAndSums) {
    EXPECT_FALSE(FrameLossSample::computer(10, TimeSpan::seconds(std::int64_t{2})));
    // 10 drops over 2.5 s are 4 per second, whereas the 2 s span above is too short to give a
    // sample at all.
    EXPECT_EQ(FrameLossSample::computer(10, TimeSpan::milliseconds(std::int64_t{2500}))->droppedPerSecond, 4.0);
    EXPECT_EQ(FrameLossSample::computer(-3, TimeSpan::seconds(std::int64_t{3}))->droppedPerSecond, 0.0);
    const DisplayReportWindow window{TimeSpan::seconds(std::int64_t{4}), 200, 2, 6, std::nullopt};
    // The 2 and the 6 are added, and 8 over 4 s is 2.0 per second. Adding the computer's 1.5 gives
    // the 3.5 below.
    EXPECT_EQ(FrameLossSample::display(window)->droppedPerSecond, 2.0);
    EXPECT_EQ(FrameLossSample::combined(FrameLossSample{1.5}, FrameLossSample::display(window))->droppedPerSecond, 3.5);
    EXPECT_FALSE(FrameLossSample::combined(std::nullopt, std::nullopt));
    EXPECT_FALSE(StreamReadout::FrameLoss::make(FrameLossSample{std::nan("")}));
    EXPECT_FALSE(StreamReadout::FrameLoss::make(0));
}

TEST(StreamReadoutTest, ConstructionAndHealth) {
    // A rate of 0 and a content rate of -1 become absent, not figures to show. The bit rate and
    // the tile layer are passed in as present but dropped because the codec is raw.
    const auto raw = StreamReadout::make(CodecKind::raw, FrameRate(0), -1, std::nullopt, std::nullopt,
                                         BitRate::megabitsPerSecond(5), true);
    EXPECT_FALSE(raw.frameRate);
    EXPECT_FALSE(raw.contentRate);
    EXPECT_FALSE(raw.bitRate);
    EXPECT_FALSE(raw.hasTileLayer);
    EXPECT_EQ(raw.encoding(), AnalyticsEncoding::raw);
    const auto hevc = StreamReadout::make(CodecKind::hevc, FrameRate(60), 12, std::nullopt, std::nullopt,
                                          BitRate::megabitsPerSecond(5), true);
    EXPECT_EQ(hevc.encoding(), AnalyticsEncoding::hevcBC7);
    EXPECT_EQ(StreamReadout::isMoving(4, TimeSpan::seconds(std::int64_t{1})), false);
    EXPECT_EQ(StreamReadout::isMoving(10, TimeSpan::seconds(std::int64_t{2})), true);
    EXPECT_EQ(StreamReadout::isMoving(10, TimeSpan::milliseconds(std::int64_t{999})), std::nullopt);
    // 25 frames over 2 s are 12.5 per second, rounded up to 13.
    EXPECT_EQ(StreamReadout::contentRateOf(25, TimeSpan::seconds(std::int64_t{2})), 13);
    EXPECT_EQ(StreamReadout::latencyOf(statisticsMs(12), statisticsAt(0), statisticsAt(10)), statisticsMs(12));
    // A latency lasts for ten seconds inclusive: the line above still reads it at exactly 10 s,
    // and one millisecond later it is gone.
    EXPECT_EQ(StreamReadout::latencyOf(statisticsMs(12), statisticsAt(0), statisticsAt(10.001)), std::nullopt);

    struct Case {
        std::int64_t frameRate;
        std::optional<FrameRate> expected;
        bool idle;
        FrameRateHealth health;
    };
    // 14 of 30 is just under 47 percent and fair, 13 of 30 just over 43 percent and poor. An
    // absent or zero expected rate still gets a verdict, and idle wins over a rate that meets its
    // target.
    const Case cases[] = {
        {25, FrameRate(30), false, FrameRateHealth::good},
        {14, FrameRate(30), false, FrameRateHealth::fair},
        {13, FrameRate(30), false, FrameRateHealth::poor},
        {50, std::nullopt, false, FrameRateHealth::good},
        {49, FrameRate(0), false, FrameRateHealth::fair},
        {60, FrameRate(60), true, FrameRateHealth::idle},
    };
    for (const auto& c : cases) {
        OverlayReadout readout;
        readout.frameRate = c.frameRate;
        readout.expectedFrameRate = c.expected;
        readout.isIdle = c.idle;
        EXPECT_EQ(OverlayFrameRate::frameRateHealth(readout), c.health) << c.frameRate;
    }
}

TEST(SessionStatisticsDigestTest, TypicalValues) {
    SessionStatisticsDigest digest;
    EXPECT_FALSE(digest.typicalFrameRate());
    DisplayStatistics window;
    window.isIdle = false;
    window.deliveredRate = 60;
    window.captureToEnqueue = LatencySummary{statisticsMs(9), statisticsMs(20)};
    digest.include(window);
    window.deliveredRate = 30;
    window.captureToEnqueue.reset();
    digest.include(window);
    // The idle window must leave the digest alone. With its rate of 1 included, the middle of 1,
    // 30 and 60 would be 30 and not the expected 60.
    window.isIdle = true;
    window.deliveredRate = 1;
    digest.include(window);
    EXPECT_EQ(digest.typicalFrameRate(), 60);
    EXPECT_EQ(digest.typicalLatency(), statisticsMs(9));
    ComputerStatistics computer;
    // Adding two of these would overflow a signed integer, which is undefined in C++, so the sum
    // has to stop at the maximum.
    computer.framesReplaced = std::numeric_limits<std::int64_t>::max();
    digest.include(computer);
    digest.include(computer);
    EXPECT_EQ(digest.framesReplaced, std::numeric_limits<std::int64_t>::max());
}

} // namespace
} // namespace ov::computer_statistics_test
