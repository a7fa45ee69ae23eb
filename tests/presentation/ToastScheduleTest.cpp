/*
 * Tests the timing and visibility rules for toasts and the bounds of a step indicator. Seconds
 * become an optional nanosecond count, where no value means there is no usable time; an item is
 * hidden when it equals the one that has expired; and a step position is forced into the range its
 * count allows.
 */
#include "presentation/shared/StepProgress.h"
#include "presentation/shared/ToastSchedule.h"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace ov::presentation {
namespace {

TEST(ToastScheduleTest, NanosecondsOfAToastTime) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        std::optional<double> seconds;
        std::optional<std::uint64_t> expected;
    };
    // Zero has no count, yet 1e-10 seconds, being positive, gives a count of 0. 0.0000000015
    // seconds is 1.5 nanoseconds and loses its half.
    const Case cases[] = {
        {"two seconds", 2.0, 2'000'000'000},
        {"a fraction is truncated", 0.0000000015, 1},
        {"less than a nanosecond", 1e-10, 0},
        {"zero", 0.0, std::nullopt},
        {"negative", -1.0, std::nullopt},
        {"infinite", inf, std::nullopt},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), std::nullopt},
        {"no time", std::nullopt, std::nullopt},
        // Beyond the count's range: clamped in seconds before the conversion, never wrapped.
        {"584 years and more", 1e12, ToastSchedule::longestNanoseconds},
        {"the largest double", std::numeric_limits<double>::max(), ToastSchedule::longestNanoseconds},
        {"exactly 2^64 ns", 18446744073.709551616, ToastSchedule::longestNanoseconds},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToastSchedule::nanoseconds(c.seconds), c.expected) << c.what;
    }
    // Just inside the range the count stays within it and in order.
    const auto nearLimit = ToastSchedule::nanoseconds(18446744073.0);
    ASSERT_TRUE(nearLimit);
    // 18446744073 seconds is 18,446,744,073,000,000,000 nanoseconds; the bound sits lower to leave
    // room for rounding in double arithmetic.
    EXPECT_GT(*nearLimit, 18'446'744'000'000'000'000ULL);
}

TEST(ToastScheduleTest, ExpiredItemIsNotShownAgain) {
    using Item = std::optional<std::string>;
    // The second argument is the expired item. It hides just an equal item, so b still shows after
    // a has expired.
    EXPECT_EQ(ToastSchedule::visibleItem(Item("a"), Item("a")), std::nullopt);
    EXPECT_EQ(ToastSchedule::visibleItem(Item("b"), Item("a")), Item("b"));
    EXPECT_EQ(ToastSchedule::visibleItem(Item("a"), Item()), Item("a"));
    EXPECT_EQ(ToastSchedule::visibleItem(Item(), Item("a")), std::nullopt);
    EXPECT_EQ(ToastSchedule::duration(true), 5);
    EXPECT_EQ(ToastSchedule::duration(false), 2);
    EXPECT_EQ(ToastSchedule::connectDuration, 2);
}

TEST(StepProgressTest, CurrentStepIsClampedToTheSteps) {
    struct Case {
        int current;
        int count;
        int expectedCurrent;
        int expectedCount;
    };
    // The position is zero-based: 9 of 4 becomes 3, the last step. A count of -5 becomes 0, and
    // the position then falls to 0.
    const Case cases[] = {{3, 0, 0, 0}, {9, 4, 3, 4}, {-2, 4, 0, 4}, {2, 4, 2, 4}, {1, -5, 0, 0}};
    for (const auto& c : cases) {
        const StepProgress progress(c.current, c.count, "Step");
        EXPECT_EQ(progress.current, c.expectedCurrent) << c.current << " of " << c.count;
        EXPECT_EQ(progress.count, c.expectedCount) << c.current << " of " << c.count;
        EXPECT_EQ(progress.accessibilityLabel, "Step");
    }
}

} // namespace
} // namespace ov::presentation
