/*
 * Checks how measured statistics become the integer figures of a wire report. Small conversion
 * helpers round, clamp and change units, and the picture and sound reports are built from those
 * rules. Values that were not measured stay absent, while values out of range are brought to the
 * nearest one the wire can carry or to zero.
 */
#include "application/handshake/StatisticsFigures.h"

#include <gtest/gtest.h>

#include <limits>

namespace ov::statistics_figures_test {
namespace {

struct FigureTestTally {
    std::int64_t refused = 0;
    std::int64_t droppedAwaitingStandAlone = 0;
    std::int64_t failedAssemblies = 0;
    std::int64_t abandoned = 0;
};

DisplayStatistics oneSecondWindow() {
    DisplayStatistics s;
    s.period = TimeSpan::seconds(std::int64_t{1});
    s.receivedRate = BitRate(8'000'000);
    s.framesDelivered = 60;
    s.cursorUpdatesPerSecond = 120;
    return s;
}

TEST(StatisticsFigures, ConversionsTable) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Halves round up, and negative or non-number input gives 0. A finite value that is too large
    // saturates, but infinity gives 0. The last entry is 2 to the power 64, one past the limit,
    // which is also what UINT64_MAX becomes when converted to double.
    const std::pair<double, std::uint64_t> unsignedCases[] = {
        {0.0, 0}, {-3.0, 0}, {nan, 0}, {inf, 0}, {-inf, 0}, {2.5, 3}, {2.4, 2}, {1e30, UINT64_MAX},
        {18446744073709551616.0, UINT64_MAX}};
    for (const auto& [value, expected] : unsignedCases) {
        EXPECT_EQ(figures::unsignedRounded(value), expected) << value;
    }
    EXPECT_EQ(figures::signedRounded(-12345.6), -12346);
    EXPECT_EQ(figures::signedRounded(nan), 0);
    EXPECT_EQ(figures::signedRounded(1e300), INT64_MAX);
    // Unlike the unsigned conversion, negative infinity saturates here and does not become 0.
    EXPECT_EQ(figures::signedRounded(-inf), INT64_MIN);
    EXPECT_EQ(figures::count(-4), 0u);
    // Nanoseconds are cut towards zero, so -1999 gives -1 and not -2.
    EXPECT_EQ(figures::microseconds(TimeSpan(-1999)), -1);
}

TEST(StatisticsFigures, PictureReport) {
    DisplayStatistics s = oneSecondWindow();
    s.framesDelivered = -5;
    s.captureToEnqueue = LatencySummary{TimeSpan(12'345'678), TimeSpan(20'000'999)};
    s.clockOffset = ClockOffsetEstimate{TimeSpan(0), TimeSpan(3'001'000)};
    const auto report = figures::statisticsReport(s, FigureTestTally{1, 2, 3, 4});
    EXPECT_EQ(report.window, 1'000'000u);
    // 8'000'000 bits per second over one second, divided by 8, are 1'000'000 bytes.
    EXPECT_EQ(report.bytes, 1'000'000u);
    EXPECT_EQ(report.frames, 0u);
    EXPECT_EQ(report.captureToEnqueue, (wire::PercentileSummary{12'345, 20'000}));
    EXPECT_FALSE(report.displayToEnqueue);
    EXPECT_FALSE(report.copy);
    EXPECT_FALSE(report.enqueue);
    EXPECT_EQ(report.roundTrip, 3'001u);
    // Half of the 3'001'000 ns round trip is 1'500.5 microseconds, told as 1'501. The uncertainty
    // is rounded up here and so is not understated.
    EXPECT_EQ(report.clockUncertainty, 1'501u);
    // An offset of zero still counts as aligned; what matters is that an estimate exists.
    EXPECT_EQ(report.clockAligned, true);
    EXPECT_EQ(report.cursorPositions, 120u);
    // The four counters of the tally are added up: 1 + 2 + 3 + 4.
    EXPECT_EQ(report.refusedFrames, 10u);
    EXPECT_FALSE(report.sound);

    const auto unaligned = figures::statisticsReport(oneSecondWindow(), FigureTestTally{});
    EXPECT_EQ(unaligned.clockAligned, false);
    EXPECT_FALSE(unaligned.roundTrip);
    EXPECT_FALSE(unaligned.clockUncertainty);

    const auto overflowing = figures::statisticsReport(oneSecondWindow(), FigureTestTally{INT64_MAX, INT64_MAX, 1, 0});
    EXPECT_EQ(overflowing.refusedFrames, static_cast<std::uint64_t>(INT64_MAX)) << "the sum saturates";
}

TEST(StatisticsFigures, SoundFigures) {
    DisplaySoundStatistics q;
    q.packets = 200;
    q.underruns = -1;
    q.queuedMedian = TimeSpan(40'000'000);
    q.correction = SoundRateCorrection(-12.3456);
    q.offsetToPicture = TimeSpan(-2'500'000);
    // The variable has the name of the namespace. Later calls through figures:: still work,
    // because a name before :: is looked up among namespaces and types, not variables.
    auto figures = figures::soundPlaybackFigures(q);
    EXPECT_EQ(figures.packets, 200u);
    EXPECT_EQ(figures.underruns, 0u);
    EXPECT_FALSE(figures.queued) << "only the median is known";
    // The correction is sent in thousandths: -12.3456 becomes -12'345.6, which rounds to -12'346.
    EXPECT_EQ(figures.rateCorrection, -12'346);
    EXPECT_EQ(figures.pictureOffset, -2'500);
    // With the least value known as well, the pair is complete. The median of 40'000'000 ns
    // becomes 40'000 microseconds and the negative least value is clamped to 0.
    q.queuedLeast = TimeSpan(-5'000);
    figures = figures::soundPlaybackFigures(q);
    EXPECT_EQ(figures.queued, (wire::SoundQueueSummary{40'000, 0}));
    q.correction = SoundRateCorrection(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(figures::soundPlaybackFigures(q).rateCorrection, 0);
}

} // namespace
} // namespace ov::statistics_figures_test
