/*
 * Checks the value types for instants, spans, rates, counts and fractions: their arithmetic, unit
 * conversions, descriptions and JSON forms. Instants hold unsigned 64-bit nanoseconds and spans
 * signed ones, so the tests of mixed arithmetic concentrate on where the two ranges stop
 * overlapping. Results outside a range are expected to stop at its nearest end, and not-a-number
 * to become zero. Most tables are built first and compared in a loop afterwards, with the case
 * streamed into the failure message where it has a name or number.
 */
#include "core/time/BitRate.h"
#include "core/time/ByteCount.h"
#include "core/time/FrameRate.h"
#include "core/time/MonotonicInstant.h"
#include "core/time/ProgressFraction.h"
#include "core/time/RefreshRate.h"
#include "core/time/TimeSpan.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <unordered_set>

namespace ov::time_values_test {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::uint64_t kLatest = std::numeric_limits<std::uint64_t>::max();

TEST(MonotonicInstantTest, SpanArithmeticSaturatesAtBothEnds) {
    struct Case {
        const char* name;
        MonotonicInstant result;
        std::uint64_t expected;
    };
    const MonotonicInstant zero{0};
    const MonotonicInstant latest{kLatest};
    // A span can be negative, so both operators must be able to move either way: 10 + (-3) is 7.
    // 2^63 plus the minimum span lands exactly on 0, which needs the full magnitude 2^63 although
    // no positive span can hold it.
    const Case cases[] = {
        {"0 - 1 s", zero - TimeSpan::seconds(std::int64_t{1}), 0},
        {"latest + 1 s", latest + TimeSpan::seconds(std::int64_t{1}), kLatest},
        {"5 + 0", MonotonicInstant{5} + TimeSpan::zero, 5},
        {"10 + (-3)", MonotonicInstant{10} + TimeSpan(-3), 7},
        {"10 + (-10)", MonotonicInstant{10} + TimeSpan(-10), 0},
        {"2^63 + min span", MonotonicInstant{1ULL << 63} + TimeSpan(kMin), 0},
        // Subtracting the most negative span adds 2^63 - 1, not 2^63.
        {"1 - min span", MonotonicInstant{1} - TimeSpan(kMin), 1ULL + static_cast<std::uint64_t>(kMax)},
        {"latest - min span", latest - TimeSpan(kMin), kLatest},
        {"0 - min span", zero - TimeSpan(kMin), static_cast<std::uint64_t>(kMax)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.result.nanoseconds(), c.expected) << c.name;
    }
}

TEST(MonotonicInstantTest, DifferenceOfInstantsSaturatesToTheSpanRange) {
    struct Case {
        std::uint64_t later;
        std::uint64_t earlier;
        std::int64_t expected;
    };
    // The distance can be as large as 2^64 - 1, twice what a span holds, so casting the unsigned
    // difference would give the wrong sign: 0 - kLatest would wrap to 1 instead of kMin. A
    // distance of exactly 2^63 backwards still fits, as kMin.
    const Case cases[] = {
        {0, kLatest, kMin},
        {kLatest, 0, kMax},
        {5, 7, -2},
        {7, 5, 2},
        {0, 1ULL << 63, kMin},            // distance exactly 2^63
        {0, (1ULL << 63) - 1, -kMax},     // distance 2^63 - 1
    };
    for (const auto& c : cases) {
        const MonotonicInstant later{c.later};
        const MonotonicInstant earlier{c.earlier};
        EXPECT_EQ((later - earlier).nanoseconds(), c.expected) << c.later << " - " << c.earlier;
        EXPECT_EQ(later.timeSpan(earlier), later - earlier);
    }
}

TEST(TimeSpanTest, UnitConstructorsSaturateStepByStep) {
    // 106'752 days are 9'223'372'800 s, just over the 9'223'372'036 s that fit in 64-bit
    // nanoseconds; one day less fits exactly.
    EXPECT_EQ(TimeSpan::days(std::int64_t{106'752}).nanoseconds(), kMax);
    EXPECT_EQ(TimeSpan::days(std::int64_t{106'751}).nanoseconds(), 9'223'286'400'000'000'000);
    EXPECT_EQ(TimeSpan::days(std::int64_t{-106'752}).nanoseconds(), kMin);
    // Wrapping would hide this overflow completely: -2^62 * 60 is -15 * 2^64, which is 0 modulo
    // 2^64. Once a step has saturated, the following factors must leave it at the bound.
    EXPECT_EQ(TimeSpan::minutes(-(std::int64_t{1} << 62)).nanoseconds(), kMin);
    EXPECT_EQ(TimeSpan::hours(std::int64_t{2}).nanoseconds(), 7'200'000'000'000);
    EXPECT_EQ(TimeSpan::microseconds(std::int64_t{3}).nanoseconds(), 3'000);
    EXPECT_EQ(TimeSpan::milliseconds(std::int64_t{kMax}).nanoseconds(), kMax);
}

TEST(TimeSpanTest, NegationMagnitudeAndProductsSaturate) {
    const TimeSpan most{kMin};
    // The range has one more negative value than positive ones, so the magnitude of kMin is 2^63
    // and stops at kMax, one nanosecond short.
    EXPECT_EQ(most.magnitude().nanoseconds(), kMax);
    EXPECT_EQ((-most).nanoseconds(), kMax);
    EXPECT_EQ(TimeSpan(-5).magnitude().nanoseconds(), 5);
    const TimeSpan twoTo62{std::int64_t{1} << 62};
    EXPECT_EQ((twoTo62 * 4).nanoseconds(), kMax);
    EXPECT_EQ((twoTo62 * -4).nanoseconds(), kMin);
    EXPECT_EQ((TimeSpan(kMax) + TimeSpan(1)).nanoseconds(), kMax);
    EXPECT_EQ((TimeSpan(kMin) - TimeSpan(1)).nanoseconds(), kMin);
    EXPECT_TRUE(TimeSpan(-1).isNegative());
    EXPECT_FALSE(TimeSpan::zero.isNegative());
    EXPECT_LT(TimeSpan(-1), TimeSpan::zero);
}

TEST(TimeSpanTest, DoubleConstructorsRoundHalfAwayAndSaturate) {
    struct Case {
        TimeSpan span;
        std::int64_t expected;
    };
    // Rounding takes place in nanoseconds, after scaling: 0.0000025 ms is 2.5 ns and becomes 3,
    // and 0.0000004 ms is 0.4 ns and becomes 0.
    const Case cases[] = {
        {TimeSpan::milliseconds(std::nan("")), 0},
        {TimeSpan::seconds(std::numeric_limits<double>::infinity()), kMax},
        {TimeSpan::seconds(-std::numeric_limits<double>::infinity()), kMin},
        {TimeSpan::milliseconds(0.0000025), 3},
        {TimeSpan::milliseconds(-0.0000025), -3},
        {TimeSpan::milliseconds(0.0000004), 0},
        {TimeSpan::seconds(1.5), 1'500'000'000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.span.nanoseconds(), c.expected);
    }
    EXPECT_DOUBLE_EQ(TimeSpan(1'500'000).milliseconds(), 1.5);
    EXPECT_DOUBLE_EQ(TimeSpan(2'500'000'000).seconds(), 2.5);
}

TEST(TimeValuesTest, DescriptionsUseShortestDecimalsWithOneFractionDigitForWholes) {
    struct Case {
        std::string text;
        std::string expected;
    };
    // Spans and bit rates keep a fraction digit even for whole values, so 2'000'000 ns reads "2.0
    // ms", while frame rates, byte counts and instants print as plain integers.
    const Case cases[] = {
        {TimeSpan(1'500'000).description(), "1.5 ms"},
        {TimeSpan(2'000'000).description(), "2.0 ms"},
        {TimeSpan(16'666'666).description(), "16.666666 ms"},
        {TimeSpan(-1'500'000).description(), "-1.5 ms"},
        {TimeSpan::zero.description(), "0.0 ms"},
        {BitRate(200'000'000).description(), "200.0 Mbit/s"},
        {BitRate::megabitsPerSecond(1.5).description(), "1.5 Mbit/s"},
        {ByteCount(4096).description(), "4096 B"},
        {FrameRate(60).description(), "60 fps"},
        {RefreshRate::sixtyHertz.description(), "60 Hz"},
        {ProgressFraction(0.5).description(), "0.5"},
        {MonotonicInstant(42).description(), "42 ns"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.text, c.expected);
    }
}

TEST(TimeValuesTest, RatesAndCounts) {
    EXPECT_EQ(BitRate::megabitsPerSecond(1.5).bitsPerSecond(), 1'500'000);
    EXPECT_EQ(BitRate::gigabitsPerSecond(2.0).bitsPerSecond(), 2'000'000'000);
    EXPECT_DOUBLE_EQ(BitRate(250'000'000).gigabitsPerSecond(), 0.25);
    // Megabytes are binary here, 3 * 1'048'576 bytes, whereas the megabits and gigabits above are
    // decimal.
    EXPECT_DOUBLE_EQ(ByteCount(3'145'728).megabytes(), 3.0);

    struct IntervalCase {
        std::int64_t fps;
        std::optional<std::int64_t> nanoseconds;
    };
    // The interval is one second divided by the rate and truncated: 1'000'000'000 / 7 gives
    // 142'857'142. A rate above one per nanosecond therefore yields an interval of 0, which is
    // still a value; only rates of zero or below yield none.
    const IntervalCase intervals[] = {
        {0, std::nullopt}, {-30, std::nullopt}, {60, 16'666'666}, {7, 142'857'142}, {2'000'000'000, 0},
    };
    for (const auto& c : intervals) {
        const auto interval = FrameRate(c.fps).frameInterval();
        // The assertion ends the test on a mismatch, so the expected optional is dereferenced
        // below only when it holds a value.
        ASSERT_EQ(interval.has_value(), c.nanoseconds.has_value()) << c.fps;
        if (interval) {
            EXPECT_EQ(interval->nanoseconds(), *c.nanoseconds) << c.fps;
        }
    }
    EXPECT_FALSE(FrameRate(0).isValid());
    EXPECT_TRUE(RefreshRate(1).isValid());
    EXPECT_FALSE(RefreshRate(0).isValid());
}

TEST(TimeValuesTest, ProgressFractionClampsAndTreatsNegativeZeroAsZero) {
    EXPECT_EQ(ProgressFraction(1.7).value(), 1.0);
    EXPECT_EQ(ProgressFraction(-0.2).value(), 0.0);
    EXPECT_EQ(ProgressFraction(std::nan("")).value(), 0.0);
    // IEEE comparison treats -0.0 and 0.0 as equal although their bits differ. Equal values must
    // also hash alike, or lookups in unordered containers would miss them.
    EXPECT_EQ(ProgressFraction(-0.0), ProgressFraction::none);
    EXPECT_EQ(std::hash<ProgressFraction>{}(ProgressFraction(-0.0)), std::hash<ProgressFraction>{}(ProgressFraction::none));
    EXPECT_TRUE(ProgressFraction(0.2) < ProgressFraction(0.3));
}

TEST(TimeValuesTest, StoredFormsAreBareIntegersAndOtherKindsAreRefused) {
    nlohmann::json json = TimeSpan(-42);
    EXPECT_EQ(json.dump(), "-42");
    EXPECT_EQ(nlohmann::json::parse("1500000").get<BitRate>(), BitRate(1'500'000));
    EXPECT_EQ(nlohmann::json::parse("60").get<FrameRate>(), FrameRate(60));
    // The library's own conversion to a 64-bit integer would cut 1.5 down to 1 and cast 2^64 - 1
    // to -1 without an exception, so the value type has to check the kind and range of the number
    // itself.
    for (const char* bad : {"true", "1.5", "\"60\"", "null", "18446744073709551615"}) {
        EXPECT_THROW((void)nlohmann::json::parse(bad).get<TimeSpan>(), nlohmann::json::exception) << bad;
    }
}

} // namespace
} // namespace ov::time_values_test

namespace ov::time_values_test {
namespace {

TEST(TimeSpanTest, AnyIntegerTypeConstructsWithoutCastsAndUnsignedSaturates) {
    EXPECT_EQ(TimeSpan::seconds(5).nanoseconds(), 5'000'000'000);
    EXPECT_EQ(TimeSpan::milliseconds(16u).nanoseconds(), 16'000'000);
    EXPECT_EQ(TimeSpan::seconds(0.25).nanoseconds(), 250'000'000);
    EXPECT_EQ(TimeSpan::seconds(0.25f).nanoseconds(), 250'000'000);
    // A cast to the signed type would turn this value into -1 and the result into -1'000 ns, so
    // the unsigned argument has to be clamped before it is scaled.
    EXPECT_EQ(TimeSpan::microseconds(std::numeric_limits<std::uint64_t>::max()).nanoseconds(),
              std::numeric_limits<std::int64_t>::max());
    static_assert(TimeSpan::minutes(2) == TimeSpan::seconds(120));
}

} // namespace
} // namespace ov::time_values_test
