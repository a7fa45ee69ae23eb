/*
 * Checks the display's periodic statistics, from frame and cursor timing to the finished log line
 * and the overlay readout. Trackers and windows take events with made-up instants, and closing one
 * returns its summary and clears the counts. Some state deliberately outlives a close, such as the
 * last frame's arrival and a running cursor burst, so that intervals across the boundary are still
 * measured. The log line is checked both as exact text and by parsing it back into ordered fields.
 */
#include "core/statistics/DisplayStatistics.h"
#include "core/statistics/StatisticsFormat.h"

#include <gtest/gtest.h>

#include <limits>

namespace ov::display_statistics_test {
namespace {

TimeSpan ms(double value) { return TimeSpan::milliseconds(value); }
// Instants start 1,000 seconds after zero, so a slightly negative argument, such as a capture 20
// ms before the first frame, is still a valid instant.
MonotonicInstant at(double milliseconds) { return MonotonicInstant(1'000'000'000'000) + TimeSpan::milliseconds(milliseconds); }

// Builds a cursor sample from its sampling and arrival times. With mapped false it carries no
// clock offset, so the two times cannot be compared.
CursorSample cursor(bool visible, double sampled, double arrived, bool mapped = true) {
    return CursorSample(visible ? CursorPresence::visible({0.5, 0.5}) : CursorPresence::hidden(), at(sampled), at(arrived),
                        mapped ? std::optional(TimeSpan::zero) : std::nullopt);
}

TEST(FrameIntervalTrackerTest, StallsHitchesAndOrder) {
    FrameIntervalTracker tracker(16);
    // The intervals are 16, 17 and 67 ms, and only the last is long enough for a stall. For three
    // samples the median is index 1, or 17 ms, and the 95th percentile index 2, or 67 ms.
    for (const double arrival : {0.0, 16.0, 33.0, 100.0}) {
        tracker.recordFrame(at(arrival), std::nullopt);
    }
    EXPECT_EQ(tracker.stalls(), 1);
    tracker.recordFrame(at(50), std::nullopt); // earlier than the previous: nothing changes
    EXPECT_EQ(tracker.intervals().keptCount(), 3);
    const auto summary = tracker.closeWindow();
    EXPECT_EQ(summary.stalls, 1);
    EXPECT_EQ(summary.interval, (LatencySummary{ms(17), ms(67)}));

    FrameIntervalTracker captured(16);
    // The last two captures are 62 ms apart, which accounts for nearly all of the 67 ms between
    // arrivals, so the gap is not a stall in delivery.
    for (const auto& [arrival, capture] : {std::pair{0.0, 0.0}, {16.0, 16.0}, {33.0, 33.0}, {100.0, 95.0}}) {
        captured.recordFrame(at(arrival), at(capture));
    }
    EXPECT_EQ(captured.stalls(), 0) << "the computer captured nothing new for most of the gap";

    FrameIntervalTracker hitches(16);
    // The median interval is 10 ms, so the hitch threshold is 15. The last interval of 16 ms
    // passes it but is far too short to be a stall.
    for (const double arrival : {0.0, 10.0, 20.0, 30.0, 46.0}) {
        hitches.recordFrame(at(arrival), std::nullopt);
    }
    const auto hitchSummary = hitches.closeWindow();
    EXPECT_EQ(hitchSummary.hitches, 1);
    EXPECT_EQ(hitchSummary.interval, (LatencySummary{ms(10), ms(16)}));
    EXPECT_EQ(FrameIntervalTracker::hitchThreshold(ms(10)), ms(15));

    FrameIntervalTracker atThreshold(16);
    // The last interval is exactly 15 ms, equal to the threshold for a 10 ms median. Only longer
    // intervals count.
    for (const double arrival : {0.0, 10.0, 20.0, 35.0}) {
        atThreshold.recordFrame(at(arrival), std::nullopt);
    }
    EXPECT_EQ(atThreshold.closeWindow().hitches, 0) << "exactly at the threshold is no hitch";
    EXPECT_EQ(atThreshold.closeWindow(), FrameIntervalSummary{});
    // The frame at 35 ms is still remembered after two closes, so this arrival gives an interval
    // of 10 ms.
    atThreshold.recordFrame(at(45), std::nullopt);
    EXPECT_EQ(atThreshold.intervals().keptCount(), 1) << "the last frame of a window carries over";
}

// A gap is counted only when samples taken close together arrive far apart, so a pause in sampling
// is not blamed on delivery. The pair must also be visible and have mapped clocks.
TEST(CursorArrivalTallyTest, GapsAndBursts) {
    CursorArrivalTally tally;
    tally.record(cursor(true, 0, 0));
    tally.record(cursor(true, 40, 200)); // sampled 40 ms apart: never a gap
    EXPECT_FALSE(tally.summary().largestGap);
    tally.record(cursor(true, 50, 245)); // 10 ms apart, arriving 45 ms apart
    EXPECT_EQ(tally.summary().largestGap, ms(45));
    EXPECT_EQ(tally.summary().gapsOver30, 1);
    EXPECT_EQ(tally.summary().gapsOver60, 0);
    // The arrival gaps here are 155 and 100 ms, yet neither replaces the 45 ms maximum.
    tally.record(cursor(false, 55, 400)); // hidden: no gap
    tally.record(cursor(true, 60, 500, false)); // no mapped offset: no gap
    EXPECT_EQ(tally.summary().largestGap, ms(45));

    tally.record(cursor(true, 61, 600));
    tally.record(cursor(true, 62, 600));
    tally.record(cursor(true, 63, 600));
    EXPECT_EQ(tally.summary().largestBurst, 3);
    const auto closed = tally.closeWindow();
    EXPECT_EQ(closed.largestBurst, 3);
    // Closing resets the reported figures but keeps the length of the current run, so a fourth
    // arrival at the same instant reports 4 and not 1.
    tally.record(cursor(true, 64, 600));
    EXPECT_EQ(tally.summary().largestBurst, 4) << "a burst spanning windows keeps counting";
}

// Gives a memory size with no processor load and no main-thread hangs, for tests where the other
// resource figures do not matter.
ProcessResources resourcesOf(std::int64_t bytes) { return {0.0, ByteCount(bytes), LongIntervalSummary{}}; }

// Closing at the opening instant gives a period of zero, in which every rate must come out as 0
// without a division. Missing measurements print a dash, while counters print 0. The comparison is
// exact, so renaming, reordering or adding a field fails here.
TEST(DisplayStatisticsWindowTest, EmptyWindowGoldenLine) {
    DisplayStatisticsWindow window(at(0), 8);
    const auto closed = window.close(at(0), LinkKind::unknown, std::nullopt, CodecKind::raw, std::nullopt, resourcesOf(0));
    const std::string expected =
        "role=display period_s=0.0 link=unknown level=- codec=raw fps=0 mbps=0.0 e2e_p50_ms=- e2e_p95_ms=- "
        "composite_p50_ms=- composite_p95_ms=- refresh_p50_ms=- refresh_p95_ms=- wire_p50_ms=- wire_p95_ms=- "
        "assembly_p50_ms=- assembly_p95_ms=- interval_p50_ms=- interval_p95_ms=- stalls=0 hitches=0 rtt_ms=- "
        "offset_ms=- offset_err_ms=- flushes=0 unshown=0 held=0 cursor_hz=0 cursor_gap_max_ms=- cursor_gaps_30=0 "
        "cursor_gaps_60=0 cursor_burst_max=0 cpu_pct=0.0 mem_mb=0 main_hang_max_ms=- main_hangs_50=0 resume_e2e_ms=- "
        "idle=yes";
    EXPECT_EQ(closed.logLine(), expected);
}

TEST(DisplayStatisticsWindowTest, BusyWindowLineParsesBackInOrder) {
    DisplayStatisticsWindow window(at(0), 64);
    FrameTimings timings;
    timings[LatencyMeasure::captureToEnqueue] = ms(20);
    // A negative wire time is kept as a sample, while the negative assembly time on the next line
    // is rejected.
    timings[LatencyMeasure::wire] = ms(-50);
    timings[LatencyMeasure::assembly] = TimeSpan(-1);
    for (int frame = 0; frame < 150; ++frame) {
        // Frames arrive every 34 ms and are captured 20 ms earlier. The last comes at 5,066 ms,
        // inside the window that closes at 5,100.
        window.recordFrame(timings, at(frame * 34.0), at(frame * 34.0 - 20), true);
        window.recordReceived(ByteCount(10'000));
    }
    // Negative byte counts and the negative unshown count below are ignored, so the totals stay at
    // 1,500,000 bytes and 2 frames.
    window.recordReceived(ByteCount(-5));
    window.recordPresentation(2, true);
    window.recordPresentation(-3, false);
    window.recordLayerFlush();
    window.recordCursor(cursor(true, 0, 0));
    const ClockOffsetEstimate offset{ms(-1.25), ms(3)};
    const auto closed = window.close(at(5100), LinkKind::thunderbolt, QualityLevel::high, CodecKind::hevc, offset,
                                     {12.5, ByteCount(1'572'864), LongIntervalSummary{ms(70), std::nullopt, 1}});
    EXPECT_EQ(closed.deliveredRate, 29); // 150 frames over 5.1 s
    EXPECT_EQ(closed.framesUnshown, 2);
    EXPECT_EQ(closed.framesHeld, 1);
    EXPECT_FALSE(closed.assembly) << "-1 ns is not an assembly time";
    EXPECT_EQ(closed.wire, (LatencySummary{ms(-50), ms(-50)}));
    EXPECT_EQ(closed.overlayLatency(), ms(20));
    EXPECT_FALSE(closed.isIdle);

    const auto fields = StatisticsField::fields(closed.logLine());
    const std::vector<std::string> keys{
        "role", "period_s", "link", "level", "codec", "fps", "mbps", "e2e_p50_ms", "e2e_p95_ms", "composite_p50_ms",
        "composite_p95_ms", "refresh_p50_ms", "refresh_p95_ms", "wire_p50_ms", "wire_p95_ms", "assembly_p50_ms",
        "assembly_p95_ms", "interval_p50_ms", "interval_p95_ms", "stalls", "hitches", "rtt_ms", "offset_ms",
        "offset_err_ms", "flushes", "unshown", "held", "cursor_hz", "cursor_gap_max_ms", "cursor_gaps_30",
        "cursor_gaps_60", "cursor_burst_max", "cpu_pct", "mem_mb", "main_hang_max_ms", "main_hangs_50",
        "resume_e2e_ms", "idle"};
    ASSERT_EQ(fields.size(), keys.size());
    for (std::size_t index = 0; index < keys.size(); ++index) {
        EXPECT_EQ(fields[index].key, keys[index]) << index;
    }
    // Parsing the line must return exactly the fields it was built from, so no value may contain a
    // space.
    EXPECT_EQ(fields, closed.logFields());
    // Looks a value up by its key. A missing key returns a question mark, which shows up as a
    // failed comparison.
    const auto value = [&](const char* key) {
        for (const auto& field : fields) {
            if (field.key == key) {
                return field.value;
            }
        }
        return std::string("?");
    };
    EXPECT_EQ(value("rtt_ms"), "3.0");
    EXPECT_EQ(value("offset_ms"), "-1.3");
    // The offset's error is half the round trip: 3 ms gives 1.5.
    EXPECT_EQ(value("offset_err_ms"), "1.5");
    // 1,572,864 bytes are 1.5 times 1,048,576, and the half rounds up to 2.
    EXPECT_EQ(value("mem_mb"), "2");
    EXPECT_EQ(value("mbps"), "2.4"); // 1,500,000 bytes over 5.1 s
    EXPECT_EQ(value("link"), "thunderbolt");
    EXPECT_EQ(value("level"), "high");
    EXPECT_EQ(value("interval_p50_ms"), "34.0");
    EXPECT_EQ(value("idle"), "no");

    // Reopened: counts back to zero, the window starts at the close.
    const auto next = window.close(at(5100), LinkKind::thunderbolt, std::nullopt, CodecKind::hevc, std::nullopt, resourcesOf(0));
    EXPECT_EQ(next.period, TimeSpan::zero);
    EXPECT_EQ(next.deliveredRate, 0);
    EXPECT_EQ(next.receivedRate, BitRate(0));
    EXPECT_TRUE(next.isIdle);
}

TEST(DisplayStatisticsWindowTest, EachLatencyRingGivesIts99thPercentileBesideItsSummary) {
    // The quantile rule for n samples sorted ascending: index min(floor(n × 0.99), n − 1).
    struct Case {
        int frames;
        double p50, p95, p99;
    };
    // For 200 samples of 1 to 200 ms the indices are 100, 190 and 198, which hold 101, 191 and
    // 199. With 10 samples the 95th and 99th percentiles both land on index 9, the slowest one.
    for (const Case& c : {Case{1, 1, 1, 1}, Case{10, 6, 10, 10}, Case{100, 51, 96, 100}, Case{200, 101, 191, 199}}) {
        SCOPED_TRACE(c.frames);
        // The capacity exceeds the largest case of 200 frames, so the ring overwrites none of the
        // samples the percentiles rely on.
        DisplayStatisticsWindow window(at(0), 1024);
        // Recorded from the slowest down, so the ring must sort what it summarises.
        for (int frame = c.frames; frame >= 1; --frame) {
            FrameTimings timings;
            timings[LatencyMeasure::captureToEnqueue] = ms(frame);
            timings[LatencyMeasure::assembly] = ms(frame * 0.5);
            // Arrival times still increase while the latencies fall, from 800 to 999 ms in the
            // largest case, because frames out of time order would not count as intervals.
            window.recordFrame(timings, at(1000.0 - frame), std::nullopt, true);
        }
        const auto closed = window.close(at(5000), LinkKind::ethernet, QualityLevel::highest, CodecKind::raw, std::nullopt,
                                         resourcesOf(0));
        EXPECT_EQ(closed.captureToEnqueue, (LatencySummary{ms(c.p50), ms(c.p95)}));
        EXPECT_EQ(closed.tails.captureToEnqueue, ms(c.p99));
        EXPECT_EQ(closed.tails.assembly, ms(c.p99 * 0.5));
        EXPECT_FALSE(closed.tails.wire) << "no wire time was recorded";
        const auto tails = closed.tailFields();
        ASSERT_EQ(tails.size(), 5u);
        EXPECT_EQ(tails[0], (StatisticsField{"e2e_p99_ms", StatisticsFormat::oneDecimal(c.p99)}));
        EXPECT_EQ(tails[3], (StatisticsField{"wire_p99_ms", "-"}));
        EXPECT_EQ(tails[4].key, "assembly_p99_ms");
        // The tail fields come from a separate call, so the standard line keeps its 38 fields and
        // its readers are not affected.
        EXPECT_EQ(closed.logFields().size(), 38u) << "the 99th percentiles follow the standard fields, never inside them";

        const auto next = window.close(at(5000), LinkKind::ethernet, std::nullopt, CodecKind::raw, std::nullopt,
                                       resourcesOf(0));
        EXPECT_EQ(next.tails, LatencyTails{}) << "the rings start empty in the next window";
    }
}

TEST(DisplayStatisticsWindowTest, ResumeAfterAPause) {
    FrameTimings timings;
    timings[LatencyMeasure::captureToEnqueue] = ms(30);
    DisplayStatisticsWindow window(at(0), 8);
    window.recordFrame(timings, at(0), std::nullopt, true);   // first: no resume
    window.recordFrame(timings, at(499), std::nullopt, true); // 499 ms: no resume
    EXPECT_FALSE(window.resumeToEnqueue());
    // The pause runs from 499 to 999 ms, exactly 500, and the threshold is inclusive. The latency
    // of the frame that ends the pause is reported.
    window.recordFrame(timings, at(999), std::nullopt, true); // 500 ms
    EXPECT_EQ(window.resumeToEnqueue(), ms(30));
    // The close clears the reported latency but not the last arrival. The frame at 1,600 ms
    // therefore ends a pause of 601 ms that began in the previous window.
    window.close(at(1000), LinkKind::wifi, std::nullopt, CodecKind::hevc, std::nullopt, resourcesOf(0));
    EXPECT_FALSE(window.resumeToEnqueue());
    timings[LatencyMeasure::captureToEnqueue] = ms(40);
    window.recordFrame(timings, at(1600), std::nullopt, true); // the pause spans the boundary
    EXPECT_EQ(window.resumeToEnqueue(), ms(40));
    timings[LatencyMeasure::captureToEnqueue] = TimeSpan::seconds(std::int64_t{6});
    // The pause of 600 ms is long enough, but a latency of 6 s is rejected, so the earlier 40 ms
    // stays.
    window.recordFrame(timings, at(2200), std::nullopt, true); // outside the accepted range
    EXPECT_EQ(window.resumeToEnqueue(), ms(40));
}

TEST(WindowArithmeticTest, SaturatesAndRates) {
    std::int64_t total = std::numeric_limits<std::int64_t>::max() - 1;
    // One step below the maximum, adding 10 stops at the maximum and does not wrap to a negative
    // total. A negative count leaves the total unchanged.
    WindowArithmetic::add(ByteCount(10), total);
    EXPECT_EQ(total, std::numeric_limits<std::int64_t>::max());
    WindowArithmetic::add(ByteCount(-10), total);
    EXPECT_EQ(total, std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(WindowArithmetic::perSecond(150, ms(5100)), 29);
    EXPECT_EQ(WindowArithmetic::perSecond(10, TimeSpan::zero), 0);
    // Scaling the maximum count from one nanosecond to a second would overflow, so the rate
    // saturates.
    EXPECT_EQ(WindowArithmetic::perSecond(std::numeric_limits<std::int64_t>::max(), TimeSpan(1)),
              std::numeric_limits<std::int64_t>::max());
    // Bytes become bits: 1,000,000 × 8 over 8 seconds is 1,000,000 bits per second. A negative
    // total gives a rate of zero.
    EXPECT_EQ(WindowArithmetic::bitRate(1'000'000, TimeSpan::seconds(std::int64_t{8})), BitRate(1'000'000));
    EXPECT_EQ(WindowArithmetic::bitRate(-1, TimeSpan::seconds(std::int64_t{8})), BitRate(0));
}

// The tile figures need both a compressed codec and the tile flag, the eighth argument. Raw has
// the flag but no compression, and the H.264 case has compression but no flag, so both discard the
// 30 updates and the tile bit rate passed in.
TEST(OverlayReadoutTest, TileFiguresOnlyWithACompressedTileLayer) {
    const auto raw = OverlayReadout::make(60, FrameRate(60), ms(20), BitRate(1), CodecKind::raw, QualityLevel::highest, false,
                                          true, 30, BitRate(5), std::nullopt);
    EXPECT_FALSE(raw.hasTileLayer);
    EXPECT_FALSE(raw.tileUpdatesPerSecond);
    EXPECT_FALSE(raw.tileBitRate);
    EXPECT_EQ(raw.encoding(), AnalyticsEncoding::raw);
    const auto hevc = OverlayReadout::make(60, std::nullopt, std::nullopt, BitRate(1), CodecKind::hevc, QualityLevel::low, false,
                                           true, 30, BitRate(5), std::nullopt);
    EXPECT_EQ(hevc.encoding(), AnalyticsEncoding::hevcBC7);
    EXPECT_EQ(hevc.tileUpdatesPerSecond, 30);
    const auto h264 = OverlayReadout::make(60, std::nullopt, std::nullopt, BitRate(1), CodecKind::h264, QualityLevel::low, false,
                                           false, 30, BitRate(5), std::nullopt);
    EXPECT_EQ(h264.encoding(), AnalyticsEncoding::h264);
    EXPECT_FALSE(h264.tileBitRate);
}

} // namespace
} // namespace ov::display_statistics_test
