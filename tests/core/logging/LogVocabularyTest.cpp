/*
 * Pins down the values and tokens that the logging types agree on. Table-driven tests convert raw
 * numbers and text into levels, categories and verbosities, expecting an empty optional for
 * anything unknown, and convert accepted values back where a reverse exists. Further tests tie
 * verbosities to the levels they admit and check that equality and hashing of an entry take in its
 * level, category and message.
 */
#include "core/logging/LogCategory.h"
#include "core/logging/LogEntry.h"
#include "core/logging/LogLevel.h"
#include "core/logging/LogVerbosity.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <string>

namespace ov::log_vocabulary_test {
namespace {

TEST(LogLevelTest, RawValuesRoundTripAndOutOfRangeGivesNoLevel) {
    struct Case {
        std::int64_t raw;
        std::optional<LogLevel> expected;
    };
    // -1 and 5 sit just outside the accepted range of 0 to 4. The 64-bit minimum has only its top
    // bit set, so narrowing it too early would also give 0, which is trace.
    const Case cases[] = {
        {-1, std::nullopt},
        {0, LogLevel::trace},
        {1, LogLevel::debug},
        {2, LogLevel::info},
        {3, LogLevel::warning},
        {4, LogLevel::error},
        {5, std::nullopt},
        {256, std::nullopt}, // would wrap to trace if narrowed before the range check
        {std::numeric_limits<std::int64_t>::min(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(logLevelFromRawValue(c.raw), c.expected);
        // Only an accepted number has a level to convert back; dereferencing an empty optional
        // would be undefined behaviour.
        if (c.expected) {
            EXPECT_EQ(toRawValue(*c.expected), c.raw);
        }
    }
    EXPECT_LT(LogLevel::trace, LogLevel::debug);
    EXPECT_LT(LogLevel::warning, LogLevel::error);
}

TEST(LogCategoryTest, AllCasesInOrderWithTheirTokens) {
    // Position matters as well as spelling: a token's index must equal its category's numeric
    // value, so "app" is 0 and "windows" is 32. A category inserted in the middle shifts those
    // after it, and its token has to go in at the same place here.
    const char* const expected[] = {
        "app",         "onboarding",    "sessions",  "computerSession", "displaySession", "handshake",
        "speedTest",   "sound",         "arrangement", "virtualDisplay", "capture",       "cursor",
        "pipeline",    "rawVideo",      "compressedVideo", "rendering",  "transport",     "discovery",
        "link",        "account",       "backend",   "settings",        "storage",        "power",
        "permissions", "notifications", "updates",   "analytics",       "statistics",     "diagnostics",
        "probes",      "userInterface", "windows",
    };
    // A mismatch has to stop the test, because the loop runs to the size of the category list and
    // would read past the end of the expected tokens if that list were longer.
    ASSERT_EQ(allLogCategories.size(), std::size(expected));
    for (std::size_t index = 0; index < allLogCategories.size(); ++index) {
        SCOPED_TRACE(expected[index]);
        EXPECT_EQ(static_cast<std::size_t>(allLogCategories[index]), index);
        EXPECT_EQ(toToken(allLogCategories[index]), expected[index]);
        EXPECT_EQ(fromToken<LogCategory>(expected[index]), allLogCategories[index]);
    }
}

TEST(LogCategoryTest, FromTokenMatchesExactTextOnly) {
    struct Case {
        const char* token;
        std::optional<LogCategory> expected;
    };
    // The refused rows include tokens that are wrong only in case or by one trailing space, so a
    // lookup that folded case or trimmed would fail.
    const Case cases[] = {
        {"userInterface", LogCategory::userInterface},
        {"UserInterface", std::nullopt},
        {"App", std::nullopt},
        {"userinterface", std::nullopt},
        {"app ", std::nullopt},
        {"", std::nullopt},
        {"storage", LogCategory::storage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        EXPECT_EQ(fromToken<LogCategory>(c.token), c.expected);
    }
}

TEST(LogVerbosityTest, AdmitsLevelsFromItsMinimumUpwards) {
    struct Case {
        LogVerbosity verbosity;
        LogLevel minimum;
        bool trace, debug, info, warning, error;
    };
    // The flags spell out the minimum level by level: detailed starts at debug, so trace is false
    // and the four from debug upwards are true.
    const Case cases[] = {
        {LogVerbosity::standard, LogLevel::info, false, false, true, true, true},
        {LogVerbosity::detailed, LogLevel::debug, false, true, true, true, true},
        {LogVerbosity::debug, LogLevel::trace, true, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(toToken(c.verbosity)));
        EXPECT_EQ(minimumLevel(c.verbosity), c.minimum);
        EXPECT_EQ(includes(c.verbosity, LogLevel::trace), c.trace);
        EXPECT_EQ(includes(c.verbosity, LogLevel::debug), c.debug);
        EXPECT_EQ(includes(c.verbosity, LogLevel::info), c.info);
        EXPECT_EQ(includes(c.verbosity, LogLevel::warning), c.warning);
        EXPECT_EQ(includes(c.verbosity, LogLevel::error), c.error);
    }
}

TEST(LogVerbosityTest, TokensAreExact) {
    struct Case {
        const char* token;
        std::optional<LogVerbosity> expected;
    };
    const Case cases[] = {
        {"standard", LogVerbosity::standard},
        {"detailed", LogVerbosity::detailed},
        {"debug", LogVerbosity::debug},
        {"Standard", std::nullopt},
        {"verbose", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        EXPECT_EQ(fromToken<LogVerbosity>(c.token), c.expected);
        if (c.expected) {
            EXPECT_EQ(toToken(*c.expected), c.token);
        }
    }
}

TEST(LogEntryTest, EqualityAndHashingCoverEveryField) {
    const LogEntry base{LogLevel::info, LogCategory::transport, "the listener is down: 61"};
    // Each variant changes a single field of the base, so a comparison that skipped that field
    // would be caught.
    const LogEntry variants[] = {
        {LogLevel::warning, LogCategory::transport, "the listener is down: 61"},
        {LogLevel::info, LogCategory::discovery, "the listener is down: 61"},
        {LogLevel::info, LogCategory::transport, "the listener is down: 62"},
    };
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(base, (LogEntry{LogLevel::info, LogCategory::transport, "the listener is down: 61"}));
    EXPECT_EQ(std::hash<LogEntry>{}(base),
              std::hash<LogEntry>{}(LogEntry{LogLevel::info, LogCategory::transport, "the listener is down: 61"}));
    std::set<std::size_t> hashes{std::hash<LogEntry>{}(base)};
    for (const LogEntry& variant : variants) {
        SCOPED_TRACE(variant.message);
        EXPECT_NE(variant, base);
        hashes.insert(std::hash<LogEntry>{}(variant));
    }
    // One hash from the base and three from the variants. The set drops duplicates, so a field
    // left out of the hash would make its variant collide with the base and leave fewer than 4.
    EXPECT_EQ(hashes.size(), 4u);
}

} // namespace
} // namespace ov::log_vocabulary_test
