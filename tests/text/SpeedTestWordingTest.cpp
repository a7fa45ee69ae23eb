/*
 * Checks the sentences shown for a connection speed test by comparing them with exact strings. A
 * helper builds one fixed Wi-Fi result whose only input is the time of measuring, and the tests
 * copy or change that result where they need another link, rate or recommendation. The current
 * time, the time zone and, where numbers are formatted, the language are passed in as arguments,
 * so the expected day counts hold whenever the tests run.
 */
#include "text/SpeedTestWording.h"
#include "text/TextCatalog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ov::speed_test_wording_test {
namespace {

// 2026-03-10 12:00 UTC as seconds since 1970.
constexpr double kSpeedTestNoonUnix = 1773144000.0;

// Leaves the sustained rate unset, so the history line has to take its speed from the burst rate:
// 1,260,000,000 bit/s reads "1.3 Gbit/s". The delay counts nanoseconds, and 2,400,000 of them
// round to "2 ms".
SpeedTestResult speedTestResult(double measuredUnixSeconds) {
    SpeedTestResult result;
    result.measurement.link = LinkKind::wifi;
    result.measurement.burstRate = BitRate(1'260'000'000);
    result.measurement.delay.median = TimeSpan(2'400'000);
    result.measurement.measuredAt = WallClockDate::fromUnixSeconds(measuredUnixSeconds);
    result.recommendation = QualityLevel::high;
    return result;
}

TEST(SpeedTestWordingTest, KeyTableHasTwentyTwoKeysWithEnglishTexts) {
    EXPECT_EQ(SpeedTestWording::keys().size(), 22u);
    EXPECT_EQ(SpeedTestWording::keys().back(), "speedTest.testAgainLink");
    for (const auto key : SpeedTestWording::keys()) {
        // A lookup that finds no text returns the key itself, so a result that differs from the
        // key proves that the key has a text.
        EXPECT_NE(TextCatalog::own().string(key), key);
    }
}

TEST(SpeedTestWordingTest, TestedCountsCalendarDaysInTheTimeZone) {
    const auto now = WallClockDate::fromUnixSeconds(kSpeedTestNoonUnix);
    struct Case {
        double hoursBefore;
        const char* zone;
        const char* text;
    };
    // Noon is the reference, so 12 hours is the distance to midnight: 11.5 hours before is still
    // today and 12.5 is yesterday, though only one hour lies between them. A negative value puts
    // the test after the current time, here 18:00 on the next day, and still reads as today. The
    // 1,000-day row also checks the grouping separator.
    const std::vector<Case> cases{
        {1, "UTC", "Tested today"},
        {-30, "UTC", "Tested today"},  // in the future
        {12.5, "UTC", "Tested yesterday"},  // 23:30 the day before
        {11.5, "UTC", "Tested today"},      // 00:30 the same day
        {48, "UTC", "Tested 2 days ago"},
        {24 * 1000, "UTC", "Tested 1,000 days ago"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto at = WallClockDate::fromUnixSeconds(kSpeedTestNoonUnix - cases[i].hoursBefore * 3600);
        EXPECT_EQ(SpeedTestWording::tested(at, now, cases[i].zone), cases[i].text) << "case " << i;
    }
    // 10:30 and 12:00 UTC are one day in UTC but 23:30 and 01:00 of two days in Niue (UTC−11).
    const auto early = WallClockDate::fromUnixSeconds(kSpeedTestNoonUnix - 1.5 * 3600);  // 10:30 UTC
    EXPECT_EQ(SpeedTestWording::tested(early, now, "Pacific/Niue"), "Tested yesterday");
    EXPECT_EQ(SpeedTestWording::tested(early, now, "UTC"), "Tested today");
}

TEST(SpeedTestWordingTest, HistoryLineJoinsTestedLinkSpeedDelayAndRecommendation) {
    const auto now = WallClockDate::fromUnixSeconds(kSpeedTestNoonUnix);
    const auto result = speedTestResult(kSpeedTestNoonUnix - 3600);
    EXPECT_EQ(SpeedTestWording::historyLine(result, now, "UTC", "en"),
              "Tested today · Wi-Fi · 1.3 Gbit/s · 2 ms · High recommended");
    auto sustained = result;
    sustained.measurement.sustainedRate = BitRate(450'000'000);
    // The sustained rate wins over the burst rate, which is still set in this copy. Speed is the
    // second part here but the third in the history line.
    EXPECT_EQ(SpeedTestWording::resultParts(sustained, "de")[1], "450 Mbit/s");
    EXPECT_EQ(SpeedTestWording::airDropHint(result), TextCatalog::own().string(std::string_view("speedTest.airDrop")));
    sustained.measurement.link = LinkKind::thunderbolt;
    // The hint depends on the link: the Wi-Fi result above has one, the same measurement over
    // Thunderbolt has none.
    EXPECT_EQ(SpeedTestWording::airDropHint(sustained), std::nullopt);
}

TEST(SpeedTestWordingTest, TitlesAndDetailsByState) {
    const auto now = WallClockDate::fromUnixSeconds(kSpeedTestNoonUnix);
    const auto running = SpeedTestState::running({ProgressFraction(), BitRate(2'000'000'000)});
    EXPECT_EQ(SpeedTestWording::title(running), "Testing the connection…");
    EXPECT_EQ(SpeedTestWording::detail(running, now, std::nullopt, "UTC", "en"), "2.0 Gbit/s");
    // Without a measured rate the detail is absent, not an empty string.
    EXPECT_EQ(SpeedTestWording::detail(SpeedTestState::running({ProgressFraction(), std::nullopt}), now, std::nullopt,
                                       "UTC", "en"),
              std::nullopt);
    // The measurement stays the same through both titles below, so only the recommendation can
    // turn "Slow connection" into "Excellent connection".
    auto finished = speedTestResult(kSpeedTestNoonUnix);
    finished.recommendation = QualityLevel::medium;
    EXPECT_EQ(SpeedTestWording::title(SpeedTestState::finished(finished)), "Slow connection");
    finished.recommendation = QualityLevel::highest;
    EXPECT_EQ(SpeedTestWording::title(SpeedTestState::finished(finished)), "Excellent connection");
    const auto unreachable = SpeedTestState::failed(SpeedTestFailure::unreachable);
    EXPECT_EQ(SpeedTestWording::title(unreachable), "Couldn’t test the connection");
    EXPECT_EQ(SpeedTestWording::detail(unreachable, now, std::string("Tab"), "UTC", "en"),
              "Make sure Tab is awake and try again.");
    // A cancelled test gives no advice, unlike the unreachable failure above, whose detail names
    // the device passed in.
    EXPECT_EQ(SpeedTestWording::detail(SpeedTestState::failed(SpeedTestFailure::cancelled), now, std::nullopt, "UTC",
                                       "en"),
              std::nullopt);
    EXPECT_EQ(SpeedTestWording::detail(SpeedTestState::notTested(), now, std::nullopt, "UTC", "en"),
              "Test the connection to choose the best quality.");
}

} // namespace
} // namespace ov::speed_test_wording_test
