/*
 * Checks how the microphone margin starts from the link class, grows on underruns or jitter and
 * shrinks slowly, and how the transit floor forgets old readings. Instants are passed in by hand
 * through at(), so elapsed time is exact and nothing waits. Each margin test builds a margin,
 * feeds it jitter and updates in time order, then reads back the margin and the last accepted
 * update.
 */
#include "computer/core/devices/MicrophoneMargin.h"

#include <gtest/gtest.h>

namespace ov::microphone_margin_test {
namespace {

MonotonicInstant at(double seconds) { return MonotonicInstant{0} + TimeSpan::seconds(seconds); }
TimeSpan ms(double value) { return TimeSpan::milliseconds(value); }

TEST(MicrophoneMarginTest, StartsFromTheFloorsOfItsLinkClass) {
    struct Row {
        LinkKind link;
        double start, floor;
    };
    const Row rows[]{{LinkKind::thunderbolt, 20, 4}, {LinkKind::usbNetwork, 20, 4}, {LinkKind::deviceCable, 20, 4},
                     {LinkKind::ethernet, 30, 8},    {LinkKind::wifi, 50, 15},      {LinkKind::remote, 50, 15},
                     {LinkKind::unknown, 50, 15}};
    for (const auto& row : rows) {
        const MicrophoneMargin margin(row.link);
        EXPECT_EQ(margin.margin(), ms(row.start)) << toToken(row.link);
        EXPECT_EQ(margin.profile().start, ms(row.start));
        EXPECT_EQ(margin.profile().steadyFloor, ms(row.floor));
        EXPECT_EQ(margin.lastUpdate(), std::nullopt);
        EXPECT_EQ(margin.jitter(), SoundLatenessWindow());
    }
}

TEST(MicrophoneMarginTest, AdoptsOnlyAnotherLinkClass) {
    MicrophoneMargin margin(LinkKind::thunderbolt);
    margin.update(at(1), true);
    // Both links start at 20 ms with a 4 ms floor, so the margin raised to 30 ms is kept. Ethernet
    // has other numbers and drops all learned state.
    margin.adopt(LinkKind::usbNetwork);
    EXPECT_EQ(margin.margin(), ms(30));
    margin.adopt(LinkKind::ethernet);
    EXPECT_EQ(margin, MicrophoneMargin(LinkKind::ethernet));
}

TEST(MicrophoneMarginTest, UnderrunsRaiseUpToTheCeiling) {
    MicrophoneMargin margin(LinkKind::thunderbolt);
    for (int underrun = 1; underrun <= 15; ++underrun) {
        margin.update(at(underrun), true);
        // Each underrun adds 10 ms to the 20 ms start: the first gives 30, the thirteenth reaches
        // 150, and the last two stay there.
        EXPECT_EQ(margin.margin(), ms(std::min(20.0 + 10.0 * underrun, 150.0)));
    }
}

TEST(MicrophoneMarginTest, FollowsTheJitterAndShrinksSlowly) {
    MicrophoneMargin margin(LinkKind::thunderbolt);
    margin.recordJitter(ms(1), at(10));
    margin.update(at(10), false); // the first update runs at once with no elapsed time
    EXPECT_EQ(margin.margin(), ms(20));
    EXPECT_EQ(margin.lastUpdate(), at(10));
    margin.update(at(10.1), false); // too soon
    EXPECT_EQ(margin.lastUpdate(), at(10));
    margin.update(at(10.5), false);
    // The refused update at 10.1 did not move the last update, so 0.5 s have elapsed since 10 and
    // the margin gives up 0.125 ms.
    EXPECT_EQ(margin.margin(), ms(20) - ms(0.125));
    margin.update(at(200), false); // the jitter slices have aged out: no value, the margin stays
    EXPECT_EQ(margin.margin(), ms(20) - ms(0.125));

    MicrophoneMargin high(LinkKind::wifi);
    high.recordJitter(ms(300), at(10));
    high.update(at(10), false);
    // Growth is not slowed as shrinking is: the first update jumps from 50 ms straight to the 150
    // ms ceiling, although the jitter is 300 ms.
    EXPECT_EQ(high.margin(), ms(150));
}

TEST(MicrophoneTransitFloorTest, KeepsTheLeastTransitOfTheLastTenSeconds) {
    MicrophoneTransitFloor floor;
    EXPECT_EQ(floor.floor(at(5)), std::nullopt);
    floor.record(ms(3), at(12.3));
    floor.record(ms(5), at(21.9));
    EXPECT_EQ(floor.floor(at(21.9)), ms(3));
    // The 3 ms reading is only 9.7 s old here but already gone. That fits whole-second slices,
    // where second 12 leaves as second 22 begins.
    EXPECT_EQ(floor.floor(at(22.0)), ms(5));
    // Arrival at 1 s less a stamp of 2 s gives -1 s; a negative transit is kept, not clamped to
    // zero.
    EXPECT_EQ(MicrophoneTransitFloor::transit(2'000'000'000, at(1)), TimeSpan::seconds(-1L));
}

} // namespace
} // namespace ov::microphone_margin_test
