/*
 * Checks how numbers, rates, delays, waits, versions and paired texts are turned into display
 * text, mostly through tables of inputs and exact expected strings. Many inputs sit just beside a
 * rounding or unit boundary, because the formatters differ in how they round: some go to the
 * nearest value and others always up. Methods that take a locale are given one explicitly, and the
 * others are compared with English text. The tests share no state and can run in any order.
 */
#include "text/ValueFormat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ov::value_format_test {
namespace {

TEST(ValueFormatTest, KeyTableHasThirteenKeysInOrder) {
    const std::vector<std::string_view> expected{
        "format.pair",   "format.commaPair", "format.semicolonPair", "format.spaced",      "format.size",
        "format.dashed", "format.seconds",   "format.minutes",       "format.hours",       "unit.gigabits",
        "unit.megabits", "unit.milliseconds", "unit.framesPerSecond"};
    // Whole lists are compared, so a key that is added, dropped or moved fails here.
    EXPECT_EQ(ValueFormat::keys(), expected);
}

// The unit is chosen after rounding: 999.4 Mbit/s stays at 999, but 999.5 would round to 1,000 and
// so becomes 1 Gbit/s. Likewise 9.94 keeps its digit, while 9.96 would round to 10.0 and loses it.
// Negative rates read as zero.
TEST(ValueFormatTest, RatesSwitchUnitsAndFractionDigitsAtTheirThresholds) {
    struct Case {
        std::int64_t bitsPerSecond;
        const char* speed;
        // The readout keeps one digit for gigabits where the speed text may drop it: 12.6 Gbit/s
        // is "12.6" here but "13 Gbit/s" there, and 2 Gbit/s is "2.0" against "2". The megabit
        // rate never changes unit.
        ValueFormat::Readout readout;
        const char* megabitRate;
    };
    const std::vector<Case> cases{
        {999'400'000, "999 Mbit/s", {"999", "Mbit/s"}, "999 Mbit/s"},
        {999'500'000, "1 Gbit/s", {"1.0", "Gbit/s"}, "1,000 Mbit/s"},
        {1'260'000'000, "1.3 Gbit/s", {"1.3", "Gbit/s"}, "1,260 Mbit/s"},
        {12'600'000'000, "13 Gbit/s", {"12.6", "Gbit/s"}, "12,600 Mbit/s"},
        {2'000'000'000, "2 Gbit/s", {"2.0", "Gbit/s"}, "2,000 Mbit/s"},
        {9'960'000, "10 Mbit/s", {"10", "Mbit/s"}, "10 Mbit/s"},
        {9'940'000, "9.9 Mbit/s", {"9.9", "Mbit/s"}, "9.9 Mbit/s"},
        {10'000'000, "10 Mbit/s", {"10", "Mbit/s"}, "10 Mbit/s"},
        {10'500'000, "10 Mbit/s", {"10", "Mbit/s"}, "10 Mbit/s"},  // ties to even
        {-5'000'000, "0 Mbit/s", {"0", "Mbit/s"}, "0 Mbit/s"},
    };
    for (const auto& c : cases) {
        const BitRate rate(c.bitsPerSecond);
        EXPECT_EQ(ValueFormat::speed(rate, "en"), c.speed) << c.bitsPerSecond;
        EXPECT_EQ(ValueFormat::speedReadout(rate, "en"), c.readout) << c.bitsPerSecond;
        EXPECT_EQ(ValueFormat::megabitRate(rate, "en"), c.megabitRate) << c.bitsPerSecond;
    }
}

TEST(ValueFormatTest, NumbersFollowTheLocalePassedIn) {
    struct Case {
        const char* locale;
        std::string integer;
        std::string megabits;
        std::string delay;
    };
    // 1234567; 2.5 Mbit/s; 0.4 ms.
    const std::vector<Case> cases{
        {"en", "1,234,567", "2.5 Mbit/s", "0.4 ms"},
        {"de", "1.234.567", "2,5 Mbit/s", "0,4 ms"},
        {"fr", "1\u202f234\u202f567", "2,5 Mbit/s", "0,4 ms"},
        {"de-CH", "1’234’567", "2.5 Mbit/s", "0.4 ms"},
    };
    // The region matters as well as the language: "de" writes a decimal comma, "de-CH" a point.
    for (const auto& c : cases) {
        EXPECT_EQ(ValueFormat::integer(1'234'567, c.locale), c.integer) << c.locale;
        EXPECT_EQ(ValueFormat::megabitRate(BitRate(2'500'000), c.locale), c.megabits) << c.locale;
        EXPECT_EQ(ValueFormat::delay(TimeSpan(400'000), c.locale), c.delay) << c.locale;
    }
    EXPECT_EQ(ValueFormat::frameRate(FrameRate(60), "en"), "60 fps");
    // The two numbers are the fewest and the most fraction digits. 2.25 is exact in binary, so it
    // is a true tie and goes to the even digit, 2.2.
    EXPECT_EQ(ValueFormat::decimal(2.25, 0, 1, "en"), "2.2");
    EXPECT_EQ(ValueFormat::decimal(2.0, 0, 2, "en"), "2");
    EXPECT_EQ(ValueFormat::decimal(2.0, 1, 2, "en"), "2.0");
}

// The two formatters round ties differently: 2.5 ms is "2 ms" as a delay but "3 ms" in whole
// milliseconds. The whole form is absent when it would round to zero, so it starts at 500,000 ns.
TEST(ValueFormatTest, DelaysKeepOneDigitOnlyBelowAMillisecond) {
    struct Case {
        std::int64_t nanoseconds;
        const char* delay;
        std::optional<std::string> whole;
    };
    const std::vector<Case> cases{
        {400'000, "0.4 ms", std::nullopt},   {1'000'000, "1 ms", "1 ms"},      {12'600'000, "13 ms", "13 ms"},
        {499'999, "0.5 ms", std::nullopt},   {500'000, "0.5 ms", "1 ms"},      {-3'000'000, "0.0 ms", std::nullopt},
        {2'500'000, "2 ms", "3 ms"},         {0, "0.0 ms", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ValueFormat::delay(TimeSpan(c.nanoseconds), "en"), c.delay) << c.nanoseconds;
        EXPECT_EQ(ValueFormat::wholeMilliseconds(TimeSpan(c.nanoseconds), "en"), c.whole) << c.nanoseconds;
    }
}

// Rounding up happens in steps, seconds first: 59.2 s becomes 60 s and so 1 minute, and 3,541 s
// becomes 60 minutes and so 1 hour. Zero and negative spans still read as 1 second.
TEST(ValueFormatTest, WaitDurationsRoundUpIntoSecondsMinutesAndHours) {
    struct Case {
        TimeSpan span;
        const char* text;
    };
    const std::vector<Case> cases{
        {TimeSpan::zero, "1 second"},
        {TimeSpan::seconds(-30), "1 second"},
        {TimeSpan::milliseconds(200), "1 second"},
        {TimeSpan::milliseconds(1500), "2 seconds"},
        {TimeSpan::seconds(59), "59 seconds"},
        {TimeSpan::milliseconds(59'200), "1 minute"},
        {TimeSpan::seconds(60), "1 minute"},
        {TimeSpan::seconds(61), "2 minutes"},
        {TimeSpan::seconds(3540), "59 minutes"},
        {TimeSpan::seconds(3541), "1 hour"},
        {TimeSpan::hours(1000), "1,000 hours"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ValueFormat::waitDuration(c.span), c.text) << c.span.nanoseconds();
    }
}

// Part seconds round up, so 64.1 s shows 1:05. Minutes never carry into hours, and a negative span
// stops at 0:00.
TEST(ValueFormatTest, CountdownIsPositionalMinutesAndSeconds) {
    EXPECT_EQ(ValueFormat::countdown(TimeSpan::seconds(65)), "1:05");
    EXPECT_EQ(ValueFormat::countdown(TimeSpan::milliseconds(64'100)), "1:05");
    EXPECT_EQ(ValueFormat::countdown(TimeSpan::seconds(-5)), "0:00");
    EXPECT_EQ(ValueFormat::countdown(TimeSpan::seconds(7200)), "120:00");
}

TEST(ValueFormatTest, VersionsAndSizesArePlainDottedIntegers) {
    struct MarketingCase {
        std::vector<std::int64_t> components;
        const char* text;
    };
    const std::vector<MarketingCase> marketing{
        {{1, 2, 0}, "1.2"}, {{1, 0, 0}, "1.0"}, {{2, 0}, "2.0"}, {{3, 0, 0, 0}, "3.0"},
        {{10}, "10"},       {{}, ""},           {{1, 2, 3}, "1.2.3"}, {{12345, 0, 1}, "12345.0.1"},
    };
    for (const auto& c : marketing) {
        EXPECT_EQ(ValueFormat::marketingVersion(MarketingVersion(c.components)), c.text);
    }
    // System versions drop trailing zeros down to one component, so 14.0.0 is "14" where a
    // marketing version would keep "14.0".
    EXPECT_EQ(ValueFormat::systemVersion({14, 0, 0}), "14");
    EXPECT_EQ(ValueFormat::systemVersion({13, 6, 0}), "13.6");
    EXPECT_EQ(ValueFormat::systemVersion({13, 0, 1}), "13.0.1");
    EXPECT_EQ(ValueFormat::size({1440, 900}), "1440 × 900");
}

// The two texts differ in each call, so swapped arguments would show.
TEST(ValueFormatTest, JoinersFillBothTextsInOrder) {
    EXPECT_EQ(ValueFormat::pair("a", "b"), "a · b");
    EXPECT_EQ(ValueFormat::separator(), " · ");
    EXPECT_EQ(ValueFormat::commaPair("a", "b"), "a, b");
    EXPECT_EQ(ValueFormat::semicolonPair("a", "b"), "a; b");
    EXPECT_EQ(ValueFormat::spaced("5", "ms"), "5 ms");
    EXPECT_EQ(ValueFormat::dashed("Studio", "needs an update"), "Studio — needs an update");
}

} // namespace
} // namespace ov::value_format_test
