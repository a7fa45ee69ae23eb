/*
 * Checks the percentile arithmetic and the sliding window that collects how late sound arrives.
 * SoundLatenessWindow files each sample by its lateness in one-millisecond bins, inside a slice
 * for the second in which it was recorded, and queries add up the slices still young enough at the
 * given instant. Answers are the upper edge of a bin, so they lie up to one millisecond above the
 * sample.
 */
#include "core/sound/Percentile.h"
#include "core/sound/SoundLatenessWindow.h"

#include <gtest/gtest.h>

#include <vector>

namespace ov::sound_lateness_window_test {
namespace {

constexpr TimeSpan ms(std::int64_t value) { return TimeSpan::milliseconds(value); }
constexpr MonotonicInstant at(std::int64_t milliseconds) {
    return MonotonicInstant(static_cast<std::uint64_t>(milliseconds) * 1'000'000ULL);
}

// The index is floor(fraction * count), held between 0 and count - 1: 0.5 of 4 gives 2, and 1.0 of
// 100 gives 100, which becomes 99. Without samples there is no valid index, so the answer is
// empty.
TEST(PercentileTest, IndexFollowsFloorRuleAndClamps) {
    struct Case {
        double fraction;
        std::int64_t count;
        std::optional<std::int64_t> index;
    };
    const Case cases[] = {
        {0.5, 4, 2}, {0.99, 100, 99}, {1.0, 100, 99}, {0.0, 5, 0},
        {1.7, 3, 2}, {-0.5, 3, 0}, {0.5, 0, std::nullopt}, {0.5, -3, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Percentile::index(c.fraction, c.count), c.index) << c.fraction << " of " << c.count;
    }
}

TEST(PercentileTest, ValueSortsACopy) {
    const std::vector<TimeSpan> samples{ms(4), ms(1), ms(3), ms(2)};
    // Sorted, the samples are 1, 2, 3, 4. Index 2 holds 3 ms, so an even count takes the upper
    // middle value and does not average.
    EXPECT_EQ(Percentile::value(Percentile::median, samples), ms(3));
    EXPECT_EQ(Percentile::value(Percentile::ninetyFifth, samples), ms(4));
    EXPECT_EQ(Percentile::value(0.5, std::vector<TimeSpan>{}), std::nullopt);
}

TEST(SoundLatenessWindowTest, BinsClampAtBothEnds) {
    SoundLatenessWindow window;
    // 300 ms lands in the last bin, whose edge is 256 ms; -20 ms lands in the first, whose edge is
    // 1 ms. Out-of-range samples are thus counted, not dropped.
    window.record(ms(300), at(0));
    EXPECT_EQ(window.percentile(0.5, at(0)), ms(256));
    SoundLatenessWindow negative;
    negative.record(ms(-20), at(0));
    EXPECT_EQ(negative.percentile(0.5, at(0)), ms(1));
    EXPECT_EQ(negative.largest(1, at(0)), ms(1));
    // There is only one sample, so a second largest does not exist.
    EXPECT_EQ(negative.largest(2, at(0)), std::nullopt);
}

TEST(SoundLatenessWindowTest, SamplesAgeOutAfterTenWholeSeconds) {
    SoundLatenessWindow window;
    window.record(ms(42), at(1'999)); // second 1
    // Age is counted in whole seconds: 10 - 1 = 9 is kept, 11 - 1 = 10 is not, although just 9.001
    // s have passed.
    EXPECT_EQ(window.percentile(0.99, at(10'999)), ms(43)) << "nine seconds later still counts";
    EXPECT_EQ(window.percentile(0.99, at(11'000)), std::nullopt) << "ten seconds later is gone";
    // An instant before the stamp's second does not see the slice either.
    EXPECT_EQ(window.percentile(0.99, at(500)), std::nullopt);
}

TEST(SoundLatenessWindowTest, ReusedSliceStartsEmpty) {
    SoundLatenessWindow window;
    window.record(ms(100), at(2'000));
    // Seconds 2 and 12 share a slice. It must be emptied before the new sample goes in, or the old
    // 100 ms would come back as the largest.
    window.record(ms(5), at(12'000)); // same slice, ten seconds on
    EXPECT_EQ(window.largest(1, at(12'000)), ms(6));
    EXPECT_EQ(window.largest(2, at(12'000)), std::nullopt);
}

TEST(SoundLatenessWindowTest, PercentileAndRankAcrossSlices) {
    SoundLatenessWindow window;
    for (int i = 0; i < 100; ++i) {
        // Twenty samples fall in each of the seconds 0 to 4, so the ranks below are right only if
        // the slices are merged.
        window.record(ms(i), at(i * 50)); // spread over five seconds
    }
    // Index 50 holds the 50 ms sample, reported as 51. The third largest is 97 ms, reported as 98.
    EXPECT_EQ(window.percentile(0.5, at(5'000)), ms(51));
    EXPECT_EQ(window.percentile(0.99, at(5'000)), ms(100));
    EXPECT_EQ(window.largest(3, at(5'000)), ms(98));
}

} // namespace
} // namespace ov::sound_lateness_window_test
