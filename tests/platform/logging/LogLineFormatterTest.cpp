/*
 * Checks the text made from a log record and a moment: a local timestamp with its offset, a padded
 * level, the category and the message with unsafe bytes escaped. One fixed moment and fixed
 * offsets are used throughout, so the results do not depend on the clock or time zone of the
 * machine.
 */
#include "platform/logging/LogLineFormatter.h"

#include <gtest/gtest.h>

namespace ov::log_line_formatter_test {
namespace {

using namespace std::chrono;

// 2025-01-31T08:05:07.042Z
const system_clock::time_point kSample = system_clock::time_point(seconds(1738310707)) + milliseconds(42);

// The level is padded to five characters, so "INFO" and "WARN" are followed by two spaces and
// "TRACE" by one, and the categories line up.
TEST(LogLineFormatterTest, LinesHaveTheTimestampPaddedLevelAndCategory) {
    const LogLineFormatter paris(LogTimeZone::fixedOffset(hours(1)));
    EXPECT_EQ(paris.line({LogLevel::info, LogCategory::app, "message"}, kSample),
              "2025-01-31T09:05:07.042+01:00 INFO  [app] message\n");

    struct Case {
        LogLevel level;
        LogCategory category;
        const char* expected;
    };
    // An offset of zero is written as "+00:00", not as "Z".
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

// From 08:05 UTC, five and a half hours back gives 02:35, and fourteen hours ahead gives 22:05 on
// the same day. Two hours later the local time passes midnight, and both day and month must
// change.
TEST(LogLineFormatterTest, OffsetsAndDateBoundaries) {
    const LogLineFormatter india(LogTimeZone::fixedOffset(-(hours(5) + minutes(30))));
    EXPECT_EQ(india.timestamp(kSample), "2025-01-31T02:35:07.042-05:30");
    const LogLineFormatter farEast(LogTimeZone::fixedOffset(hours(14)));
    EXPECT_EQ(farEast.timestamp(kSample), "2025-01-31T22:05:07.042+14:00");
    EXPECT_EQ(farEast.timestamp(kSample + hours(2)), "2025-02-01T00:05:07.042+14:00");
}

// A message may carry a computer's words: nothing in it reaches the file or a terminal as a control
// byte, and no line break of it starts a line.
TEST(LogLineFormatterTest, ControlCharactersAndBytesThatAreNotUtf8AreEscaped) {
    struct Case {
        std::string message;
        std::string shown;
    };
    const Case cases[] = {
        {"plain words", "plain words"},
        {"Twin \x1b[2J\x1b]0;title\x07 Mac", "Twin \\x1b[2J\\x1b]0;title\\x07 Mac"},
        {"a\nFORGED 2026-01-01T00:00:00.000+00:00 INFO  [app] forged", "a\\nFORGED 2026-01-01T00:00:00.000+00:00 INFO  [app] forged"},
        {"cr\rlf\r\ntab\tnul" + std::string(1, '\0') + "end", "cr\\rlf\\r\\ntab\\tnul\\x00end"},
        {"del\x7f", "del\\x7f"},
        {"c1 \xc2\x9b" "2J \xc2\x85 \xc2\x9f", "c1 \\u009b2J \\u0085 \\u009f"},
        {"kept \xc2\xa0 \xc3\xa9 \xe2\x80\xa6 \xf0\x9f\x98\x80", "kept \xc2\xa0 \xc3\xa9 \xe2\x80\xa6 \xf0\x9f\x98\x80"},
        {"lone \x9b and \xff", "lone \\x9b and \\xff"},
        {"overlong \xc0\x8a \xe0\x80\x8a", "overlong \\xc0\\x8a \\xe0\\x80\\x8a"},
        {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"},
        {"beyond \xf4\x90\x80\x80", "beyond \\xf4\\x90\\x80\\x80"},
        {"cut \xe2\x80", "cut \\xe2\\x80"},
        {"back\\slash", "back\\slash"},
    };
    const LogLineFormatter utc(LogTimeZone::fixedOffset(seconds(0)));
    for (const auto& c : cases) {
        const std::string line = utc.line({LogLevel::warning, LogCategory::transport, c.message}, kSample);
        EXPECT_EQ(line, "2025-01-31T08:05:07.042+00:00 WARN  [transport] " + c.shown + "\n") << c.shown;
        // The last byte is left out because it is the formatter's own line break.
        for (std::size_t i = 0; i + 1 < line.size(); ++i) {
            // Without the cast, bytes from 0x80 up could be negative where `char` is signed, and
            // valid UTF-8 would fail the comparison.
            const auto byte = static_cast<unsigned char>(line[i]);
            EXPECT_TRUE(byte >= 0x20 && byte != 0x7f) << c.shown << " keeps byte " << int(byte);
        }
    }
}

} // namespace
} // namespace ov::log_line_formatter_test
