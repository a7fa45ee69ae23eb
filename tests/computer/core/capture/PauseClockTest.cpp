/*
 * Drives a clock with explicit times, so nothing here waits or reads the real time. runningTime
 * leaves out paused stretches and stands still during one, while shifted gives the same value
 * outside a pause and nullopt inside it. Finished pauses are remembered, so times before them can
 * still be asked about.
 */
#include "computer/core/capture/PauseClock.h"

#include <gtest/gtest.h>

namespace ov::computer::pause_clock_test {
namespace {

TimeSpan pauseSeconds(double seconds) {
    return TimeSpan::seconds(seconds);
}

TEST(PauseClock, OneFinishedPause) {
    PauseClock clock;
    clock.pause(pauseSeconds(2));
    clock.resume(pauseSeconds(5));
    struct Case {
        double at;
        double running;
        std::optional<double> shifted;
    };
    // The pause covers 2 up to but not including 5: at 5 the clock runs again, still showing 2,
    // and at 6 it shows 6 - 3 = 3.
    const Case cases[] = {{1, 1, 1}, {2, 2, std::nullopt}, {3, 2, std::nullopt}, {4.9, 2, std::nullopt},
                          {5, 2, 2},  {6, 3, 3}};
    for (const auto& c : cases) {
        EXPECT_EQ(clock.runningTime(pauseSeconds(c.at)), pauseSeconds(c.running)) << c.at;
        const auto expected = c.shifted ? std::optional<TimeSpan>(pauseSeconds(*c.shifted)) : std::nullopt;
        EXPECT_EQ(clock.shifted(pauseSeconds(c.at)), expected) << c.at;
    }
}

TEST(PauseClock, ScriptedPausing) {
    PauseClock clock;
    EXPECT_EQ(clock.runningTime(pauseSeconds(7)), pauseSeconds(7));
    EXPECT_EQ(clock.shifted(pauseSeconds(7)), pauseSeconds(7));
    clock.resume(pauseSeconds(1));
    EXPECT_FALSE(clock.wasPaused()) << "resuming while running changes nothing";
    clock.pause(pauseSeconds(2));
    // A second pause is ignored, so the one begun at 2 still counts and the running time holds at
    // 2.
    clock.pause(pauseSeconds(3));
    EXPECT_TRUE(clock.isPaused());
    EXPECT_EQ(clock.runningTime(pauseSeconds(4)), pauseSeconds(2));
    EXPECT_EQ(clock.shifted(pauseSeconds(4)), std::nullopt);
    // Resuming before the pause began must not give it a negative length, which would add time.
    clock.resume(pauseSeconds(1));
    EXPECT_FALSE(clock.isPaused());
    EXPECT_TRUE(clock.wasPaused());
    EXPECT_EQ(clock.runningTime(pauseSeconds(4)), pauseSeconds(4)) << "closed with no length";
}

} // namespace
} // namespace ov::computer::pause_clock_test
