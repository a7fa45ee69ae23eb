/*
 * Checks saturating integer helpers, which convert doubles, add, subtract, multiply, negate and
 * divide rounding up. At the limits of a type the checks expect the nearest representable value,
 * where plain signed arithmetic would overflow with undefined behaviour. The helpers are
 * stateless, so the tests can run in any order.
 */
#include "core/time/Saturating.h"

#include <gtest/gtest.h>

#include <limits>

namespace ov::saturating_test {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

TEST(SaturatingTest, DoubleToInt64RoundsHalfAwayAndClampsAtBothEnds) {
    struct Case {
        double input;
        std::int64_t expected;
    };
    // Flooring the input plus 0.5 would fail two rows: 0.49999999999999994 + 0.5 rounds to 1.0,
    // and 2^52 + 1 + 0.5 is a tie that rounds to 2^52 + 2. No double equals kMax, which converts
    // to 2^63, so the upper clamp must already act at 2^63, while 2^63 - 1024 still converts
    // exactly.
    const Case cases[] = {
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {2.5, 3},
        {-2.5, -3},
        {2.4999, 2},
        {9223372036854775808.0, kMax},  // 2^63
        {-9223372036854775808.0, kMin}, // -2^63
        {std::numeric_limits<double>::infinity(), kMax},
        {-std::numeric_limits<double>::infinity(), kMin},
        {1e300, kMax},
        {-1e300, kMin},
        {0.0, 0},
        {-0.5, -1},
        {0.49999999999999994, 0},                             // the largest double below one half
        {4503599627370497.0, 4503599627370497},               // 2^52 + 1: already whole
        {9223372036854774784.0, 9223372036854774784},         // the largest double below 2^63
        {-9223372036854774784.0, -9223372036854774784},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(saturatingInt64(c.input), c.expected) << c.input;
    }
    static_assert(saturatingInt64(2.5) == 3 && saturatingInt64(-7.5) == -8, "evaluated in constant expressions too");
}

TEST(SaturatingTest, AddingSaturatingStopsAtTheBounds) {
    EXPECT_EQ(addingSaturating(kMax, std::int64_t{1}), kMax);
    EXPECT_EQ(addingSaturating(kMin, std::int64_t{-1}), kMin);
    EXPECT_EQ(addingSaturating(std::int64_t{5}, std::int64_t{-7}), -2);
    EXPECT_EQ(addingSaturating(std::int32_t{2147483647}, std::int32_t{1}), 2147483647);
}

TEST(SaturatingTest, ProductsSaturateInTheDirectionOfTheExactSign) {
    constexpr std::int64_t twoTo62 = std::int64_t{1} << 62;
    EXPECT_EQ(multiplyingSaturating(twoTo62, std::int64_t{4}), kMax);
    EXPECT_EQ(multiplyingSaturating(twoTo62, std::int64_t{-4}), kMin);
    EXPECT_EQ(multiplyingSaturating(-twoTo62, std::int64_t{-4}), kMax);
    EXPECT_EQ(negatingSaturating(kMin), kMax);
    EXPECT_EQ(subtractingSaturating(kMin, std::int64_t{1}), kMin);
    EXPECT_EQ(subtractingSaturating(kMax, std::int64_t{-1}), kMax);
}

TEST(SaturatingTest, CeilingDivisionRoundsTowardsPositiveInfinityWithoutOverflow) {
    struct Case { std::int64_t value; std::int64_t divisor; std::int64_t quotient; };
    // Adding divisor - 1 before dividing would overflow for kMax. Negative quotients already round
    // up by C++ truncation: -3 / 2 is -1, so only positive inexact ones need one more.
    for (const Case& c : {Case{7, 2, 4}, Case{8, 2, 4}, Case{0, 16, 0}, Case{1, 16, 1}, Case{-3, 2, -1},
                          Case{-4, 2, -2}, Case{kMax, 2, kMax / 2 + 1}, Case{kMin, 3, kMin / 3}}) {
        EXPECT_EQ(ceilingDivision(c.value, c.divisor), c.quotient) << c.value << " / " << c.divisor;
    }
}

} // namespace
} // namespace ov::saturating_test
