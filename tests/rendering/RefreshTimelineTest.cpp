/*
 * Checks how display refreshes are turned into a time grid, and how a display link that stops
 * ticking is noticed and made again. The first tests feed samples and instants to RefreshTimeline,
 * RefreshSample and RefreshLinkLiveness directly. The later ones drive a ViewRefreshMonitor
 * through MonitorFixture, where the test plays the display: frameDidArrive or setCursorDemand
 * makes the monitor create a fake source, and tick calls back into the monitor, which fills the
 * shared timeline. Time comes from a manual clock, so a test has to advance it before a tick or a
 * question that should happen later.
 */
#include "core/logging/testing/RecordingLogSink.h"
#include "rendering/refresh/RefreshLinkLiveness.h"
#include "rendering/refresh/RefreshTimeline.h"
#include "rendering/refresh/ViewRefreshMonitor.h"
#include "rendering/testing/ManualMainScheduler.h"

#include <gtest/gtest.h>

namespace ov::rendering::refresh_timeline_test {
namespace {

// 100 s after the clock's zero, so that instants a few seconds before the origin, as some tests
// use, are still positive.
constexpr MonotonicInstant timelineOrigin(100'000'000'000);

RefreshSample sampleAt(TimeSpan offset, double periodMs) {
    return RefreshSample{timelineOrigin + offset, TimeSpan::milliseconds(periodMs)};
}

// A period is compared with that of the sample just before it. 16.67 and 16.95 ms differ by 1.7 %,
// so two samples are enough, and the grid takes the newer period.
TEST(RefreshTimeline, gridNeedsTwoSamplesWhosePeriodsAgreeWithinTwoPercent) {
    RefreshTimeline timeline;
    const MonotonicInstant at = timelineOrigin;
    EXPECT_FALSE(timeline.grid(at, TimeSpan::seconds(2)));
    timeline.record(sampleAt(TimeSpan::zero, 16.67));
    EXPECT_FALSE(timeline.grid(at, TimeSpan::seconds(2)));
    timeline.record(sampleAt(TimeSpan::milliseconds(16.95), 16.95));
    const auto grid = timeline.grid(at, TimeSpan::seconds(2));
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->period(), TimeSpan::milliseconds(16.95));

    // Against the first sample, 17.2 ms would be 3.2 % off and fail. The grid stays because the
    // comparison is with the neighbour, so a slow drift is tolerated while a jump is not.
    timeline.record(sampleAt(TimeSpan::milliseconds(34.15), 17.2));  // 16.95 vs 17.2: 1.5 %
    EXPECT_TRUE(timeline.grid(at, TimeSpan::seconds(2)));
    timeline.forget();
    timeline.record(sampleAt(TimeSpan::zero, 16.67));
    timeline.record(sampleAt(TimeSpan::milliseconds(17.2), 17.2));  // 3.2 % apart
    EXPECT_FALSE(timeline.grid(at, TimeSpan::seconds(2)));
    // The disagreeing pair does not block the timeline for good: the third sample agrees with the
    // second, and that is enough.
    timeline.record(sampleAt(TimeSpan::milliseconds(34.4), 17.2));
    EXPECT_TRUE(timeline.grid(at, TimeSpan::seconds(2)));
    timeline.forget();
    EXPECT_FALSE(timeline.grid(at, TimeSpan::seconds(2)));
}

TEST(RefreshTimeline, gridAgeIsMeasuredInBothDirections) {
    RefreshTimeline timeline;
    timeline.record(sampleAt(TimeSpan::seconds(3), 16.67));
    timeline.record(sampleAt(TimeSpan::seconds(3) + TimeSpan::milliseconds(16.67), 16.67));
    // The age counts from the newest sample, 3.01667 s after the origin, and not from the first
    // one.
    const MonotonicInstant latest = timelineOrigin + TimeSpan::seconds(3) + TimeSpan::milliseconds(16.67);
    // With a limit of 2 s, 1.9 s to either side still has a grid and 2.1 s has none. The negative
    // offsets ask about instants before the newest sample, where a signed age would wrongly pass
    // at any distance.
    for (const auto& [offsetMs, expected] : std::vector<std::pair<double, bool>>{
             {1900, true}, {-1900, true}, {2100, false}, {-2100, false}}) {
        EXPECT_EQ(timeline.grid(latest + TimeSpan::milliseconds(offsetMs), TimeSpan::seconds(2)).has_value(), expected)
            << offsetMs;
    }
}

TEST(RefreshSample, firstRefreshAfterAnInstantOnTheGridIsTheNextAndStaleSamplesPredictNothing) {
    const RefreshSample sample{timelineOrigin, TimeSpan::milliseconds(std::int64_t{10})};
    // The answer is strictly later than the question: the origin is itself a refresh, yet the
    // result is 10 ms on. The grid also runs backwards: 25 ms before the origin lies between the
    // refreshes at -30 and -20 ms, so -20 is next.
    EXPECT_EQ(sample.firstRefresh(timelineOrigin), timelineOrigin + TimeSpan::milliseconds(10));
    EXPECT_EQ(sample.firstRefresh(timelineOrigin - TimeSpan::milliseconds(25)), timelineOrigin - TimeSpan::milliseconds(20));
    EXPECT_FALSE(sample.firstRefresh(timelineOrigin + TimeSpan::milliseconds(251)));
    EXPECT_FALSE(RefreshSample::fromMediaTime(0, 0.016));
    EXPECT_FALSE(RefreshSample::fromMediaTime(1.0, 0));
    // 1e11 s would be 1e20 ns, more than 64 bits can hold, so it is refused rather than converted.
    // A zero time and a zero period are refused too.
    EXPECT_FALSE(RefreshSample::fromMediaTime(1e11, 0.016));
    EXPECT_EQ(RefreshSample::fromMediaTime(2.5, 0.01)->refresh, MonotonicInstant(2'500'000'000));
}

TEST(RefreshLinkLiveness, silentLinkIsRemadeWithDoublingPatienceAndWarnsUntilTheLongest) {
    using Warning = RefreshLinkRemake::Warning;
    RefreshLinkLiveness liveness;
    MonotonicInstant now = timelineOrigin;
    liveness.linkDidStart(now);
    std::vector<std::pair<int, std::optional<Warning>>> remakes;
    // Ask every 100 ms for 200 s and note when remakes are granted.
    for (int step = 1; step <= 2000; ++step) {
        now = timelineOrigin + TimeSpan::milliseconds(std::int64_t{100} * step);
        if (const auto remake = liveness.claimRemake(now)) {
            remakes.emplace_back(step, remake->warning);
        }
    }
    // The gaps between the steps are 11, 21, 41, 81, 161, 321, 601 and 601, that is patience of 1,
    // 2, 4, 8, 16, 32, 60 and 60 s plus one step, because the silence must exceed the patience and
    // is asked about every 100 ms. A remake restarts the wait. The sixth one raises the patience
    // to its 60 s limit and carries the last warning; later remakes are granted without one.
    const std::vector<std::pair<int, std::optional<Warning>>> expected{
        {11, Warning::backingOff},  {32, Warning::backingOff},  {73, Warning::backingOff},
        {154, Warning::backingOff}, {315, Warning::backingOff}, {636, Warning::reachedLongestPatience},
        {1237, std::nullopt},       {1838, std::nullopt}};
    EXPECT_EQ(remakes, expected);
    // A single tick undoes all the backing off: patience returns to 1 s and a later silence may
    // warn again.
    liveness.tickDidArrive(now);
    EXPECT_EQ(liveness.patience(), TimeSpan::seconds(1));
    EXPECT_FALSE(liveness.isSilenceWarnedForGood());
}

TEST(RefreshLinkLiveness, wakeNeedsARemakeOnlyForALinkThatNeverTickedOrRunsSilent) {
    RefreshLinkLiveness liveness;
    // Without any tick so far the link is remade whatever the first argument says.
    EXPECT_TRUE(liveness.needsRemakeAtWake(true, timelineOrigin));
    liveness.tickDidArrive(timelineOrigin);
    // After a tick, five seconds of silence are excused when the first argument is true and call
    // for a remake when it is false. An instant before the last tick, as in the last check, does
    // not count as silence.
    EXPECT_FALSE(liveness.needsRemakeAtWake(true, timelineOrigin + TimeSpan::seconds(5)));
    EXPECT_TRUE(liveness.needsRemakeAtWake(false, timelineOrigin + TimeSpan::seconds(5)));
    EXPECT_FALSE(liveness.needsRemakeAtWake(false, timelineOrigin + TimeSpan::milliseconds(900)));
    EXPECT_FALSE(liveness.needsRemakeAtWake(false, timelineOrigin - TimeSpan::seconds(5)));
}

/// What the test sees of a refresh source it ticks by hand; outlives the source.
struct FakeSourceState {
    // The monitor's own callback, stored when the source is made; calling it stands for one
    // refresh of the display.
    std::function<void(RefreshSource::Refresh)> onRefresh;
    bool paused = false;
    bool invalidated = false;
};

struct FakeRefreshSource final : RefreshSource {
    explicit FakeRefreshSource(std::shared_ptr<FakeSourceState> state) : state(std::move(state)) {}
    // Shared with the fixture's list, so a test can still read paused and invalidated after the
    // monitor has let go of the source.
    std::shared_ptr<FakeSourceState> state;
    bool isPaused() const override { return state->paused; }
    void setPaused(bool p) override { state->paused = p; }
    void invalidate() override { state->invalidated = true; }
};

// The monitor is declared last because it is given the members above it and so must be built after
// them and destroyed before them. The lambdas hold this, so a fixture must stay where it was made.
struct MonitorFixture {
    ManualClock clock{MonotonicInstant(1'000'000'000), ManualClock::Sleeps::refused};
    RecordingLogSink log;
    RefreshTimeline timeline;
    // Gains one entry for each source made, so its size tells how often the link was made and its
    // last entry is the current one.
    std::vector<std::shared_ptr<FakeSourceState>> sources;
    bool hidden = false;
    std::optional<std::string> screen = std::string("screen-0");
    ViewRefreshMonitor monitor{
        ViewRefreshMonitor::ViewAccess{
            [this](std::function<void(RefreshSource::Refresh)> onRefresh) -> std::unique_ptr<RefreshSource> {
                auto state = std::make_shared<FakeSourceState>();
                state->onRefresh = std::move(onRefresh);
                sources.push_back(state);
                return std::make_unique<FakeRefreshSource>(state);
            },
            [this] { return screen; }, [this] { return hidden; }},
        timeline, clock, log};

    // Reports a refresh at the clock's present time, in seconds, with the next one a period later.
    // It does not move the clock, and it needs a source to exist already, since back() on an empty
    // vector is undefined.
    void tick(double periodSeconds = 0.016) {
        const double now = static_cast<double>(clock.now().nanoseconds()) / 1e9;
        sources.back()->onRefresh(RefreshSource::Refresh{now, now + periodSeconds});
    }
};

TEST(ViewRefreshMonitor, runsWhilePicturesArriveAndPausesAfterAnIdleSecond) {
    MonitorFixture f;
    f.monitor.frameDidArrive();
    ASSERT_EQ(f.sources.size(), 1u);
    f.tick();
    f.clock.advance(TimeSpan::milliseconds(16));
    f.tick();
    EXPECT_TRUE(f.timeline.grid(f.clock.now(), TimeSpan::seconds(2)));
    EXPECT_FALSE(f.sources.back()->paused);
    f.clock.advance(TimeSpan::milliseconds(1100));
    // The last picture came 1116 ms ago, so this tick finds the link idle and pauses it. The next
    // picture resumes the same source instead of making another.
    f.tick();
    EXPECT_TRUE(f.sources.back()->paused);
    f.monitor.frameDidArrive();
    EXPECT_FALSE(f.sources.back()->paused);
    EXPECT_EQ(f.sources.size(), 1u);
    f.monitor.stop();
    EXPECT_TRUE(f.sources.back()->invalidated);
    EXPECT_FALSE(f.timeline.grid(f.clock.now(), TimeSpan::seconds(2)));
}

TEST(ViewRefreshMonitor, cursorDemandTicksTheHandlerAndAnswersWhetherTicksFlow) {
    MonitorFixture f;
    std::vector<RefreshTick> ticks;
    f.monitor.refreshHandler = [&](const RefreshTick& tick) { ticks.push_back(tick); };
    EXPECT_FALSE(f.monitor.setCursorDemand(true));  // made, but no tick yet
    f.tick();
    EXPECT_EQ(ticks.size(), 1u);
    EXPECT_TRUE(f.monitor.setCursorDemand(true));
    // Withdrawing the demand still answers true, since ticks have been flowing. With no picture
    // either, the link then pauses and the next tick does not reach the handler.
    EXPECT_TRUE(f.monitor.setCursorDemand(false));
    f.tick();
    EXPECT_EQ(ticks.size(), 1u);
    EXPECT_TRUE(f.sources.back()->paused);
}

TEST(ViewRefreshMonitor, silentLinkIsMadeAgainAndLoggedButNotWhileHidden) {
    MonitorFixture f;
    f.monitor.frameDidArrive();
    f.clock.advance(TimeSpan::milliseconds(1100));
    // The arriving picture is what prompts the check: 1.1 s of silence exceeds the first patience
    // of 1 s.
    f.monitor.frameDidArrive();
    EXPECT_EQ(f.sources.size(), 2u);
    EXPECT_TRUE(f.log.contains("The display link gave no refresh for 1.1 s: made again"));

    f.hidden = true;
    f.monitor.windowVisibilityMayHaveChanged();
    // 30 s is far beyond the patience a second remake would need, so what holds the remake back is
    // the hidden window.
    f.clock.advance(TimeSpan::seconds(30));
    f.monitor.frameDidArrive();
    EXPECT_EQ(f.sources.size(), 2u);
}

TEST(ViewRefreshMonitor, anotherScreenEmptiesTheTimeline) {
    MonitorFixture f;
    f.monitor.screenMayHaveChanged();
    f.monitor.frameDidArrive();
    f.tick();
    f.clock.advance(TimeSpan::milliseconds(16));
    f.tick();
    // The same screen again leaves the samples alone; a different name drops them, because another
    // display has its own refresh times.
    f.monitor.screenMayHaveChanged();
    EXPECT_TRUE(f.timeline.grid(f.clock.now(), TimeSpan::seconds(2)));
    f.screen = "screen-1";
    f.monitor.screenMayHaveChanged();
    EXPECT_FALSE(f.timeline.grid(f.clock.now(), TimeSpan::seconds(2)));
}

TEST(ViewRefreshMonitor, panelWakeRemakesOnlyALinkThatNeverTicked) {
    MonitorFixture f;
    f.monitor.frameDidArrive();
    f.monitor.panelDidSleep();
    f.monitor.panelDidWake();
    EXPECT_EQ(f.sources.size(), 2u);
    EXPECT_TRUE(f.log.contains("The panel woke: the display link made again"));
    f.tick();
    f.clock.advance(TimeSpan::seconds(2));
    f.tick();  // idle: pauses
    // This link has ticked and is paused by now, so its silence is expected and the wake leaves it
    // alone.
    f.monitor.panelDidWake();
    EXPECT_EQ(f.sources.size(), 2u);
}

} // namespace
} // namespace ov::rendering::refresh_timeline_test
