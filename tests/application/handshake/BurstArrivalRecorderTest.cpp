/*
 * Drives a recorder of speed-test bursts by hand. A frame is opened with `bodySink`, a manual
 * clock moves on, and `end` closes it; the recorder pairs the two calls by their header and passes
 * its events to a callback that fills the fixture's vector. What was gathered comes out through
 * `Completed`, `stop` or `streamClosed`, whichever ends the recording first. The last test runs
 * the same calls from a second thread against `stop`.
 */
#include "application/handshake/BurstArrivalRecorder.h"
#include "core/concurrency/ManualClock.h"

#include <gtest/gtest.h>

#include <thread>

namespace ov::burst_arrival_recorder_test {
namespace {

wire::FrameHeader burstHeader(std::uint64_t sequence, std::uint32_t test = 7) {
    wire::FrameHeader header;
    header.sequence = sequence;
    header.content.value = wire::SpeedTestPayload{test, 1000};
    return header;
}

struct BurstFixture : ::testing::Test {
    ManualClock clock{MonotonicInstant(1'000)};
    std::vector<BurstArrivalEvent> events;
    // The callback holds `this`, so a recorder must not outlive the fixture; the tests keep theirs
    // as locals of the test body.
    BurstArrivalRecorder::Report collect() {
        return [this](BurstArrivalEvent e) { events.push_back(std::move(e)); };
    }
    /// One burst frame whose first byte arrives now and whose last byte arrives `span` later.
    void burst(BurstArrivalRecorder& recorder, std::uint64_t sequence, TimeSpan span = TimeSpan(500)) {
        // The header takes the recorder's own test number, so `bodySink` accepts it. A failed
        // ASSERT here leaves only this helper, and the calling test goes on.
        const auto header = burstHeader(sequence, recorder.test());
        ASSERT_NE(recorder.bodySink(header, wire::SpeedTestPayload{recorder.test(), 1000}), nullptr);
        clock.advance(span);
        recorder.end(header, FrameEnd::complete);
    }
};

TEST_F(BurstFixture, FourBurstsReportEachQuarterThenComplete) {
    BurstArrivalRecorder recorder(7, 4, clock, collect());
    for (std::uint64_t sequence = 1; sequence <= 4; ++sequence) {
        // Bit 32 is set so that the arrival shows the cut to 32 bits: 4294967297 is recorded as 1.
        burst(recorder, (std::uint64_t{1} << 32) + sequence);
    }
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0], BurstArrivalEvent(BurstArrivalEvents::Received{7, 1}));
    EXPECT_EQ(events[2], BurstArrivalEvent(BurstArrivalEvents::Received{7, 3}));
    const auto* completed = std::get_if<BurstArrivalEvents::Completed>(&events[3]);
    ASSERT_NE(completed, nullptr);
    ASSERT_EQ(completed->arrivals.size(), 4u);
    // The first byte comes at the clock's start of 1'000, the last 500 later.
    EXPECT_EQ(completed->arrivals[0], (wire::SpeedTestArrival{1, 1'000, 1'500})) << "the low 32 bits of the sequence";
    EXPECT_TRUE(recorder.isFinished());
    EXPECT_EQ(recorder.bodySink(burstHeader(9), {7, 1000}), nullptr);
}

TEST_F(BurstFixture, AThousandBurstsReportAtMostOncePerPercent) {
    BurstArrivalRecorder recorder(7, 1000, clock, collect());
    for (std::uint64_t sequence = 0; sequence < 1000; ++sequence) {
        burst(recorder, sequence);
    }
    // Burst 1 reports 0 percent, bursts 10, 20 and so on to 990 one new percent each, and burst
    // 1000 the completion: 1 + 99 + 1 = 101.
    EXPECT_EQ(events.size(), 101u) << "one per whole percent from 0 to 99, then the completion";
    EXPECT_TRUE(std::holds_alternative<BurstArrivalEvents::Completed>(events.back()));
}

TEST_F(BurstFixture, AbandonedMismatchedAndForeignFramesAreNotCounted) {
    BurstArrivalRecorder recorder(7, 10, clock, collect());
    EXPECT_EQ(recorder.bodySink(burstHeader(1, 8), {8, 1000}), nullptr) << "another test";
    recorder.bodySink(burstHeader(2), {7, 1000});
    recorder.end(burstHeader(2), FrameEnd::abandoned);
    // The abandoned end has already dropped burst 2, so this complete end finds nothing open.
    recorder.end(burstHeader(2), FrameEnd::complete);
    recorder.bodySink(burstHeader(3), {7, 1000});
    // Burst 3 is open but 4 ends: an end counts only for the burst that was begun.
    recorder.end(burstHeader(4), FrameEnd::complete);
    EXPECT_TRUE(events.empty());
    burst(recorder, 5);
    EXPECT_EQ(recorder.stop().size(), 1u);
    EXPECT_FALSE(recorder.streamClosed()) << "already finished";
}

TEST_F(BurstFixture, LastByteIsNeverBeforeTheFirst) {
    BurstArrivalRecorder recorder(7, 2, clock, collect());
    const auto header = burstHeader(1);
    recorder.bodySink(header, {7, 1000});
    // The clock goes back from 1'000 to 10 while the burst is open; its end is raised to its
    // beginning, so the span is zero, not negative.
    clock.set(MonotonicInstant(10));
    recorder.end(header, FrameEnd::complete);
    EXPECT_EQ(recorder.stop()[0], (wire::SpeedTestArrival{1, 1'000, 1'000}));
}

TEST_F(BurstFixture, AdoptingAnEarlyRecorderKeepsItsArrivals) {
    BurstArrivalRecorder early(7, std::nullopt, clock, collect());
    burst(early, 1);
    burst(early, 2);
    early.bodySink(burstHeader(3), {7, 1000});
    EXPECT_TRUE(events.empty()) << "an early recorder reports nothing";

    BurstArrivalRecorder recorder(7, 4, clock, collect());
    recorder.adopt(early);
    EXPECT_TRUE(early.isFinished());
    // Adoption reports the count reached, 2, once, and doesn't replay burst 1.
    EXPECT_EQ(events, (std::vector<BurstArrivalEvent>{BurstArrivalEvents::Received{7, 2}}));
    recorder.end(burstHeader(3), FrameEnd::complete);  // the burst begun on the early recorder finishes here
    const auto closed = recorder.streamClosed();
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->size(), 3u);
}

TEST_F(BurstFixture, ComputerChosenCountsAreBounded) {
    // The computer's burst count sizes nothing beyond what one report carries.
    BurstArrivalRecorder huge(7, std::int64_t{4'000'000'000}, clock, collect());
    EXPECT_EQ(huge.expectedBursts(), SpeedTestLimits::maximumBursts);
    EXPECT_EQ(SpeedTestLimits::expectedBursts(0), 1);

    BurstArrivalRecorder early(7, std::nullopt, clock, collect());
    // Without an expected count nothing completes this recorder, so only the limit on arrivals
    // keeps the list from growing; the last 50 are dropped.
    for (std::uint64_t sequence = 0; sequence < SpeedTestLimits::maximumArrivals + 50; ++sequence) {
        early.bodySink(burstHeader(sequence), {7, 1000});
        early.end(burstHeader(sequence), FrameEnd::complete);
    }
    EXPECT_EQ(early.stop().size(), SpeedTestLimits::maximumArrivals);

    // The frame is 128 longer than its payload: 4'294'967'200 + 128 would pass the 32-bit maximum
    // and stops there instead of wrapping to a small length.
    EXPECT_EQ(SpeedTestLimits::burstFrameLength(4'294'967'200u), 4'294'967'295u);
    EXPECT_EQ(SpeedTestLimits::burstFrameLength(1'000'000u), 1'000'128u);
    std::vector<wire::SpeedTestArrival> many(5000);
    EXPECT_EQ(speedTestReport(7, wire::WireSpeedTestOutcome::cancelled, many).arrivals.size(),
              wire::SpeedTestReport::maximumArrivals);
}

TEST_F(BurstFixture, DeliveryQueueAndActorMayRace) {
    BurstArrivalRecorder recorder(7, 2000, clock, nullptr);
    std::thread delivery([&] {
        for (std::uint64_t sequence = 0; sequence < 2000; ++sequence) {
            recorder.bodySink(burstHeader(sequence), {7, 1000});
            recorder.end(burstHeader(sequence), FrameEnd::complete);
        }
    });
    std::vector<wire::SpeedTestArrival> stopped;
    for (int i = 0; i < 100 && stopped.empty(); ++i) {
        std::this_thread::yield();
    }
    stopped = recorder.stop();
    delivery.join();
    EXPECT_TRUE(recorder.isFinished());
    // Where `stop` falls among the 2000 bursts is left to the scheduler, so only the upper bound
    // can be checked.
    EXPECT_LE(stopped.size(), 2000u);
}

} // namespace
} // namespace ov::burst_arrival_recorder_test
