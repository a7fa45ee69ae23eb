/*
 * Checks the parts of a screenshot's file name and where it is saved. The time zone sets the date
 * and hour, while the locale affects only how the time is written. unique then offers one name
 * after another to a callback that tries to create the file, and the callback's answer decides
 * whether it returns, goes on or gives up.
 */
#include "computer/core/capture/ScreenshotFileName.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace ov::computer::screenshot_file_name_test {
namespace {

using namespace ScreenshotFileName;

// 2024-03-07 09:05:03 UTC.
const WallClockDate fileNameMorning = WallClockDate::fromUnixSeconds(1709802303);

TEST(ScreenshotFileName, DateDigitsNeverDependOnTheLocale) {
    EXPECT_EQ(dateText(fileNameMorning, "UTC"), "2024-03-07");
    // In UTC it is 09:05, and 14 hours ahead is 23:05 on the same day.
    EXPECT_EQ(dateText(fileNameMorning, "Pacific/Kiritimati"), "2024-03-07");
    EXPECT_EQ(dateText(fileNameMorning, "America/Los_Angeles"), "2024-03-07");
    // Ten hours earlier is 23:05 on the 6th in UTC and 15:05 on the 6th in Los Angeles.
    EXPECT_EQ(dateText(WallClockDate::fromUnixSeconds(1709802303 - 10 * 3600), "America/Los_Angeles"), "2024-03-06");
}

TEST(ScreenshotFileName, TimeInTheLocalesClock) {
    EXPECT_FALSE(usesTwelveHours("de_DE"));
    EXPECT_TRUE(usesTwelveHours("en_US"));
    EXPECT_EQ(timeText(fileNameMorning, "de_DE", "UTC"), "09.05.03");
    EXPECT_EQ(timeText(fileNameMorning, "en_US", "UTC"), "9.05.03 AM");
    // Berlin is an hour ahead of UTC in early March, but the locale still chooses the twelve-hour
    // form.
    EXPECT_EQ(timeText(fileNameMorning, "en_US", "Europe/Berlin"), "10.05.03 AM");
}

TEST(ScreenshotFileName, UniqueNamesAreCreatedExclusively) {
    struct Case {
        const char* what;
        std::set<std::string> taken;
        std::optional<std::string> expected;
        std::size_t calls;
    };
    // The plain name is tried first and numbering starts at 2, so with two names taken the third
    // call succeeds.
    const Case cases[] = {
        {"nothing taken", {}, "Shot.png", 1},
        {"plain and second taken", {"Shot.png", "Shot (2).png"}, "Shot (3).png", 3},
    };
    for (const auto& c : cases) {
        std::vector<std::string> tried;
        // The callback stands in for the folder and records each candidate, so the number of
        // attempts can be checked as well as the result.
        const auto name = unique("Shot", "png", [&](const std::string& candidate) {
            tried.push_back(candidate);
            return c.taken.contains(candidate) ? Creation::exists : Creation::created;
        });
        EXPECT_EQ(name, c.expected) << c.what;
        EXPECT_EQ(tried.size(), c.calls) << c.what;
    }
    // A failing folder stops at once instead of trying names forever.
    std::size_t failingCalls = 0;
    EXPECT_EQ(unique("Shot", "png",
                     [&](const std::string&) {
                         ++failingCalls;
                         // Only exists moves on to another name; failed ends the search, since a
                         // new name would not help.
                         return Creation::failed;
                     }),
              std::nullopt);
    EXPECT_EQ(failingCalls, 1u);
    // A folder where every name is taken gives up after the cap.
    std::int64_t takenCalls = 0;
    EXPECT_EQ(unique("Shot", "png",
                     [&](const std::string&) {
                         ++takenCalls;
                         return Creation::exists;
                     }),
              std::nullopt);
    // The cap is what ends the loop here, because the callback never reports success.
    EXPECT_EQ(takenCalls, maximumAttempts);
}

TEST(ScreenshotFileName, SaveFolder) {
    ScreenshotSettings settings;
    EXPECT_EQ(saveFolder(settings, "/home/a/Desktop"), "/home/a/Desktop");
    // A folder in the settings wins over the fallback passed in.
    settings.folder = "/nowhere/shots";
    EXPECT_EQ(saveFolder(settings, "/home/a/Desktop"), "/nowhere/shots");
}

} // namespace
} // namespace ov::computer::screenshot_file_name_test
