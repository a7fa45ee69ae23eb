/*
 * Checks the periodic statistics for sound sent to a display and for microphone audio arriving
 * from one. Events are recorded into a window, and closing it returns a record and opens the next
 * period at that instant. Both windows convert silent frames into time, but the sound window adds
 * up amounts while the microphone window takes differences between counter readings. That is why
 * the microphone window carries its last reading over a close and the order of readings matters.
 */
#include "computer/core/devices/ComputerMicrophoneStatistics.h"
#include "computer/core/devices/ComputerSoundStatistics.h"

#include <gtest/gtest.h>

namespace ov::computer_sound_statistics_test {
namespace {

MonotonicInstant statisticsAt(double seconds) { return MonotonicInstant{0} + TimeSpan::seconds(seconds); }

TEST(ComputerSoundWindowTest, ClosesIntoARecordAndALine) {
    // Four sends are counted but only 4 ms and 6 ms are sampled, and the median of two is the
    // upper one, 6 ms. The silence of 96,000 frames makes 2 s, at 48,000 frames a second, and the
    // negative amount adds nothing.
    ComputerSoundWindow window(statisticsAt(10));
    window.recordSent(TimeSpan::milliseconds(4));
    window.recordSent(TimeSpan::milliseconds(-1)); // counted, not sampled
    window.recordSent(TimeSpan::seconds(6));       // counted, not sampled
    window.recordSent(TimeSpan::milliseconds(6));
    window.recordDropped();
    window.recordSilence(96'000);
    window.recordSilence(-50);
    const auto statistics = window.close(statisticsAt(15));
    EXPECT_EQ(statistics, (ComputerSoundStatistics{TimeSpan::seconds(5), 4, 1, TimeSpan::seconds(2),
                                                   LatencySummary{TimeSpan::milliseconds(6), TimeSpan::milliseconds(6)},
                                                   0}));
    EXPECT_EQ(statistics.logLine(), "role=computer stream=sound period_s=5.0 sent=4 dropped=1 silence_s=2.0 "
                                    "capture_to_send_p50_ms=6.0 capture_to_send_p95_ms=6.0");
    EXPECT_EQ(window, ComputerSoundWindow(statisticsAt(15)));

    // The enc_fail field appears in the line only when there are failures, as the line above
    // without it shows.
    window.recordEncodeFailure();
    const auto empty = window.close(statisticsAt(14)); // before the opening: a negative period
    EXPECT_EQ(empty.period, TimeSpan::seconds(-1));
    EXPECT_EQ(empty.captureToSend, std::nullopt);
    EXPECT_EQ(empty.logLine(), "role=computer stream=sound period_s=-1.0 sent=0 dropped=0 silence_s=0.0 enc_fail=1 "
                               "capture_to_send_p50_ms=- capture_to_send_p95_ms=-");
}

TEST(ComputerSoundWindowTest, TheSessionDigestCountsSoundingTime) {
    // Sounding time is the period less its silence: 10 - 4 = 6 s. It is zero if nothing was sent
    // or if the silence exceeds the period, and in the last row, where subtracting a negative
    // silence would overflow, it stays at the largest span.
    const struct {
        TimeSpan period, silence;
        std::int64_t sent;
        TimeSpan added;
    } rows[]{
        {TimeSpan::seconds(10), TimeSpan::seconds(4), 3, TimeSpan::seconds(6)},
        {TimeSpan::seconds(10), TimeSpan::seconds(4), 0, TimeSpan::zero},
        {TimeSpan::seconds(2), TimeSpan::seconds(4), 3, TimeSpan::zero},
        {TimeSpan(std::numeric_limits<std::int64_t>::max()), TimeSpan::seconds(-1), 1,
         TimeSpan(std::numeric_limits<std::int64_t>::max())},
    };
    for (const auto& row : rows) {
        SoundSessionDigest digest;
        // Starting from 1 s shows that the time is added to the digest and does not replace what
        // is there.
        digest.soundLength = TimeSpan::seconds(1);
        includeComputerSound(digest, ComputerSoundStatistics{row.period, row.sent, 0, row.silence, std::nullopt, 0});
        EXPECT_EQ(digest.soundLength, TimeSpan::seconds(1) + row.added) << row.period.seconds();
        EXPECT_TRUE(digest.latencies.empty());
    }
}

TEST(ComputerMicrophoneWindowTest, CountsArrivalsAndSilenceAcrossCounterRestarts) {
    using A = ComputerMicrophoneWindow::Arrival;
    ComputerMicrophoneWindow window(statisticsAt(0));
    // Every arrival counts as a packet whatever its kind, so seven records give seven packets.
    // Written ones have no counter of their own.
    for (const A arrival : {A::written, A::written, A::gap, A::late, A::stale, A::trimmed, A::late}) {
        window.record(arrival);
    }
    window.recordLead(TimeSpan::milliseconds(-3));
    window.recordLead(TimeSpan::milliseconds(8));
    // The first reading is only a base and adds no silence. The drop to 480 is taken as a restart
    // from 0, which gives 480 frames, or 10 ms, and never a negative amount.
    window.recordSilentFrames(1'000);
    window.recordSilentFrames(480); // the device's counter restarted: silence runs from 0
    const auto first = window.close(statisticsAt(5), TimeSpan::milliseconds(20), 12.345, TimeSpan::milliseconds(35));
    EXPECT_EQ(first.packets, 7);
    EXPECT_EQ(first.gaps, 1);
    EXPECT_EQ(first.late, 2);
    EXPECT_EQ(first.stale, 1);
    EXPECT_EQ(first.trimmed, 1);
    EXPECT_EQ(first.silence, TimeSpan::milliseconds(10));
    EXPECT_EQ(first.lead, (LatencySummary{TimeSpan::milliseconds(8), TimeSpan::milliseconds(8)}));
    EXPECT_EQ(first.logLine(), "role=computer stream=microphone period_s=5.0 packets=7 gaps=1 late=2 stale=1 "
                               "trimmed=1 silence_ms=10.0 margin_ms=20.0 resample_ppm=12.3 lead_p50_ms=8.0 "
                               "lead_p95_ms=8.0 reported_ms=35.0");

    // The last reading is the next period's base.
    window.recordSilentFrames(960);
    // The reading went from 480 to 960 across the close, so this period has 10 ms of silence.
    // Packets and leads do start afresh.
    const auto second = window.close(statisticsAt(10), TimeSpan::milliseconds(20), 0, std::nullopt);
    EXPECT_EQ(second.packets, 0);
    EXPECT_EQ(second.silence, TimeSpan::milliseconds(10));
    EXPECT_EQ(second.lead, std::nullopt);
    // A missing reported latency keeps its field, with "-" as the value, so the line has the same
    // fields each time.
    EXPECT_EQ(second.logFields().back(), (StatisticsField{"reported_ms", "-"}));
}

TEST(ComputerMicrophoneWindowTest, NoReadingMeansNoSilence) {
    ComputerMicrophoneWindow window(statisticsAt(0));
    // With no reading there is no difference to take, so silence is zero although the period
    // lasted 5 s.
    const auto statistics = window.close(statisticsAt(5), TimeSpan::milliseconds(30), 0, std::nullopt);
    EXPECT_EQ(statistics.silence, TimeSpan::zero);
    EXPECT_EQ(window.openedAt(), statisticsAt(5));
    ComputerMicrophoneWindow single(statisticsAt(0));
    single.recordSilentFrames(4'800); // one reading is its own base
    EXPECT_EQ(single.close(statisticsAt(5), TimeSpan::zero, 0, std::nullopt).silence, TimeSpan::zero);
}

} // namespace
} // namespace ov::computer_sound_statistics_test
