/*
 * Drives the loop that keeps sound playback in step by answering each measured time error with a
 * rate correction in parts per million or, for large errors, with frames to trim or insert. Each
 * call to correct takes the error, the instant, a feed-forward rate and the format, and updates
 * integral, ownShare and rate for the next call. Results therefore depend on the order and spacing
 * of the instants, and tests that need a clean start build a new loop.
 */
#include "core/sound/SoundDriftLoop.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ov::sound_drift_loop_test {
namespace {

constexpr TimeSpan ms(std::int64_t value) { return TimeSpan::milliseconds(value); }
// Converts to nanoseconds. The cast to unsigned means the argument must not be negative, or it
// would wrap to a huge instant.
constexpr MonotonicInstant at(std::int64_t milliseconds) {
    return MonotonicInstant(static_cast<std::uint64_t>(milliseconds) * 1'000'000ULL);
}

TEST(SoundRateCorrectionTest, ClampsAndReadsAsRateAndText) {
    // NaN passes through ordinary comparisons unclamped, so it needs its own rule: it becomes no
    // correction, which is a rate of exactly 1.
    EXPECT_EQ(SoundRateCorrection(std::nan("")).partsPerMillion(), 0);
    EXPECT_EQ(SoundRateCorrection(std::nan("")).rate(), 1);
    EXPECT_EQ(SoundRateCorrection(2'000).partsPerMillion(), 1'300);
    EXPECT_EQ(SoundRateCorrection(-2'000).partsPerMillion(), -1'300);
    // The rate is 1 + ppm / 1,000,000, so 500 ppm gives 1.0005.
    EXPECT_DOUBLE_EQ(SoundRateCorrection(500).rate(), 1.0005);
    EXPECT_EQ(SoundRateCorrection(12.5).description(), "12.5 ppm");
    EXPECT_EQ(SoundRateCorrection(-3).description(), "-3 ppm");
}

TEST(SoundDriftLoopTest, BandEdgeDecidesBetweenSlewAndFrames) {
    SoundDriftLoop loop;
    // The edge itself still belongs to the band: exactly 40 ms is corrected by rate alone.
    const auto inside = loop.correct(ms(40), at(0), 0, SoundFormat::wire);
    EXPECT_EQ(inside.adjustment, std::nullopt);
    SoundDriftLoop beyond;
    // One unit more leaves the band and trims the whole error, not just the excess: 40 ms at 48
    // frames per millisecond is 1,920 frames.
    const auto outside = beyond.correct(ms(40) + TimeSpan(1), at(0), 0, SoundFormat::wire);
    EXPECT_EQ(outside.adjustment, SoundTimelineAdjustment::trim(1'920));
}

TEST(SoundDriftLoopTest, LargeNegativeErrorInsertsAndAnswersTheIntegralAlone) {
    SoundDriftLoop loop;
    loop.integral = 42;
    // 100 ms times 48 frames is 4,800, inserted because the error is negative. The feed-forward of
    // 900 is left out of this answer, and the integral of 42 survives the jump.
    const auto answer = loop.correct(ms(-100), at(0), 900, SoundFormat::wire);
    EXPECT_EQ(answer.adjustment, SoundTimelineAdjustment::insert(4'800));
    EXPECT_EQ(answer.rate.partsPerMillion(), 42);
    EXPECT_EQ(loop.ownShare, 42);
    EXPECT_EQ(loop.rate, answer.rate);
}

// The first call has no earlier instant and so no elapsed time to integrate over. The proportional
// part is about 0.6283 ppm per microsecond: 100 microseconds give 62.83, while 10 ms would give
// 6,283 and is held at the loop's own limit of 300.
TEST(SoundDriftLoopTest, FirstStepIsProportionalOnly) {
    SoundDriftLoop small;
    EXPECT_NEAR(small.correct(TimeSpan::microseconds(std::int64_t{100}), at(0), 0, SoundFormat::wire).rate.partsPerMillion(),
                62.83, 0.01);
    EXPECT_EQ(small.integral, 0);
    SoundDriftLoop big;
    EXPECT_EQ(big.correct(ms(10), at(0), 0, SoundFormat::wire).rate.partsPerMillion(), 300);
    EXPECT_EQ(big.integral, 0);
}

TEST(SoundDriftLoopTest, StepsLongerThanASecondIntegrateAsOne) {
    SoundDriftLoop a;
    SoundDriftLoop b;
    const TimeSpan error = TimeSpan::microseconds(std::int64_t{100});
    a.correct(error, at(0), 0, SoundFormat::wire);
    b.correct(error, at(0), 0, SoundFormat::wire);
    // Five seconds count as one, so a long gap between calls cannot make the integral leap. One
    // second at 100 microseconds adds about 9.87 ppm.
    a.correct(error, at(5'000), 0, SoundFormat::wire);
    b.correct(error, at(1'000), 0, SoundFormat::wire);
    EXPECT_EQ(a.integral, b.integral);
    EXPECT_NEAR(a.integral, 9.87, 0.01);
}

TEST(SoundDriftLoopTest, SaturatedLoopDoesNotWindUpButUnwinds) {
    SoundDriftLoop loop;
    loop.correct(ms(10), at(0), 0, SoundFormat::wire);
    loop.correct(ms(10), at(1'000), 0, SoundFormat::wire);
    EXPECT_EQ(loop.integral, 0) << "p + i beyond the limit with the error: integral held";
    // Set by hand to reach the negative side. The next error of -1 ms gives p = -628.3, and -628.3
    // + 250 = -378.3 is still past -300 in the direction of the error, so nothing is integrated.
    loop.integral = 250;
    loop.correct(ms(-1), at(2'000), 0, SoundFormat::wire);
    EXPECT_EQ(loop.integral, 250) << "p + i still beyond the limit with the error";
    // Now p is -62.83 and the sum of about 187 lies within the limit, so the integral falls by
    // 9.87 to 240.13. ownShare is built from the updated integral.
    loop.correct(TimeSpan::microseconds(std::int64_t{-100}), at(3'000), 0, SoundFormat::wire);
    EXPECT_NEAR(loop.integral, 240.13, 0.01) << "within the limit: integrates";
    EXPECT_NEAR(loop.ownShare, 240.13 - 62.83, 0.01);
}

TEST(SoundDriftLoopTest, FeedForwardIsAddedAndClamped) {
    SoundDriftLoop loop;
    // With no error the answer is the feed-forward alone. It is bound by the 1,300 ppm of
    // SoundRateCorrection, not by the 300 ppm that limits the loop's own share.
    EXPECT_EQ(loop.correct(TimeSpan::zero, at(0), 2'000, SoundFormat::wire).rate.partsPerMillion(), 1'300);
    EXPECT_EQ(loop.correct(TimeSpan::zero, at(250), -20, SoundFormat::wire).rate.partsPerMillion(), -20);
}

TEST(SoundDriftLoopTest, RestartEmptiesAndAnEarlierInstantIntegratesNothing) {
    SoundDriftLoop loop;
    const TimeSpan error = TimeSpan::microseconds(std::int64_t{100});
    loop.correct(error, at(1'000), 0, SoundFormat::wire);
    loop.correct(error, at(2'000), 0, SoundFormat::wire);
    ASSERT_NE(loop.integral, 0);
    const double integral = loop.integral;
    // This instant lies before the last one. Taken as elapsed time it would be negative and would
    // pull the integral back, so it must count as nothing.
    loop.correct(error, at(500), 0, SoundFormat::wire);
    EXPECT_EQ(loop.integral, integral);
    loop.restart();
    EXPECT_EQ(loop, SoundDriftLoop{});
}

} // namespace
} // namespace ov::sound_drift_loop_test
