#include "platform/logging/LogLineFormatter.h"

#include <gtest/gtest.h>

namespace ov::log_line_formatter_test {
namespace {

using namespace std::chrono;

// 2025-01-31T08:05:07.042Z
const system_clock::time_point kSample = system_clock::time_point(seconds(1738310707)) + milliseconds(42);

TEST(LogLineFormatterTest, LinesHaveTheTimestampPaddedLevelAndCategory) {
    const LogLineFormatter paris(LogTimeZone::fixedOffset(hours(1)));
    EXPECT_EQ(paris.line({LogLevel::info, LogCategory::app, "message"}, kSample),
              "2025-01-31T09:05:07.042+01:00 INFO  [app] message\n");

    struct Case {
        LogLevel level;
        LogCategory category;
        const char* expected;
    };
    const LogLineFormatter utc(LogTimeZone::fixedOffset(seconds(0)));
    const Case cases[] = {
        {LogLevel::trace, LogCategory::userInterface, "2025-01-31T08:05:07.042+00:00 TRACE [userInterface] m\n"},
        {LogLevel::debug, LogCategory::speedTest, "2025-01-31T08:05:07.042+00:00 DEBUG [speedTest] m\n"},
        {LogLevel::warning, LogCategory::storage, "2025-01-31T08:05:07.042+00:00 WARN  [storage] m\n"},
        {LogLevel::error, LogCategory::windows, "2025-01-31T08:05:07.042+00:00 ERROR [windows] m\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utc.line({c.level, c.category, "m"}, kSample), c.expected);
    }
}

TEST(LogLineFormatterTest, OffsetsAndDateBoundaries) {
    const LogLineFormatter india(LogTimeZone::fixedOffset(-(hours(5) + minutes(30))));
    EXPECT_EQ(india.timestamp(kSample), "2025-01-31T02:35:07.042-05:30");
    const LogLineFormatter farEast(LogTimeZone::fixedOffset(hours(14)));
    EXPECT_EQ(farEast.timestamp(kSample), "2025-01-31T22:05:07.042+14:00");
    EXPECT_EQ(farEast.timestamp(kSample + hours(2)), "2025-02-01T00:05:07.042+14:00");
}

TEST(LogLineFormatterTest, LineEndsBecomeIndentedContinuationLines) {
    const LogLineFormatter utc(LogTimeZone::fixedOffset(seconds(0)));
    const std::string line = utc.line({LogLevel::info, LogCategory::app, "a\r\nb\rc\n"}, kSample);
    EXPECT_EQ(line, "2025-01-31T08:05:07.042+00:00 INFO  [app] a\n    b\n    c\n    \n");
}

} // namespace
} // namespace ov::log_line_formatter_test
