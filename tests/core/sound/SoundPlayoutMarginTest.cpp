/*
 * Checks how the sound playout margin moves in response to lateness, underruns and time. Each test
 * builds a margin for a link kind, feeds it lateness or underrun updates stamped with made-up
 * instants, and reads its public state directly. Recording only collects samples; the margin
 * itself moves when update runs with a later instant. Several tests overwrite margin or hasSettled
 * between updates, so the order of statements and the instants decide the expected numbers.
 */
#include "core/sound/SoundPlayoutMargin.h"

#include <gtest/gtest.h>


namespace ov::sound_playout_margin_test {
namespace {

constexpr TimeSpan ms(std::int64_t value) { return TimeSpan::milliseconds(value); }
// Converts milliseconds to the nanosecond count of an instant, so at(250) is 250,000,000 ns. The
// cast is unsigned, so a negative argument would wrap to a huge instant.
constexpr MonotonicInstant at(std::int64_t milliseconds) {
    return MonotonicInstant(static_cast<std::uint64_t>(milliseconds) * 1'000'000ULL);
}

TEST(SoundPlayoutMarginTest, FreshMarginPerLink) {
    const std::pair<LinkKind, TimeSpan> cases[] = {
        {LinkKind::wifi, ms(100)},       {LinkKind::ethernet, ms(60)}, {LinkKind::thunderbolt, ms(60)},
        {LinkKind::usbNetwork, ms(60)},  {LinkKind::deviceCable, ms(60)}, {LinkKind::remote, ms(100)},
        {LinkKind::unknown, ms(100)},
    };
    for (const auto& [link, start] : cases) {
        const SoundPlayoutMargin margin(link);
        EXPECT_EQ(margin.margin, start);
        EXPECT_FALSE(margin.hasSettled);
    }
}

// An underrun adds 15 ms up to the link's ceiling: 60 becomes 75, then 90 is cut to 80, where
// further underruns leave it.
TEST(SoundPlayoutMarginTest, UnderrunsRaiseUpToTheCeiling) {
    SoundPlayoutMargin margin(LinkKind::thunderbolt);
    const TimeSpan expected[] = {ms(75), ms(80), ms(80), ms(80), ms(80)};
    for (int i = 0; i < 5; ++i) {
        margin.update(at(i * 250), true);
        EXPECT_EQ(margin.margin, expected[i]) << "underrun " << i + 1;
    }
}

TEST(SoundPlayoutMarginTest, UpdateWithoutRecentLatenessChangesNothing) {
    SoundPlayoutMargin margin(LinkKind::wifi);
    margin.recurringStall = ms(50);
    margin.recordLateness(ms(5), at(0));
    // Twenty seconds later the only sample is too old to count. Without recent evidence the update
    // must leave both the margin and the recurring stall alone.
    margin.update(at(20'000), false);
    EXPECT_EQ(margin.margin, ms(100));
    EXPECT_EQ(margin.recurringStall, ms(50));
}

TEST(SoundPlayoutMarginTest, TinyLatenessLeadsToTheSteadyFloor) {
    SoundPlayoutMargin margin(LinkKind::ethernet);
    margin.margin = ms(10);
    margin.recordLateness(TimeSpan::microseconds(300), at(0));
    // A rise needs no elapsed time: this first update lifts 10 ms straight to the 30 ms floor,
    // because 0.3 ms of lateness asks for less than that.
    margin.update(at(0), false);
    EXPECT_EQ(margin.margin, ms(30)) << "a margin below the target jumps to it";
}

TEST(SoundPlayoutMarginTest, DecayIsSlowUntilSettledThenReturnsOverFiveSeconds) {
    SoundPlayoutMargin margin(LinkKind::wifi); // floor 60 ms
    margin.margin = ms(80);
    margin.recordLateness(ms(2), at(0));
    margin.update(at(0), false);
    EXPECT_EQ(margin.margin, ms(80)) << "no time has passed";
    // Before settling, the margin falls 1 ms per second, so one second takes 80 to 79.
    margin.update(at(1'000), false);
    EXPECT_EQ(margin.margin, ms(79));
    EXPECT_FALSE(margin.hasSettled);

    margin.hasSettled = true;
    margin.margin = ms(80);
    margin.update(at(2'000), false);
    EXPECT_EQ(margin.margin, ms(76)) << "20 ms over 5 s is 4 ms per second";
    margin.recordLateness(ms(2), at(8'000));
    // Six seconds exceed the five the return takes, so the fall would overshoot 60 and has to stop
    // there.
    margin.update(at(8'000), false);
    EXPECT_EQ(margin.margin, ms(60)) << "never below the target";

    // A stall in the window keeps the slow decay even after settling.
    margin.stalls.record(ms(40), at(8'000));
    margin.margin = ms(80);
    margin.update(at(9'000), false);
    EXPECT_EQ(margin.margin, ms(79));
}

TEST(SoundPlayoutMarginTest, SettlesWhenTheFallReachesTheTarget) {
    SoundPlayoutMargin margin(LinkKind::wifi);
    margin.margin = ms(61);
    margin.recordLateness(ms(2), at(0));
    margin.update(at(0), false);
    // Two seconds of slow decay would take 61 to 59. The fall stops at the 60 ms target, and
    // reaching it sets hasSettled.
    margin.update(at(2'000), false);
    EXPECT_EQ(margin.margin, ms(60));
    EXPECT_TRUE(margin.hasSettled);
}

TEST(SoundPlayoutMarginTest, StallIsCountedOnceByItsPeak) {
    // A stall of 150 ms followed by a burst of packets that queued behind it.
    SoundPlayoutMargin margin(LinkKind::wifi); // margin 100 ms, floor 60, ceiling 200
    MonotonicInstant now = at(0);
    for (int i = 0; i < 50; ++i) {
        margin.recordLateness(ms(10), now);
        now += ms(10);
    }
    margin.recordLateness(ms(150), now); // the stalled packet
    for (int drain = 140; drain > 10; drain -= 10) {
        margin.recordLateness(ms(drain), now); // the burst, each less late
    }
    EXPECT_EQ(margin.stalls.largest(1, now), ms(151));
    // The 13 packets that drain after the peak belong to the same stall, so there is no second
    // largest one.
    EXPECT_EQ(margin.stalls.largest(2, now), std::nullopt);
    // The burst is recorded at most just below the margin, so the percentile stays below it.
    const auto p = margin.lateness.percentile(1.0, now);
    ASSERT_TRUE(p);
    EXPECT_LE(*p, ms(151));
    EXPECT_LE(margin.lateness.percentile(0.9, now).value(), ms(100));
}

TEST(SoundPlayoutMarginTest, RecurringStallHoldsTheMarginAboveIt) {
    SoundPlayoutMargin margin(LinkKind::wifi);
    MonotonicInstant now = at(0);
    for (int stall = 0; stall < 2; ++stall) {
        for (int i = 0; i < 100; ++i) {
            margin.recordLateness(ms(5), now);
            now += ms(10);
        }
        margin.recordLateness(ms(130), now);
        // This packet is less late than the one before it, so it joins that backlog. The 5 ms
        // packets of the next round end the backlog and let a second stall count.
        margin.recordLateness(ms(110), now);
    }
    margin.update(now, false);
    EXPECT_EQ(margin.recurringStall, ms(131));
    // The recurring stall of 131 ms plus 15 ms gives 146 ms.
    EXPECT_EQ(margin.margin, ms(146));
}

TEST(SoundPlayoutMarginTest, TargetExcessAndLinkMargin) {
    SoundPlayoutMargin margin(LinkKind::thunderbolt);
    // The second argument wins here: 200 less 15 is 185, more than the 60 ms margin plus 10 ms of
    // output latency.
    EXPECT_EQ(margin.target(ms(10), ms(200), std::nullopt), ms(185));
    EXPECT_EQ(margin.target(ms(10), std::nullopt, std::nullopt), ms(70));
    EXPECT_EQ(margin.target(ms(10), std::nullopt, ms(90)), ms(100));

    margin.margin = ms(40);
    EXPECT_EQ(margin.excess(ms(100), std::nullopt), ms(60));
    // Being 40 ms above the margin is not yet reported as excess, while 60 ms above is.
    EXPECT_EQ(margin.excess(ms(80), std::nullopt), std::nullopt);
    EXPECT_EQ(margin.excess(ms(100), ms(120)), std::nullopt);

    EXPECT_EQ(SoundPlayoutMargin::linkMargin(ms(20)), ms(80));
    EXPECT_EQ(SoundPlayoutMargin::linkMargin(ms(150)), ms(250));
    // The largest time span gives the same 250 ms cap as 150 ms does, so the calculation must not
    // overflow.
    EXPECT_EQ(SoundPlayoutMargin::linkMargin(TimeSpan(INT64_MAX)), ms(250));
    EXPECT_EQ(SoundPlayoutMargin::linkMargin(std::nullopt), std::nullopt);
}

TEST(SoundPlayoutMarginTest, AdoptKeepsStateOnTheSameProfileOnly) {
    SoundPlayoutMargin margin(LinkKind::deviceCable);
    margin.update(at(0), true);
    // Both link kinds share a profile, so the raised 75 ms and the update time survive. Moving to
    // Wi-Fi below changes the profile and starts afresh.
    margin.adopt(LinkKind::thunderbolt);
    EXPECT_EQ(margin.margin, ms(75));
    EXPECT_EQ(margin.lastUpdate, at(0));
    margin.adopt(LinkKind::wifi);
    EXPECT_EQ(margin, SoundPlayoutMargin(LinkKind::wifi));
}

// A new run must not compare its first packet with the last one of the old run, yet the stalls
// already seen still count.
TEST(SoundPlayoutMarginTest, StartRunForgetsTheBacklogOnly) {
    SoundPlayoutMargin margin(LinkKind::wifi);
    margin.recordLateness(ms(150), at(0));
    margin.recordLateness(ms(140), at(0));
    ASSERT_TRUE(margin.backlogPeak);
    margin.startRun();
    EXPECT_FALSE(margin.previousLateness);
    EXPECT_FALSE(margin.backlogPeak);
    EXPECT_EQ(margin.stalls.largest(1, at(0)), ms(151));
}

} // namespace
} // namespace ov::sound_playout_margin_test
