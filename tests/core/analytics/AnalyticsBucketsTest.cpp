/*
 * Feeds spans, rates, counts and shares into the functions that turn measured values into coarse
 * buckets, and checks which side of a bound a value falls on. The larger tables put one input
 * through several bucketings and compare the resulting tokens as text, so a renamed case fails
 * just as a moved bound does. The last part covers the way between a bucket and its token, both
 * directly and through JSON.
 */
#include "core/analytics/AnalyticsBuckets.h"

#include "core/common/StoredForm.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace ov::analytics_buckets_test {
namespace {

constexpr std::int64_t kBucketMinute = 60'000'000'000;

// Turns buckets of different types into their tokens, so that one table can hold the expected
// results as plain text.
template <class Bucket> std::string_view bucketText(Bucket bucket) {
    return toToken(bucket);
}

TEST(AnalyticsBucketsTest, SpansLandAtTheirBoundsInTheHigherCase) {
    struct Case {
        std::int64_t nanoseconds;
        std::string_view length, wait, latency, probe;
    };
    // A span equal to a bound belongs to the higher case. At 120 ms the latency has moved on to
    // atLeast120Milliseconds while the probe is still in from100To250Milliseconds, as each
    // function has its own bounds. Zero and negative spans land in the lowest case, and one
    // nanosecond short of a minute is still underOneMinute.
    const Case cases[] = {
        {-5, "underOneMinute", "underOneSecond", "under8Milliseconds", "under100Milliseconds"},
        {0, "underOneMinute", "underOneSecond", "under8Milliseconds", "under100Milliseconds"},
        {8'000'000, "underOneMinute", "underOneSecond", "from8To15Milliseconds", "under100Milliseconds"},
        {99'000'000, "underOneMinute", "underOneSecond", "from60To120Milliseconds", "under100Milliseconds"},
        {100'000'000, "underOneMinute", "underOneSecond", "from60To120Milliseconds", "from100To250Milliseconds"},
        {120'000'000, "underOneMinute", "underOneSecond", "atLeast120Milliseconds", "from100To250Milliseconds"},
        {250'000'000, "underOneMinute", "underOneSecond", "atLeast120Milliseconds", "from250To500Milliseconds"},
        {1'000'000'000, "underOneMinute", "oneToThreeSeconds", "atLeast120Milliseconds", "overOneSecond"},
        {3'000'000'000, "underOneMinute", "threeToFiveSeconds", "atLeast120Milliseconds", "overOneSecond"},
        {30'000'000'000, "underOneMinute", "overThirtySeconds", "atLeast120Milliseconds", "overOneSecond"},
        {kBucketMinute - 1, "underOneMinute", "overThirtySeconds", "atLeast120Milliseconds", "overOneSecond"},
        {kBucketMinute, "oneToFiveMinutes", "overThirtySeconds", "atLeast120Milliseconds", "overOneSecond"},
        {30 * kBucketMinute, "thirtyMinutesToTwoHours", "overThirtySeconds", "atLeast120Milliseconds", "overOneSecond"},
        {480 * kBucketMinute, "overEightHours", "overThirtySeconds", "atLeast120Milliseconds", "overOneSecond"},
    };
    for (const auto& c : cases) {
        const TimeSpan span(c.nanoseconds);
        EXPECT_EQ(bucketText(sessionLengthBucket(span)), c.length) << c.nanoseconds;
        EXPECT_EQ(bucketText(waitBucket(span)), c.wait) << c.nanoseconds;
        EXPECT_EQ(bucketText(latencyBucket(span)), c.latency) << c.nanoseconds;
        EXPECT_EQ(bucketText(probeDurationBucket(span)), c.probe) << c.nanoseconds;
    }
}

TEST(AnalyticsBucketsTest, RecencyIsNoneWithoutASpan) {
    EXPECT_EQ(recencyBucket(std::nullopt), RecencyBucket::none);
    // A negative span is still a span and lands in the lowest case; none stands for having no span
    // at all.
    EXPECT_EQ(recencyBucket(TimeSpan(-1)), RecencyBucket::underOneMinute);
    EXPECT_EQ(recencyBucket(TimeSpan::minutes(5)), RecencyBucket::fiveToThirtyMinutes);
    EXPECT_EQ(recencyBucket(TimeSpan::minutes(30)), RecencyBucket::overThirtyMinutes);
}

TEST(AnalyticsBucketsTest, RatesAndCountsLandAtTheirBounds) {
    EXPECT_EQ(linkSpeedBucket(BitRate(0)), LinkSpeedBucket::under25Megabits);
    EXPECT_EQ(linkSpeedBucket(BitRate(-7)), LinkSpeedBucket::under25Megabits);
    EXPECT_EQ(linkSpeedBucket(BitRate(25'000'000)), LinkSpeedBucket::from25To100Megabits);
    EXPECT_EQ(linkSpeedBucket(BitRate(9'999'999'999)), LinkSpeedBucket::from1To10Gigabits);
    EXPECT_EQ(linkSpeedBucket(BitRate(10'000'000'000)), LinkSpeedBucket::atLeast10Gigabits);

    struct Case {
        std::int64_t value;
        std::string_view frameRate, frameCount, peers, bytes;
    };
    // The bounds do not all work alike. Frame counts include their upper bound, so 10 is upToTen
    // and 11 upToHundred, while a frame rate of 55 has already left from45To55. Bytes use decimal
    // units, so 100'000'000 opens the next case. Zero or less is none for counts and bytes, but
    // the lowest case for a frame rate.
    const Case cases[] = {
        {-3, "under20", "none", "none", "none"},
        {0, "under20", "none", "none", "none"},
        {1, "under20", "upToTen", "one", "under100Megabytes"},
        {2, "under20", "upToTen", "two", "under100Megabytes"},
        {3, "under20", "upToTen", "threeOrMore", "under100Megabytes"},
        {10, "under20", "upToTen", "threeOrMore", "under100Megabytes"},
        {11, "under20", "upToHundred", "threeOrMore", "under100Megabytes"},
        {19, "under20", "upToHundred", "threeOrMore", "under100Megabytes"},
        {20, "from20To30", "upToHundred", "threeOrMore", "under100Megabytes"},
        {54, "from45To55", "upToHundred", "threeOrMore", "under100Megabytes"},
        {55, "atLeast55", "upToHundred", "threeOrMore", "under100Megabytes"},
        {100, "atLeast55", "upToHundred", "threeOrMore", "under100Megabytes"},
        {101, "atLeast55", "upToThousand", "threeOrMore", "under100Megabytes"},
        {1000, "atLeast55", "upToThousand", "threeOrMore", "under100Megabytes"},
        {1001, "atLeast55", "overThousand", "threeOrMore", "under100Megabytes"},
        {100'000'000, "atLeast55", "overThousand", "threeOrMore", "from100MegabytesTo1Gigabyte"},
        {4'999'999'999, "atLeast55", "overThousand", "threeOrMore", "from1To5Gigabytes"},
        {5'000'000'000, "atLeast55", "overThousand", "threeOrMore", "atLeast5Gigabytes"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bucketText(frameRateBucket(c.value)), c.frameRate) << c.value;
        EXPECT_EQ(bucketText(frameCountBucket(c.value)), c.frameCount) << c.value;
        EXPECT_EQ(bucketText(peerCountBucket(c.value)), c.peers) << c.value;
        EXPECT_EQ(bucketText(byteVolumeBucket(c.value)), c.bytes) << c.value;
    }
}

TEST(AnalyticsBucketsTest, SharesOfFractionsAndOfCountsDifferAtTheUpperEdge) {
    const double infinity = std::numeric_limits<double>::infinity();
    const double notANumber = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double part, of;
        ShareBucket expected;
    };
    // Exactly 10 percent opens the middle case and exactly 50 percent still belongs to it; 5.01 of
    // 10 is over. A part larger than the whole also counts as over fifty. An infinite or negative
    // value on either side gives none, as does a whole that is zero or not a number, so 1 of
    // infinity is none although the quotient would be 0.
    const Case fractions[] = {
        {0, 10, ShareBucket::none},
        {0.5, 10, ShareBucket::underTenPercent},
        {1, 10, ShareBucket::tenToFiftyPercent},
        {5, 10, ShareBucket::tenToFiftyPercent},
        {5.01, 10, ShareBucket::overFiftyPercent},
        {12, 10, ShareBucket::overFiftyPercent},
        {3, 0, ShareBucket::none},
        {-1, 10, ShareBucket::none},
        {infinity, 10, ShareBucket::none},
        {3, notANumber, ShareBucket::none},
        {3, -2, ShareBucket::none},
        {1, infinity, ShareBucket::none},
    };
    for (const auto& c : fractions) {
        EXPECT_EQ(shareBucket(c.part, c.of), c.expected) << c.part << " of " << c.of;
    }

    struct CountCase {
        std::int64_t yielded, of;
        YieldedShareBucket expected;
    };
    // Here the share is judged in whole percent, rounded down: 509 of 1000 is 50.9, becomes 50 and
    // stays in tenToFiftyPercent, and 1 of 11 becomes 9. Among the fractions above, 50.1 percent
    // is already over. 1 of 1000 rounds down to 0 percent and is still underTenPercent, because
    // something was yielded. In the last row a hundred times the value no longer fits in 64 bits.
    const CountCase counts[] = {
        {1, 1000, YieldedShareBucket::underTenPercent},
        {1, 10, YieldedShareBucket::tenToFiftyPercent},
        {1, 11, YieldedShareBucket::underTenPercent},
        {509, 1000, YieldedShareBucket::tenToFiftyPercent},
        {101, 200, YieldedShareBucket::tenToFiftyPercent},
        {51, 100, YieldedShareBucket::overFiftyPercent},
        {7, 5, YieldedShareBucket::overFiftyPercent},
        {0, 5, YieldedShareBucket::none},
        {3, 0, YieldedShareBucket::none},
        {-2, 5, YieldedShareBucket::none},
        // The product never wraps to a negative percentage.
        {std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::max(),
         YieldedShareBucket::overFiftyPercent},
        {std::numeric_limits<std::int64_t>::max() / 50, 1, YieldedShareBucket::overFiftyPercent},
    };
    for (const auto& c : counts) {
        EXPECT_EQ(yieldedShareBucket(c.yielded, c.of), c.expected) << c.yielded << " of " << c.of;
    }
}

TEST(AnalyticsBucketsTest, RawValuesMatchExactlyAndStoreAsText) {
    EXPECT_EQ(fromToken<SessionLengthBucket>("underOneMinute"), SessionLengthBucket::underOneMinute);
    EXPECT_EQ(fromToken<SessionLengthBucket>("UnderOneMinute"), std::nullopt);
    EXPECT_EQ(fromToken<SessionLengthBucket>("under_one_minute"), std::nullopt);
    // The order of allCases is fixed with none at the end; a case added after it, or a fifth
    // share, fails here.
    EXPECT_EQ(allCases<RecencyBucket>().back(), RecencyBucket::none);
    EXPECT_EQ(allCases<ShareBucket>().size(), 4u);

    const nlohmann::json stored = LinkSpeedBucket::from300MegabitsTo1Gigabit;
    EXPECT_EQ(stored, "from300MegabitsTo1Gigabit");
    EXPECT_EQ(stored.get<LinkSpeedBucket>(), LinkSpeedBucket::from300MegabitsTo1Gigabit);
    // Decoding from JSON throws on text that is not a token, here because of one capital letter,
    // where fromToken gives an empty result.
    EXPECT_THROW((void)nlohmann::json("Under20").get<FrameRateBucket>(), std::exception);
}

} // namespace
} // namespace ov::analytics_buckets_test
