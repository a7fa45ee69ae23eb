#include "core/input/CursorClockMapping.h"

#include <gtest/gtest.h>

namespace ov::cursor_clock_mapping_test {
namespace {

constexpr std::int64_t ms = 1'000'000;
MonotonicInstant at(std::int64_t ns) { return MonotonicInstant(static_cast<std::uint64_t>(ns)); }
const CursorPresence shown = CursorPresence::visible({0.5, 0.5});
ClockOffsetEstimate offsetOf(std::int64_t ns) { return {TimeSpan(ns), TimeSpan(2 * ms)}; }

TEST(CursorClockMapping, MapsWithinOneSecondOfArrivalElseFallsBack) {
    const auto plus4s = offsetOf(4'000 * ms);
    const auto near = CursorSample::mapped(shown, at(10'000 * ms), at(6'010 * ms), plus4s);
    EXPECT_EQ(near.sampledAt, at(6'000 * ms));
    EXPECT_EQ(near.mappedOffset, TimeSpan(4'000 * ms));
    const auto far = CursorSample::mapped(shown, at(10'000 * ms), at(7'500 * ms), plus4s);
    EXPECT_EQ(far.sampledAt, at(7'500 * ms));
    EXPECT_FALSE(far.isTimed());
    const auto exactlyOne = CursorSample::mapped(shown, at(10'000 * ms), at(7'000 * ms), plus4s);
    EXPECT_TRUE(exactlyOne.isTimed());
    // An offset that would carry the instant below zero is an overflow, not a sample time.
    const auto below = CursorSample::mapped(shown, at(1 * ms), at(0), offsetOf(4'000 * ms));
    EXPECT_FALSE(below.isTimed());
    EXPECT_FALSE(CursorSample::mapped(shown, std::nullopt, at(5 * ms), plus4s).isTimed());
    EXPECT_FALSE(CursorSample::mapped(shown, at(5 * ms), at(5 * ms), std::nullopt).isTimed());
}

TEST(CursorClockMapping, KeepsItsOffsetThroughAMotion) {
    CursorClockMapping mapping;
    const std::int64_t c0 = 10'000 * ms;
    const std::int64_t d0 = 6'000 * ms;
    EXPECT_EQ(mapping.sample(shown, at(c0), at(d0), offsetOf(4'000 * ms)).mappedOffset, TimeSpan(4'000 * ms));
    // 50 ms later on the computer's clock: the new estimate is ignored.
    EXPECT_EQ(mapping.sample(shown, at(c0 + 50 * ms), at(d0 + 50 * ms), offsetOf(4'001 * ms)).mappedOffset,
              TimeSpan(4'000 * ms));
    // 150 ms after the previous visible report: taken.
    EXPECT_EQ(mapping.sample(shown, at(c0 + 200 * ms), at(d0 + 200 * ms), offsetOf(4'002 * ms)).mappedOffset,
              TimeSpan(4'002 * ms));
    // An older report never adopts a new offset.
    EXPECT_EQ(mapping.sample(shown, at(c0 + 100 * ms), at(d0 + 400 * ms), offsetOf(4'003 * ms)).mappedOffset,
              TimeSpan(4'002 * ms));
    // After a hidden report the next estimate is taken at once, an absent one clearing the offset.
    mapping.sample(CursorPresence::hidden(), at(c0 + 300 * ms), at(d0 + 300 * ms), offsetOf(4'002 * ms));
    EXPECT_FALSE(mapping.sample(shown, at(c0 + 310 * ms), at(d0 + 310 * ms), std::nullopt).isTimed());
    EXPECT_FALSE(mapping.sample(shown, at(c0 + 320 * ms), at(d0 + 320 * ms), std::nullopt).isTimed());
    EXPECT_EQ(mapping.offset(), std::nullopt);
}

} // namespace
} // namespace ov::cursor_clock_mapping_test
