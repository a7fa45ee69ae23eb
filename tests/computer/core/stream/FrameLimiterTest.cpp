/*
 * Checks how frames are held to a rate and how the pace of a busy link is learned. A FrameLimiter
 * lays a grid of deadlines from the first frame it admits and moves along it with each later one.
 * LinkPace reads that limiter while it averages encode times, opens a slot when the link is taken,
 * and judges on the next admission whether a frame was lost behind it. Instants are whole
 * nanoseconds, so the expected values can be exact.
 */
#include "computer/core/stream/FrameLimiter.h"
#include "computer/core/stream/LinkPace.h"

#include <gtest/gtest.h>

namespace ov::frame_limiter_test {
namespace {

MonotonicInstant limiterAt(std::int64_t nanoseconds) { return MonotonicInstant(static_cast<std::uint64_t>(nanoseconds)); }
TimeSpan limiterMs(double milliseconds) { return TimeSpan::milliseconds(milliseconds); }

TEST(FrameLimiterTest, ConstructionTable) {
    struct Case {
        std::int64_t rate;
        std::int64_t capture;
        bool active;
        std::int64_t interval;
        std::int64_t replayMs;
        std::int64_t captureInterval;
    };
    // The limiter is active when a stated rate lies below the capture rate. With neither stated
    // both act as 60, a missing capture rate takes the frame rate, and 120 over 60 is held to 60.
    // The replay delay is the interval rounded up to whole milliseconds, 33.3 to 34, so a replay
    // never comes before its deadline.
    const Case cases[] = {
        {30, 60, true, 33'333'333, 34, 16'666'666},
        {60, 60, false, 16'666'666, 17, 16'666'666},
        {0, 0, false, 16'666'666, 17, 16'666'666},
        {24, 0, false, 41'666'666, 42, 41'666'666},
        {120, 60, false, 16'666'666, 17, 16'666'666},
        // Rates beyond a billion per second are held there, so no interval is ever 0.
        {2'000'000'000, 3'000'000'000, false, 1, 1, 1},
        {1'500'000'000, 0, false, 1, 1, 1},
    };
    for (const auto& c : cases) {
        const FrameLimiter limiter(FrameRate(c.rate), RefreshRate(c.capture));
        EXPECT_EQ(limiter.isActive(), c.active) << c.rate << "/" << c.capture;
        EXPECT_EQ(limiter.interval().nanoseconds(), c.interval) << c.rate << "/" << c.capture;
        EXPECT_EQ(limiter.replayDelay(), TimeSpan::milliseconds(c.replayMs)) << c.rate << "/" << c.capture;
        EXPECT_EQ(limiter.captureInterval().nanoseconds(), c.captureInterval) << c.rate << "/" << c.capture;
    }
}

TEST(FrameLimiterTest, AdmissionKeepsTheGridsPhase) {
    FrameLimiter limiter(FrameRate(30), RefreshRate(60));
    const std::int64_t interval = limiter.interval().nanoseconds();
    // The first frame is admitted without a deadline and fixes the phase of the grid, so it has to
    // come before the deadline is read.
    ASSERT_TRUE(limiter.admits(limiterAt(1'000'000'000)));
    const MonotonicInstant deadline = *limiter.nextDeadline();
    EXPECT_EQ(deadline, limiterAt(1'000'000'000 + interval));

    struct Case {
        const char* name;
        TimeSpan offset;
        bool admitted;
        std::int64_t nextSteps; ///< the deadline afterwards, in intervals after D
    };
    // The tolerance lies between 0.4 and 0.6 ms. A frame 2.5 intervals late moves the deadline to
    // 3 intervals after D, the next point on the grid; counting from the frame itself would give
    // 3.5 and shift the phase. A refused frame leaves the deadline where it was.
    const Case cases[] = {
        {"0.4 ms early counts as on time", -limiterMs(0.4), true, 1},
        {"0.6 ms early is refused", -limiterMs(0.6), false, 0},
        {"on the deadline", TimeSpan::zero, true, 1},
        {"two and a half intervals late keeps the phase", TimeSpan(interval * 5 / 2), true, 3},
    };
    for (const auto& c : cases) {
        FrameLimiter copy = limiter;
        // Asking nextDue() first also shows that it does not move the deadline, since admits()
        // must then reach the same verdict.
        EXPECT_EQ(copy.nextDue(deadline + c.offset).has_value(), c.admitted) << c.name;
        EXPECT_EQ(copy.admits(deadline + c.offset), c.admitted) << c.name;
        EXPECT_EQ(*copy.nextDeadline(), deadline + TimeSpan(interval * c.nextSteps)) << c.name;
    }

    FrameLimiter forced = limiter;
    // 5 ms early is beyond the tolerance, so admits() would refuse this frame; recordAdmission()
    // notes it regardless.
    forced.recordAdmission(deadline - limiterMs(5));
    EXPECT_EQ(*forced.nextDeadline(), deadline + TimeSpan(interval)) << "a frame ahead of the grid moves it one step";
    forced.reset();
    EXPECT_FALSE(forced.nextDeadline());
}

TEST(FrameLimiterTest, InactiveLimiterAdmitsEverything) {
    FrameLimiter limiter(FrameRate(60), RefreshRate(60));
    for (int frame = 0; frame < 5; ++frame) {
        EXPECT_TRUE(limiter.admits(limiterAt(frame)));
    }
    limiter.recordAdmission(limiterAt(9));
    EXPECT_FALSE(limiter.nextDeadline());
    // Without a grid a frame is due at the very instant that is asked about.
    EXPECT_EQ(limiter.nextDue(limiterAt(7)), limiterAt(7));
}

TEST(LinkPaceTest, LearningFromEncodes) {
    FrameLimiter cap(FrameRate(30), RefreshRate(60));
    LinkPace pace;
    pace.encoded(limiterMs(20), limiterAt(100'000'000), cap);
    EXPECT_EQ(pace.typicalEncode, limiterMs(20));
    EXPECT_EQ(pace.typicalHold, TimeSpan(2 * 16'666'666)) << "20 ms occupies two capture intervals";
    EXPECT_EQ(pace.capHeld, 0) << "a limiter without a deadline holds nothing back";

    // This admission gives the limiter a deadline of about 133 ms, without which capHeld would
    // stay at 0.
    ASSERT_TRUE(cap.admits(limiterAt(100'000'000)));
    pace.encoded(limiterMs(4), limiterAt(104'000'000), cap);
    // The first sample was taken whole; later ones move the average by an eighth of the
    // difference: 20 + (4 - 20) / 8 = 18 ms.
    EXPECT_EQ(pace.typicalEncode, limiterMs(20) + TimeSpan((limiterMs(4) - limiterMs(20)).nanoseconds() / 8));
    EXPECT_EQ(pace.typicalHold, TimeSpan(2 * 16'666'666) + TimeSpan((16'666'666 - 2 * 16'666'666) / 8));
    EXPECT_EQ(pace.capHeld, 1000 / 8) << "the limiter's deadline lay two intervals ahead of a one-interval encode";
}

TEST(LinkPaceTest, CountingFramesLostBehindTheLink) {
    const FrameLimiter cap(FrameRate(30), RefreshRate(60));
    LinkPace pace;
    const MonotonicInstant now = limiterAt(1'000'000'000);
    auto slot = pace.slot(now, cap);
    ASSERT_TRUE(slot);
    EXPECT_FALSE(pace.admitted(now, slot, cap)) << "a slot opened at now never counts a loss";

    // A delay of one frame less the tolerance counts one frame and leaves nothing behind.
    LinkPace exact;
    exact.delay = cap.interval() - FrameLimiter::tolerance;
    auto opened = LinkSlot::open(now, cap, TimeSpan::zero);
    ASSERT_TRUE(opened);
    EXPECT_TRUE(exact.admitted(now + TimeSpan(1), opened, cap));
    // The delay was short of a full interval by the tolerance, so taking a full interval off it
    // must stop at zero and not go negative.
    EXPECT_EQ(exact.delay, TimeSpan::zero);

    // A frame three capture intervals behind a slot that would have lasted two loses one frame.
    LinkPace behind;
    const auto held = behind.slot(now, cap);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->length(), TimeSpan(2 * 16'666'666));
    const MonotonicInstant later = now + TimeSpan(4 * 16'666'666);
    EXPECT_TRUE(behind.admitted(later, held, cap));
}

TEST(LinkPaceTest, HugeRatesNeverDivideByZero) {
    const FrameLimiter cap(FrameRate(5'000'000'000), RefreshRate(9'000'000'000));
    LinkPace pace;
    auto slot = pace.slot(limiterAt(10), cap);
    ASSERT_TRUE(slot);
    pace.encoded(TimeSpan(7), limiterAt(20), cap);
    EXPECT_GE(slot->length(), TimeSpan::zero);
    EXPECT_EQ(slot->elapsed(limiterAt(30)), TimeSpan(20));
    // The answer does not matter here; the call has to return with intervals of a single
    // nanosecond.
    pace.admitted(limiterAt(40), slot, cap);
}

} // namespace
} // namespace ov::frame_limiter_test
