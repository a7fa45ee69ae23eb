/*
 * Runs RefreshHandOff on a hand-driven clock and checks when offered pictures reach the target and
 * what is reported about them. Offers are placed on a grid of refresh windows derived from
 * RefreshTimeline samples: a second picture in one window may be held for the next, and quiet
 * windows may be filled by repeating the last picture. Held pictures and fills depend on wakes
 * from ManualMainScheduler, so they happen when a test moves time forward with at().
 * RecordingTarget keeps pictures, reports and call order for the assertions.
 */
#include "ports/testing/BlankPicture.h"
#include "rendering/handoff/RefreshHandOff.h"
#include "rendering/testing/ManualMainScheduler.h"

#include <gtest/gtest.h>

namespace ov::rendering::refresh_hand_off_test {
namespace {

constexpr MonotonicInstant gridOrigin(50'000'000'000);
// Nanoseconds, so one refresh at about 60 Hz is 16.667 ms.
constexpr TimeSpan refreshPeriod(16'666'667);

/// Records what the hand-off shows; takes pictures at the clock's now unless told to refuse.
struct RecordingTarget final : HandOffTarget {
    explicit RecordingTarget(ClockService& clock) : clock(clock) {}
    ClockService& clock;
    bool refuses = false;
    // Holds repeats as well as offered pictures, while `reports` receives offered pictures alone;
    // the fill test relies on the difference.
    std::vector<std::pair<std::uint64_t, MonotonicInstant>> shown;
    std::vector<PresentedFrame> reports;
    std::vector<std::string> calls;
    int arrivals = 0;

    void showOverlay(const std::optional<OverlayPicture>& overlay) override {
        calls.push_back(overlay ? "overlay" : "no overlay");
    }
    // The returned instant comes back as the report's enqueued stamp. An empty result means the
    // picture was not taken, and then neither a report nor a fill follows.
    std::optional<MonotonicInstant> showPicture(const DisplaySample& sample) override {
        calls.push_back("picture");
        if (refuses) {
            return std::nullopt;
        }
        shown.emplace_back(sample.sequence.value(), clock.now());
        return clock.now();
    }
    void pictureDidArrive() override { ++arrivals; }
    void reportShown(const PresentedFrame& frame) override { reports.push_back(frame); }
    void flushPicture(bool removing) override { calls.push_back(removing ? "flush removing" : "flush keeping"); }
};

DisplaySample pictureSample(std::uint64_t sequence) {
    DisplaySample sample;
    sample.sampleBuffer.picture = std::make_shared<ov::testing::BlankPicture>(PixelSize{16, 16});
    sample.sequence = FrameSequenceNumber(sequence);
    sample.standsAlone = true;
    return sample;
}

struct HandOffFixture {
    explicit HandOffFixture(bool holds = true, bool fills = false)
        : handOff(target, timeline, LatchEdge::viewLink, clock, holds, fills,
                  [this](std::function<void()> fired) { return main.makeWake(std::move(fired)); }) {
        // Two refreshes one period apart, the later one at the clock's starting point, so test
        // times count from a real refresh.
        timeline.record(RefreshSample{gridOrigin - refreshPeriod, refreshPeriod});
        timeline.record(RefreshSample{gridOrigin, refreshPeriod});
        clock.advanceTo(gridOrigin);
    }
    // Wakes that fall due on the way run at their own time, not at the end of the jump: going from
    // 12 ms to 40 ms still shows a held picture at 17.567 ms.
    void at(double millisecondsAfterOrigin) {
        main.advanceTo(gridOrigin + TimeSpan::milliseconds(millisecondsAfterOrigin));
    }

    ManualClock clock{MonotonicInstant(1), ManualClock::Sleeps::refused};
    ManualMainScheduler main{clock};
    RefreshTimeline timeline;
    std::shared_ptr<RecordingTarget> target = std::make_shared<RecordingTarget>(clock);
    // Must stay the last member: its initializer uses the target, timeline, clock and scheduler,
    // which are constructed in declaration order and destroyed in reverse.
    RefreshHandOff handOff;
};

TEST(RefreshHandOff, secondPictureInOneWindowIsHeldUntilTheNextWindowOpensAtMostSixMilliseconds) {
    struct Case {
        double secondOfferAt;  // ms after the grid's refresh; the first picture goes at 5 ms
        bool held;
        std::int64_t unshownBefore;
    };
    // Window 2 opens at one period + 0.9 ms = 17.567 ms.
    for (const Case c : {Case{12.0, true, 0}, Case{8.0, false, 1}, Case{11.5, false, 1}}) {
        HandOffFixture f;
        f.at(5);
        f.handOff.offer(pictureSample(1), std::nullopt);
        f.at(c.secondOfferAt);
        f.handOff.offer(pictureSample(2), std::nullopt);
        EXPECT_EQ(f.handOff.isHoldingPicture(), c.held) << c.secondOfferAt;
        // Far enough past 17.567 ms for the wake of a held picture to have run.
        f.at(40);
        ASSERT_EQ(f.target->reports.size(), 2u);
        const PresentedFrame& second = f.target->reports[1];
        EXPECT_EQ(second.waitedForRefresh, c.held);
        EXPECT_EQ(second.unshownBefore, c.unshownBefore) << c.secondOfferAt;
        const MonotonicInstant expectedShown =
            c.held ? gridOrigin + refreshPeriod + TimeSpan::microseconds(900)
                   : gridOrigin + TimeSpan::milliseconds(c.secondOfferAt);
        EXPECT_EQ(f.target->shown[1].second, expectedShown);
        EXPECT_LE(f.target->shown[1].second - (gridOrigin + TimeSpan::milliseconds(c.secondOfferAt)),
                  RefreshHandOffPlan::longestWait);
        // Shown in window w, the estimate is one refresh after the refresh that closes w.
        const std::int64_t w = c.held ? 2 : 1;
        // Held pictures get origin + 3 periods (50 ms), the others origin + 2 periods (33.3 ms).
        EXPECT_EQ(second.stamps.estimatedRefresh, gridOrigin + refreshPeriod * (w + 1));
        EXPECT_EQ(second.stamps.enqueued, expectedShown);
    }
}

TEST(RefreshHandOff, newerOfferShowsAHeldPictureAtOnce) {
    HandOffFixture f;
    f.at(5);
    f.handOff.offer(pictureSample(1), std::nullopt);
    f.at(12);
    f.handOff.offer(pictureSample(2), std::nullopt);
    ASSERT_TRUE(f.handOff.isHoldingPicture());
    // Before picture 2's own release at 17.567 ms. The new offer pushes it out at 13 ms instead of
    // replacing it, and it still reports that it waited.
    f.at(13);
    f.handOff.offer(pictureSample(3), std::nullopt);
    ASSERT_GE(f.target->reports.size(), 2u);
    EXPECT_EQ(f.target->reports[1].sequence, FrameSequenceNumber(2));
    EXPECT_TRUE(f.target->reports[1].waitedForRefresh);
    EXPECT_EQ(f.target->shown[1].second, gridOrigin + TimeSpan::milliseconds(13));
}

TEST(RefreshHandOff, withoutHoldingEveryOfferIsShownAtOnceAndNothingIsFilled) {
    // Fills are switched on here, yet without holding none is scheduled.
    HandOffFixture f(false, true);
    for (int i = 1; i <= 3; ++i) {
        f.at(5 + i);
        f.handOff.offer(pictureSample(static_cast<std::uint64_t>(i)), std::nullopt);
    }
    f.at(100);
    ASSERT_EQ(f.target->reports.size(), 3u);
    for (const auto& report : f.target->reports) {
        EXPECT_FALSE(report.waitedForRefresh);
    }
    EXPECT_EQ(f.target->shown.size(), 3u);
    EXPECT_FALSE(f.handOff.hasFill());
}

TEST(RefreshHandOff, fillsRepeatTheLastPictureOneMillisecondBeforeTheNextTwoWindowsClose) {
    HandOffFixture f(true, true);
    f.at(5);
    f.handOff.offer(pictureSample(1), std::nullopt);
    // Fresh samples keep the grid alive while the fills come due.
    f.timeline.record(RefreshSample{gridOrigin + refreshPeriod, refreshPeriod});
    f.at(60);
    ASSERT_EQ(f.target->shown.size(), 3u);
    EXPECT_EQ(f.target->reports.size(), 1u);  // repeats are not reported
    const TimeSpan closeLead = TimeSpan::microseconds(200) - TimeSpan::milliseconds(1);
    // A window closes 0.2 ms after its refresh and the fill comes 1 ms before that, so 0.8 ms
    // ahead of the refresh: 33.333 - 0.8 = 32.533 ms, then 49.2 ms.
    EXPECT_EQ(f.target->shown[1].second, gridOrigin + refreshPeriod * 2 + closeLead);
    EXPECT_EQ(f.target->shown[2].second, gridOrigin + refreshPeriod * 3 + closeLead);
    // Repeats count as arrivals too: one offer plus two fills.
    EXPECT_EQ(f.target->arrivals, 3);
    EXPECT_FALSE(f.handOff.hasFill());
}

TEST(RefreshHandOff, newerPictureCancelsRemainingFillsAndAnUnpredictableTimelineDropsThem) {
    {
        HandOffFixture f(true, true);
        f.at(5);
        f.handOff.offer(pictureSample(1), std::nullopt);
        f.at(31);  // first fill would come at 32.5 ms
        // 31 ms lies in window 2 (17.567 to 33.533 ms), which has had no picture yet, so this one
        // is shown without being held.
        f.handOff.offer(pictureSample(2), std::nullopt);
        EXPECT_EQ(f.target->shown.size(), 2u);
    }
    {
        HandOffFixture f(true, true);
        f.at(5);
        f.handOff.offer(pictureSample(1), std::nullopt);
        // With the samples gone there are no window times to aim at, so pending fills are dropped
        // rather than shown at a guessed moment.
        f.timeline.forget();
        f.at(60);
        EXPECT_EQ(f.target->shown.size(), 1u);
        EXPECT_FALSE(f.handOff.hasFill());
    }
}

TEST(RefreshHandOff, reofferedSequenceHidesNothingAndStaleGridGivesNoEstimate) {
    HandOffFixture f;
    f.at(5);
    f.handOff.offer(pictureSample(7), std::nullopt);
    f.at(7);
    f.handOff.applyOverlay(std::nullopt);
    // Both offers fall in window 1 and the next opening is 10.567 ms away, so this goes out at
    // once. A different sequence would count one unshown picture; the same sequence hides nothing.
    f.handOff.offer(pictureSample(7), std::nullopt);
    f.at(40);
    ASSERT_EQ(f.target->reports.size(), 2u);
    EXPECT_EQ(f.target->reports[1].unshownBefore, 0);

    HandOffFixture stale;
    // About 18 periods after the last recorded refresh the grid is too old to predict from. The
    // picture is still shown and reported, just without an estimate.
    stale.at(300);
    stale.handOff.offer(pictureSample(1), std::nullopt);
    ASSERT_EQ(stale.target->reports.size(), 1u);
    EXPECT_FALSE(stale.target->reports[0].stamps.estimatedRefresh);
}

TEST(RefreshHandOff, overlayIsAppliedBeforeItsPictureAndFlushShowsAWaitingPictureFirst) {
    HandOffFixture f;
    f.at(5);
    OverlayPicture overlay;
    f.handOff.offer(pictureSample(1), overlay);
    f.at(12);
    // An offer without an overlay leaves the current one alone: the expected calls contain no "no
    // overlay" entry.
    f.handOff.offer(pictureSample(2), std::nullopt);
    // Picture 2 is still waiting for 17.567 ms, so flush shows it first; otherwise it would appear
    // after the flush or be lost.
    f.handOff.flush(true);
    const std::vector<std::string> expected{"overlay", "picture", "picture", "flush removing"};
    EXPECT_EQ(f.target->calls, expected);
    EXPECT_TRUE(f.target->reports[1].waitedForRefresh);
}

TEST(RefreshHandOff, closeDropsAWaitingPictureAndRefusedPicturesAreNotReported) {
    HandOffFixture f;
    f.at(5);
    f.handOff.offer(pictureSample(1), std::nullopt);
    f.at(12);
    f.handOff.offer(pictureSample(2), std::nullopt);
    f.handOff.close();
    // Past the time at which the held picture would have been released, so one report proves that
    // close() dropped it.
    f.at(40);
    EXPECT_EQ(f.target->reports.size(), 1u);

    HandOffFixture refusing(true, true);
    refusing.target->refuses = true;
    refusing.at(5);
    refusing.handOff.offer(pictureSample(1), std::nullopt);
    EXPECT_TRUE(refusing.target->reports.empty());
    // Fills repeat a picture the target has taken; after a refusal there is none to repeat.
    EXPECT_FALSE(refusing.handOff.hasFill());
}

} // namespace
} // namespace ov::rendering::refresh_hand_off_test
