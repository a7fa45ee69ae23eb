/*
 * Checks the four-timestamp clock comparison between two machines. A sample holds the prober's
 * send and receive instants around the replier's two, and the estimator keeps a short window of
 * accepted samples and answers from the one with the shortest round trip. The prober's role
 * decides the sign, so that the result reads as computer minus display from either side.
 */
#include "core/session/ClockOffsetEstimator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace ov::clock_offset_estimator_test {
namespace {

MonotonicInstant msAt(std::uint64_t ms) { return MonotonicInstant(ms * 1'000'000ULL); }

/// A sample with the given round trip (on the wire) and the computer's clock ahead by `offsetMs`.
ClockSample sample(std::uint64_t sentMs, std::int64_t roundTripNs, std::int64_t offsetMs) {
    const MonotonicInstant sent = msAt(sentMs);
    // Half of the round trip passes before arrival, so both directions take equally long and the
    // estimate should give back exactly offsetMs. The replier then holds the probe for 1 ms, which
    // is added to the return instant too and must not count as travel time.
    const MonotonicInstant arrived = sent + TimeSpan(roundTripNs / 2) + TimeSpan::milliseconds(offsetMs);
    const MonotonicInstant replied = arrived + TimeSpan::milliseconds(std::int64_t{1});
    const MonotonicInstant back = sent + TimeSpan(roundTripNs) + TimeSpan::milliseconds(std::int64_t{1});
    return {sent, arrived, replied, back};
}

TEST(ClockOffsetEstimatorTest, WorkedExampleFromBothSides) {
    // Round trip: (1022 - 1000) - (5012 - 5010) = 20 ms. Offset: ((5010 - 1000) + (5012 - 1022)) /
    // 2 = (4010 + 3990) / 2 = 4000 ms. The uncertainty is half the round trip, 10 ms.
    const ClockSample s{msAt(1'000), msAt(5'010), msAt(5'012), msAt(1'022)};
    EXPECT_EQ(s.roundTrip(), TimeSpan::milliseconds(std::int64_t{20}));
    ClockOffsetEstimator display(Role::display);
    ASSERT_TRUE(display.add(s));
    EXPECT_EQ(display.estimate(), (ClockOffsetEstimate{TimeSpan::milliseconds(std::int64_t{4'000}), TimeSpan::milliseconds(std::int64_t{20})}));
    EXPECT_EQ(display.estimate()->uncertainty(), TimeSpan::milliseconds(std::int64_t{10}));
    ClockOffsetEstimator computer(Role::computer);
    computer.add(s);
    // The same instants probed by the computer make the display the one that is ahead, hence the
    // flipped sign.
    EXPECT_EQ(computer.estimate()->computerMinusDisplay, TimeSpan::milliseconds(std::int64_t{-4'000}));
}

TEST(ClockOffsetEstimatorTest, AcceptanceBoundsOfTheRoundTrip) {
    struct Case {
        std::int64_t roundTripNs;
        bool accepted;
    };
    // The accepted range includes 0 and excludes 2 s, tested one nanosecond to either side. A
    // negative round trip means the replier claims to have held the probe for longer than the
    // prober waited.
    const Case cases[] = {{0, true}, {1'999'999'999, true}, {2'000'000'000, false}, {-1, false}};
    for (const auto& c : cases) {
        ClockOffsetEstimator estimator(Role::display);
        EXPECT_EQ(estimator.add(sample(10'000, c.roundTripNs, 3)), c.accepted) << c.roundTripNs;
        EXPECT_EQ(estimator.samples().size(), c.accepted ? 1U : 0U);
        EXPECT_EQ(estimator.estimate().has_value(), c.accepted);
    }
}

TEST(ClockOffsetEstimatorTest, RejectedSampleChangesNothing) {
    ClockOffsetEstimator estimator(Role::display);
    estimator.add(sample(10'000, 5'000'000, 7));
    const auto before = estimator;
    // A 3 s round trip is too long. Comparing whole estimators shows that neither the window nor
    // the estimate moved.
    EXPECT_FALSE(estimator.add(sample(11'000, 3'000'000'000, 99)));
    EXPECT_EQ(estimator, before);
}

TEST(ClockOffsetEstimatorTest, KeepsTheNewestFifteenInOrder) {
    ClockOffsetEstimator estimator(Role::display);
    for (std::uint64_t i = 0; i < 40; ++i) {
        estimator.add(sample(10'000 + i, 1'000'000, static_cast<std::int64_t>(i)));
        EXPECT_LE(estimator.samples().size(), 15U);
    }
    ASSERT_EQ(estimator.samples().size(), 15U);
    // Of the samples 0 to 39 the last fifteen remain, so the oldest one kept is 25.
    EXPECT_EQ(estimator.samples().front(), sample(10'025, 1'000'000, 25));
    EXPECT_EQ(estimator.samples().back(), sample(10'039, 1'000'000, 39));
}

TEST(ClockOffsetEstimatorTest, ShortestRoundTripWinsAndTiesGoToTheNewest) {
    ClockOffsetEstimator estimator(Role::display);
    estimator.add(sample(10'000, 8'000'000, 1));
    estimator.add(sample(10'100, 2'000'000, 2));
    estimator.add(sample(10'200, 6'000'000, 3));
    EXPECT_EQ(estimator.estimate()->computerMinusDisplay, TimeSpan::milliseconds(std::int64_t{2}));
    estimator.add(sample(10'300, 2'000'000, 4));
    // The sample at 10,300 ties with the 2 ms one at 10,100, and the newer one replaces it as the
    // best.
    EXPECT_EQ(estimator.estimate()->computerMinusDisplay, TimeSpan::milliseconds(std::int64_t{4}));
    estimator.reset();
    EXPECT_EQ(estimator.estimate(), std::nullopt);
    // A reset drops the samples but keeps the role, so the sign stays right for later samples.
    EXPECT_EQ(estimator.prober(), Role::display);
}

TEST(ClockOffsetEstimatorTest, FarApartInstantsSaturateInsteadOfWrapping) {
    constexpr auto top = std::numeric_limits<std::uint64_t>::max();
    const ClockSample s{MonotonicInstant(0), MonotonicInstant(top), MonotonicInstant(top), MonotonicInstant(0)};
    // Both clocks stand still during the exchange, so 0 - 0 gives zero however far apart they are.
    EXPECT_EQ(s.roundTrip(), TimeSpan::zero);
    // Both halves saturate at the largest span; their sum saturates too before halving.
    EXPECT_EQ(s.replierMinusProber(), TimeSpan(std::numeric_limits<std::int64_t>::max() / 2));
}

} // namespace
} // namespace ov::clock_offset_estimator_test
