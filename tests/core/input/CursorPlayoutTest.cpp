/*
 * Replays cursor reports with made-up sample and arrival times and checks what is shown at each
 * screen refresh. The model's receive() feeds a visible timed report to two parts: the path, which
 * stores points by sample time, and the playout clock, which learns how late reports arrive.
 * frame() then asks the clock for a render time slightly in the past and reads the path there. If
 * the policy bridges stalls, it coasts past the newest point and glides back. Times are
 * nanoseconds and positions are fractions of the picture from 0 to 1.
 */
#include "core/input/CursorMotionModel.h"
#include "core/input/CursorPath.h"
#include "core/input/CursorPlayoutClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace ov::cursor_playout_test {
namespace {

constexpr std::int64_t ms = 1'000'000;
MonotonicInstant at(std::int64_t ns) { return MonotonicInstant(static_cast<std::uint64_t>(ns)); }
const std::int64_t base = 10'000 * ms;

// Needs at least one point, since the first is dereferenced to construct the path. Each number
// serves as both x and y.
CursorPath pathOf(std::initializer_list<std::pair<double, std::int64_t>> points) {
    auto it = points.begin();
    CursorPath path({it->first, it->first}, at(it->second), true);
    for (++it; it != points.end(); ++it) {
        path.add({it->first, it->first}, at(it->second));
    }
    return path;
}

TEST(CursorPath, KeepsTheNewest32AndIgnoresOlderPoints) {
    CursorPath path({0, 0}, at(base), true);
    for (int i = 1; i < 40; ++i) {
        path.add({i / 100.0, 0}, at(base + i * ms));
    }
    // Forty points went in, at 0 to 39 ms, so the 32 kept are those at 8 to 39 ms.
    ASSERT_EQ(path.samples().size(), 32u);
    EXPECT_EQ(path.samples().front().sampledAt, at(base + 8 * ms));
    // A point with the newest point's own time replaces it, whereas the one at 20 ms below is
    // older and leaves the path untouched.
    path.add({0.9, 0.9}, at(base + 39 * ms));
    EXPECT_EQ(path.newest().point, (NormalizedPoint{0.9, 0.9}));
    const CursorPath before = path;
    path.add({0.5, 0.5}, at(base + 20 * ms));
    EXPECT_EQ(path, before);
}

TEST(CursorPath, InterpolatesAndHoldsItsEnds) {
    const CursorPath path = pathOf({{0.2, base}, {0.4, base + 10 * ms}});
    EXPECT_EQ(path.point(at(base - ms)).x, 0.2);
    EXPECT_EQ(path.point(at(base + 20 * ms)).x, 0.4);
    EXPECT_NEAR(path.point(at(base + 5 * ms)).x, 0.3, 1e-12);
}

TEST(CursorPath, SamplePeriodIsTheSmallestRecentGapWithinLimits) {
    struct Case {
        std::int64_t gap;
        std::int64_t points;
        std::int64_t expected;
    };
    // The smallest gap is held between 4 ms and 34 ms, so 2 ms reads as 4 and 50 ms as 34. A
    // single point has no gap and gives the default of 8'333'333 ns, 1/120 s.
    const Case cases[] = {{10 * ms, 5, 10 * ms}, {2 * ms, 5, 4 * ms}, {50 * ms, 5, 34 * ms}, {10 * ms, 1, 8'333'333}};
    for (const Case& c : cases) {
        CursorPath path({0, 0}, at(base), false);
        for (std::int64_t i = 1; i < c.points; ++i) {
            path.add({0, 0}, at(base + i * c.gap));
        }
        EXPECT_EQ(path.samplePeriod(), TimeSpan(c.expected)) << c.gap;
    }
    // Only the newest 9 points count: an early short gap is forgotten.
    CursorPath path = pathOf({{0, base}, {0, base + 5 * ms}});
    // The points now lie at 0, 5, 25, 45 and so on up to 185 ms. The newest nine start at 25 ms,
    // which leaves the 5 ms gap out.
    for (int i = 1; i <= 9; ++i) {
        path.add({0, 0}, at(base + 5 * ms + i * 20 * ms));
    }
    EXPECT_EQ(path.samplePeriod(), TimeSpan(20 * ms));
    EXPECT_TRUE(path.isMoving());
    // All points share one position, so isMoving() goes by timing and not by distance: a last gap
    // of 61 ms, just over three periods of 20 ms, ends the motion.
    path.add({0, 0}, at(base + 5 * ms + 9 * 20 * ms + 61 * ms));
    EXPECT_FALSE(path.isMoving());
}

TEST(CursorPath, VelocityNeedsSixMillisecondsAndIsCappedAtSix) {
    EXPECT_EQ(pathOf({{0.1, base}, {0.2, base + 5 * ms}}).velocity(), CursorPath::Velocity{});
    CursorPath fast({0.1, 0.1}, at(base), true);
    // 0.1 in 10 ms would be 10 picture widths per second, which the cap brings down to 6.
    fast.add({0.2, 0.1}, at(base + 10 * ms));
    const auto v = fast.velocity();
    EXPECT_NEAR(v.x, 6.0, 1e-9);
    EXPECT_NEAR(v.y, 0.0, 1e-9);
    // A point outside the 25 ms window does not count.
    const auto windowed = pathOf({{0.0, base}, {0.1, base + 30 * ms}, {0.11, base + 40 * ms}}).velocity();
    // The newest point is at 40 ms, so the window opens at 15 ms and leaves 0.01 over 10 ms, a
    // speed of 1.0. Counting the point at 0 would give 0.11 over 40 ms, or 2.75.
    EXPECT_NEAR(windowed.x, 1.0, 1e-9);
}

TEST(CursorPath, ForgetKeepsTheInterpolationPointAndVelocityWindow) {
    CursorPath path({0, 0}, at(base), true);
    for (int i = 1; i < 20; ++i) {
        path.add({i / 100.0, i / 200.0}, at(base + i * 10 * ms));
    }
    const CursorPath before = path;
    path.forget(at(base - ms));
    EXPECT_EQ(path, before);

    // 125 ms falls between the points at 120 and 130 ms. Interpolation needs both, so forget()
    // must keep the one at 120 ms although it is older than t.
    const MonotonicInstant t = at(base + 125 * ms);
    const NormalizedPoint shown = path.point(t);
    const auto velocity = path.velocity();
    path.forget(t);
    EXPECT_EQ(path.point(t), shown);
    EXPECT_EQ(path.velocity(), velocity);
    EXPECT_EQ(path.samples().front().sampledAt, at(base + 120 * ms));

    path.forget(at(base + 500 * ms)); // far past: the velocity window stays
    EXPECT_EQ(path.velocity(), velocity);
}

// Lateness is arrived minus sampled. The offset is always present here, which makes the sample
// count as timed.
CursorSample timed(double x, std::int64_t sampled, std::int64_t arrived, std::int64_t offset = 0) {
    return CursorSample(CursorPresence::visible({x, 0.5}), at(sampled), at(arrived), TimeSpan(offset));
}

TEST(CursorPlayoutClock, FloorAndNinetiethPercentileJitter) {
    CursorPlayoutClock clock;
    for (int i = 0; i < 10; ++i) {
        clock.note(timed(0.5, base + i * 10 * ms, base + i * 10 * ms + (20 + i) * ms));
    }
    EXPECT_EQ(clock.floor(), TimeSpan(20 * ms));
    // Latenesses run from 20 to 29 ms. Their 90th percentile is 28 ms, and jitter is measured from
    // the floor: 28 - 20 = 8 ms.
    EXPECT_EQ(clock.jitter(), TimeSpan(8 * ms));

    CursorPlayoutClock steady;
    for (int i = 0; i < 100; ++i) {
        steady.note(timed(0.5, base + i * ms, base + i * ms + 15 * ms));
    }
    EXPECT_EQ(steady.latenesses().size(), 64u);
    EXPECT_EQ(steady.floor(), TimeSpan(15 * ms));
    // Equal latenesses have no spread, but jitter never drops below 4 ms. Of the 100 noted, the
    // clock keeps 64.
    EXPECT_EQ(steady.jitter(), TimeSpan(4 * ms));
}

TEST(CursorPlayoutClock, RenderTimeCatchesUpAtHalfToTwiceRealSpeed) {
    CursorPlayoutClock clock;
    const MonotonicInstant first = clock.renderTime(at(base), TimeSpan(10 * ms));
    EXPECT_EQ(first, at(base - 10 * ms));
    EXPECT_EQ(clock.renderTime(at(base), TimeSpan(10 * ms)), first) << "same refresh";
    CursorPlayoutClock older = clock;
    EXPECT_EQ(older.renderTime(at(base - ms), TimeSpan(10 * ms)), first) << "older refresh";

    // Each case works on its own copy, because renderTime() changes the clock. A target far ahead
    // is approached at twice real speed, so 16 ms of refresh time moves the result by 32 ms.
    CursorPlayoutClock ahead = clock;
    // 16 ms later, the target is 100 ms ahead of the previous result plus the refresh step.
    EXPECT_EQ(ahead.renderTime(at(base + 16 * ms), TimeSpan(-84 * ms)), first + TimeSpan(32 * ms));
    CursorPlayoutClock behind = clock;
    // The target, base - 100 ms, lies behind the previous result, yet time still advances at half
    // speed, 8 ms for 16, so playback slows instead of reversing.
    EXPECT_EQ(behind.renderTime(at(base + 16 * ms), TimeSpan(116 * ms)), first + TimeSpan(8 * ms));

    CursorPlayoutClock resting = clock;
    // Without a last refresh there is no elapsed time to scale, so the half-speed step does not
    // apply and the result stays where it was.
    resting.clearLastRefresh();
    EXPECT_EQ(resting.renderTime(at(base + 16 * ms), TimeSpan(200 * ms)), first) << "never backwards";
}

// A report every 1/120 s, 20 ms late plus up to 30 ms of jitter, replayed at 60 Hz.
TEST(CursorMotionModel, JitteryTraceStaysMonotonicAndRestsAfterTheLastArrival) {
    CursorMotionModel model(CursorMotionPolicy{false});
    const std::int64_t period = 8'333'333;
    const TimeSpan refresh(16'666'667);
    // The fixed seed makes every run replay the same trace. The unsigned arithmetic wraps by
    // design, and the shift drops the low bits, which vary least in this kind of generator.
    std::uint32_t seed = 12345;
    const auto jitter = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<std::int64_t>(seed >> 8) % (30 * ms);
    };
    struct Report {
        std::int64_t sampled;
        std::int64_t arrived;
    };
    std::vector<Report> reports;
    for (int i = 0; i < 120; ++i) {
        const std::int64_t sampled = base + i * period;
        reports.push_back({sampled, sampled + 20 * ms + jitter()});
    }
    std::int64_t lastArrival = 0;
    for (const auto& r : reports) {
        // Jitter can exceed one report period, so a later report may overtake an earlier one and
        // the last sampled need not be the last to arrive.
        lastArrival = std::max(lastArrival, r.arrived);
    }

    std::size_t next = 0;
    std::optional<MonotonicInstant> previousRender;
    std::optional<std::int64_t> restedAt;
    for (std::int64_t now = base; now < lastArrival + 300 * ms; now += refresh.nanoseconds()) {
        // Deliver in arrival order, as the network would.
        for (std::size_t i = 0; i < reports.size(); ++i) {
            // Open at the old end and closed at the new one, this window gives each report to
            // exactly one refresh.
            if (reports[i].arrived <= now && reports[i].arrived > now - refresh.nanoseconds()) {
                model.receive(timed(0.001 * static_cast<double>(i), reports[i].sampled, reports[i].arrived, 0));
                ++next;
            }
        }
        const CursorMotionFrame frame = model.frame(at(now), refresh);
        if (model.clock().lastRender()) {
            // Coming to rest clears the last refresh, so steps are compared only while the clock
            // is running.
            if (previousRender && model.clock().lastRefresh()) {
                EXPECT_GE(*model.clock().lastRender(), *previousRender) << now;
            }
            previousRender = model.clock().lastRender();
        }
        // A model without reports is at rest too, so rest counts only once all of them are in.
        if (frame.isAtRest && !restedAt && next == reports.size()) {
            restedAt = now;
            EXPECT_EQ(frame.presence, CursorPresence::visible({0.001 * 119, 0.5}));
        }
        if (!frame.isAtRest && next > 0) {
            EXPECT_FALSE(restedAt.has_value()) << "woke without a new sample";
        }
    }
    ASSERT_TRUE(restedAt.has_value());
    EXPECT_GE(*restedAt, lastArrival + 100 * ms);
    // Refreshes are the only moments at which rest can be noticed, so it may come up to one
    // refresh after the 100 ms have passed.
    EXPECT_LT(*restedAt, lastArrival + 100 * ms + refresh.nanoseconds());
    EXPECT_EQ(next, reports.size());
}

TEST(CursorMotionModel, PolicyOffStaysOnTheNewestPointAndRestsAfter100ms) {
    CursorMotionModel model(CursorMotionPolicy{false});
    for (int i = 0; i <= 10; ++i) {
        model.receive(timed(0.1 + 0.01 * i, base + i * 10 * ms, base + i * 10 * ms, 0));
    }
    const std::int64_t lastArrival = base + 100 * ms;
    // Frames after the reports stop: on the newest point once past the path.
    CursorMotionFrame frame;
    // Frames run from 0 to 90 ms after the last arrival. At exactly 100 ms the model is at rest.
    for (std::int64_t now = lastArrival; now < lastArrival + 99 * ms; now += 10 * ms) {
        frame = model.frame(at(now), TimeSpan(10 * ms));
        EXPECT_FALSE(frame.isAtRest) << now - lastArrival;
    }
    EXPECT_EQ(frame.presence, CursorPresence::visible({0.2, 0.5}));
    frame = model.frame(at(lastArrival + 100 * ms), TimeSpan(10 * ms));
    EXPECT_TRUE(frame.isAtRest);
    EXPECT_FALSE(model.clock().lastRefresh().has_value());
}

// With stalls bridged, a timed moving path coasts ahead, holds at newest + 0.04 v, then returns.
TEST(CursorMotionModel, CoastsOverAStallAndGlidesBackOntoThePath) {
    CursorMotionModel model(CursorMotionPolicy{true});
    for (int i = 0; i <= 10; ++i) {
        model.receive(timed(0.1 + 0.01 * i, base + i * 10 * ms, base + i * 10 * ms, 0));
    }
    // Jitter 4 ms + sample period 10 ms = 14 ms of delay, floor 0; each frame 10 ms apart.
    const std::int64_t newest = base + 100 * ms;
    const double vx = model.path()->velocity().x;
    ASSERT_NEAR(vx, 1.0, 1e-9);
    struct Expectation {
        std::int64_t overrun;
        double x;
    };
    // Render times: now - 14 ms. Drive refreshes so the render time steps by 10 ms.
    std::int64_t now = newest + 14 * ms - 40 * ms;
    // Sets the render time to 40 ms before the newest point, so that the table's first row is an
    // ordinary 10 ms step.
    model.frame(at(now), TimeSpan(10 * ms));
    const Expectation table[] = {
        {-30 * ms, 0.17},
        {-20 * ms, 0.18},
        {-10 * ms, 0.19},
        {0, 0.2},
        {10 * ms, 0.2 + 0.010 - 0.001 / 0.0108 * 1.0},
        {30 * ms, 0.2 + 0.030 - 0.027 / 0.0108 * 1.0},
        {60 * ms, 0.24},
        {90 * ms, 0.24},
        {120 * ms, 0.24},
        {130 * ms, 0.24 - 0.04 / 3},
        {140 * ms, 0.24 - 0.08 / 3},
        {150 * ms, 0.2},
    };
    for (const Expectation& e : table) {
        now = newest + 14 * ms + e.overrun;
        const CursorMotionFrame frame = model.frame(at(now), TimeSpan(10 * ms));
        ASSERT_TRUE(frame.presence.isVisible());
        const double tau = std::min<double>(std::max<std::int64_t>(e.overrun, 0), 60 * ms) / 1e9;
        // The curve starts at the path's speed and slows to zero at 60 ms, as 0.0108 is 3 × 0.06².
        // With v = 1, an overrun of 30 ms gives 0.2 + 0.030 - 0.0025 = 0.2275, and 60 ms gives
        // 0.24, held until 120 ms.
        const double expected = (e.overrun > 0 && e.overrun <= 120 * ms) ? 0.2 + vx * (tau - tau * tau * tau / 0.0108) : e.x;
        EXPECT_NEAR(frame.presence.point()->x, expected, 1e-9) << e.overrun / ms;
        EXPECT_GE(frame.presence.point()->x, 0.0);
        EXPECT_LE(frame.presence.point()->x, 1.0);
    }
    // Back on the newest point, 100 ms after the newest arrival: at rest.
    EXPECT_TRUE(model.frame(at(newest + 14 * ms + 160 * ms), TimeSpan(10 * ms)).isAtRest);

    // Reports resume after a pause: the first frame back on the path glides from where the
    // cursor was shown (the newest point) towards the path.
    model.receive(timed(0.60, newest + 200 * ms, newest + 200 * ms, 0));
    EXPECT_FALSE(model.frame(at(newest + 230 * ms), TimeSpan(10 * ms)).isAtRest);
    EXPECT_EQ(model.lastShown(), (NormalizedPoint{0.60, 0.5}));
    // Starting at 2 leaves a 20 ms gap after 0.60, so the path now passes through 0.616 at 216 ms,
    // the previous render time.
    for (int i = 2; i <= 10; ++i) {
        model.receive(timed(0.60 + 0.01 * i, newest + (200 + 10 * i) * ms, newest + (200 + 10 * i) * ms, 0));
    }
    const CursorMotionFrame back = model.frame(at(newest + 240 * ms), TimeSpan(10 * ms));
    ASSERT_TRUE(model.glide().has_value());
    // The glide starts from the last shown x minus the path at the previous render time. Render
    // time 226 ms reads 0.626, so 0.610 is shown: the cursor moves on by the path's own 0.01 and
    // does not jump.
    EXPECT_NEAR(model.glide()->offsetX, 0.60 - 0.616, 1e-9);
    EXPECT_NEAR(back.presence.point()->x, 0.626 + (0.60 - 0.616), 1e-9);
    model.frame(at(newest + 250 * ms), TimeSpan(10 * ms));
    ASSERT_TRUE(model.glide().has_value());
    model.frame(at(newest + 270 * ms), TimeSpan(10 * ms));
    // The glide began at 240 ms, so 270 ms is three periods of 10 ms later.
    EXPECT_FALSE(model.glide().has_value()) << "gone after 3 refresh periods";
}

TEST(CursorMotionModel, CoastingNearTheEdgeStaysInsideThePicture) {
    CursorMotionModel model(CursorMotionPolicy{true});
    for (int i = 0; i <= 10; ++i) {
        model.receive(timed(0.95 + 0.005 * i, base + i * 10 * ms, base + i * 10 * ms, 0));
    }
    // The speed is 0.5 per second, so coasting would add 0.5 × 0.04 = 0.02 and reach 1.02 if the
    // position were not limited.
    for (std::int64_t now = base + 100 * ms; now < base + 400 * ms; now += 7 * ms) {
        const auto frame = model.frame(at(now), TimeSpan(10 * ms));
        ASSERT_TRUE(frame.presence.isVisible());
        EXPECT_LE(frame.presence.point()->x, 1.0);
        EXPECT_GE(frame.presence.point()->x, 0.0);
    }
}

TEST(CursorMotionModel, NewOffsetRestartsTheClockAndHiddenDropsThePath) {
    CursorMotionModel model;
    for (int i = 0; i < 10; ++i) {
        model.receive(timed(0.5, base + i * 10 * ms, base + i * 10 * ms + (20 + 3 * i) * ms, 0));
    }
    EXPECT_GT(model.clock().jitter(), TimeSpan(4 * ms));
    // Latenesses measured under different offsets cannot be compared, so the changed offset drops
    // the ten old ones and the old path. The single new lateness is its own floor, which leaves
    // the 4 ms minimum.
    model.receive(timed(0.6, base + 200 * ms, base + 220 * ms, 7 * ms));
    EXPECT_EQ(model.clock().jitter(), TimeSpan(4 * ms));
    EXPECT_EQ(model.clock().latenesses().size(), 1u);
    EXPECT_EQ(model.path()->samples().size(), 1u);

    model.receive(CursorSample(CursorPresence::hidden(), at(base + 300 * ms), at(base + 300 * ms), std::nullopt));
    EXPECT_EQ(model.frame(at(base + 310 * ms), TimeSpan(10 * ms)), (CursorMotionFrame{CursorPresence::hidden(), true}));
    EXPECT_EQ(model.clock().latenesses().size(), 1u) << "hidden samples are not noted";
    // The offset is unchanged here, so it is the hidden report that makes the path start again
    // with one point.
    model.receive(timed(0.7, base + 320 * ms, base + 330 * ms, 7 * ms));
    ASSERT_TRUE(model.path().has_value());
    EXPECT_EQ(model.path()->samples().size(), 1u);
    EXPECT_TRUE(model.frame(at(base + 340 * ms), TimeSpan(10 * ms)).presence.isVisible());

    model.reset();
    EXPECT_EQ(model, CursorMotionModel(CursorMotionPolicy{}));
    EXPECT_EQ(model.frame(at(base), TimeSpan(10 * ms)), (CursorMotionFrame{CursorPresence::hidden(), true}));
}

} // namespace
} // namespace ov::cursor_playout_test
