/*
 * Covers the limits on how often the computer asks for things, and the counting of camera frames.
 * The permission rule and the picture limit remember earlier requests, so the sequence of calls
 * decides each answer, while the polling interval depends on its arguments alone. The statistics
 * window collects events until it is closed, then yields a record with a log line and starts the
 * next period.
 */
#include "computer/core/devices/CameraPacing.h"
#include "computer/core/devices/ComputerCameraStatistics.h"

#include <gtest/gtest.h>

namespace ov::camera_pacing_test {
namespace {

MonotonicInstant pacingAt(double seconds) { return MonotonicInstant{0} + TimeSpan::seconds(seconds); }

TEST(CameraPermissionRequestRuleTest, AsksOncePerConnectionUnlessTurnedOn) {
    using M = CameraPermissionRequestRule::Moment;
    using K = DisplayCameraAvailability::Kind;
    const auto undetermined = DisplayCameraAvailability::of(K::notDetermined);
    CameraPermissionRequestRule rule;
    // While the camera is merely on, one request is made per connection. A new connection clears
    // the memory and allows another.
    EXPECT_TRUE(rule.shouldRequest(M::whileOn, undetermined, true));
    EXPECT_FALSE(rule.shouldRequest(M::whileOn, undetermined, true));
    rule.connectionStarted();
    EXPECT_TRUE(rule.shouldRequest(M::whileOn, undetermined, true));

    CameraPermissionRequestRule turning;
    // Turning the camera on asks every time, yet it also marks the connection as asked, which
    // silences the whileOn case below.
    EXPECT_TRUE(turning.shouldRequest(M::turnedOn, undetermined, true));
    EXPECT_TRUE(turning.shouldRequest(M::turnedOn, undetermined, true));
    EXPECT_TRUE(turning.askedOnThisConnection());
    EXPECT_FALSE(turning.shouldRequest(M::whileOn, undetermined, true));

    // None of these availabilities leads to a request, and a request not made must leave the
    // connection unmarked.
    const std::optional<DisplayCameraAvailability> refused[]{
        DisplayCameraAvailability::of(K::denied), DisplayCameraAvailability::of(K::noCamera), std::nullopt};
    for (const auto& availability : refused) {
        CameraPermissionRequestRule other;
        EXPECT_FALSE(other.shouldRequest(M::turnedOn, availability, true));
        EXPECT_FALSE(other.askedOnThisConnection());
    }
    CameraPermissionRequestRule off;
    // With the third argument false nothing is asked, even on turning on with an undetermined
    // permission.
    EXPECT_FALSE(off.shouldRequest(M::turnedOn, undetermined, false));
    EXPECT_FALSE(off.askedOnThisConnection());
}

TEST(CameraPictureRequestLimitTest, OnePerSecond) {
    CameraPictureRequestLimit limit;
    // Exactly one second after the last granted request is enough. A refusal does not move that
    // base: had 0.5 counted, 1 would be refused. 1.9 lies before the last grant at 2.1, so it is
    // refused and the later instant is kept.
    const std::pair<double, bool> requests[]{{0, true}, {0.5, false}, {1, true}, {1.5, false}, {2.1, true}, {1.9, false}};
    for (const auto& [seconds, allowed] : requests) {
        EXPECT_EQ(limit.take(pacingAt(seconds)), allowed) << seconds;
    }
    EXPECT_EQ(limit.last(), pacingAt(2.1));
}

TEST(CameraStatusReadsTest, PollsOnlyOlderSystemsWithAWaitingRow) {
    // The border lies between 15.0.9, polled every 2 s, and 15.1.0, not polled. Without a waiting
    // row even an old system is not polled.
    const struct {
        SystemVersion version;
        bool waiting;
        std::optional<TimeSpan> interval;
    } rows[]{
        {{14, 7, 0}, true, TimeSpan::seconds(2)}, {{15, 0, 9}, true, TimeSpan::seconds(2)},
        {{15, 1, 0}, true, std::nullopt},         {{26, 0, 0}, true, std::nullopt},
        {{14, 7, 0}, false, std::nullopt},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(CameraStatusReads::pollingInterval(row.version, row.waiting), row.interval)
            << row.version.description();
    }
}

TEST(ComputerCameraWindowTest, CountsFramesAndClosesPeriods) {
    using E = ComputerCameraWindow::Event;
    ComputerCameraWindow window(pacingAt(0));
    const auto empty = window.close(pacingAt(12.34));
    // An empty period has no latency summary, which the log line shows as "-" while the counts
    // stay 0.
    EXPECT_EQ(empty, (ComputerCameraStatistics{TimeSpan::seconds(12.34), 0, 0, 0, 0, std::nullopt}));
    EXPECT_EQ(empty.logLine(), "role=computer stream=camera period_s=12.3 received=0 decoded=0 enqueued=0 dropped=0 "
                               "capture_to_sink_p50_ms=- capture_to_sink_p95_ms=-");

    // All four enqueued events are counted, whether their latency is missing, negative, zero or 30
    // ms. Both percentiles come out at 30 ms.
    for (const auto& event : {E::received(), E::received(), E::decoded(), E::dropped(), E::enqueued(std::nullopt),
                              E::enqueued(TimeSpan::milliseconds(-1)), E::enqueued(TimeSpan::zero),
                              E::enqueued(TimeSpan::milliseconds(30))}) {
        window.record(event);
    }
    const auto busy = window.close(pacingAt(17.34));
    EXPECT_EQ(busy, (ComputerCameraStatistics{TimeSpan::seconds(5), 2, 1, 4, 1,
                                              LatencySummary{TimeSpan::milliseconds(30), TimeSpan::milliseconds(30)}}));
    // Closing leaves the window equal to a fresh one opened at the closing instant, so no count
    // leaks into the next period.
    EXPECT_EQ(window, ComputerCameraWindow(pacingAt(17.34)));
    // Closing before the opening is not clamped: 17 - 17.34 gives -0.34 s.
    EXPECT_EQ(window.close(pacingAt(17)).period, TimeSpan::seconds(-0.34));
}

} // namespace
} // namespace ov::camera_pacing_test
