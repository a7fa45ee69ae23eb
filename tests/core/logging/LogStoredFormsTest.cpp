/*
 * Checks the JSON forms of log levels, categories and verbosities: levels are bare numbers, the
 * other two are text tokens. Categories make a full round trip, and reading must refuse whatever
 * names no case. A helper turns a failed read into an empty optional, so accepted and refused
 * inputs share one table.
 */
#include "core/logging/LogCategory.h"
#include "core/logging/LogLevel.h"
#include "core/logging/LogVerbosity.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>

namespace ov::log_stored_forms_test {
namespace {

// Malformed text and a value the conversion rejects both throw and both end as nullopt, so the
// result does not tell them apart.
template <typename T>
std::optional<T> readStored(const char* text) {
    try {
        return nlohmann::json::parse(text).get<T>();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

TEST(LogStoredFormsTest, WrittenFormsReadBack) {
    for (const LogCategory category : allLogCategories) {
        const nlohmann::json json = category;
        EXPECT_EQ(json, std::string(toToken(category)));
        EXPECT_EQ(json.get<LogCategory>(), category);
    }
    EXPECT_EQ(nlohmann::json(LogLevel::warning).dump(), "3");
    EXPECT_EQ(nlohmann::json(LogVerbosity::detailed).dump(), "\"detailed\"");
}

TEST(LogStoredFormsTest, ReadingRefusesWhatNamesNoCase) {
    struct LevelCase {
        const char* json;
        std::optional<LogLevel> expected;
    };
    // The ends 0 and 4 are accepted, their neighbours -1 and 5 refused. 2.5 must not be truncated
    // to 2, which would read as info.
    const LevelCase levels[] = {
        {"0", LogLevel::trace}, {"4", LogLevel::error}, {"5", std::nullopt},   {"-1", std::nullopt},
        {"2.5", std::nullopt},  {"true", std::nullopt}, {"\"info\"", std::nullopt},
        {"18446744073709551615", std::nullopt}, // would wrap to -1 if read as signed
    };
    for (const LevelCase& c : levels) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(readStored<LogLevel>(c.json), c.expected);
    }

    struct TextCase {
        const char* json;
        std::optional<LogCategory> category;
        std::optional<LogVerbosity> verbosity;
    };
    // Each row is read as both types: "debug" is a verbosity but no category, "probes" the
    // reverse, and 2 is refused by both although it is a valid level.
    const TextCase texts[] = {
        {"\"debug\"", std::nullopt, LogVerbosity::debug},
        {"\"probes\"", LogCategory::probes, std::nullopt},
        {"\"Probes\"", std::nullopt, std::nullopt},
        {"\"\"", std::nullopt, std::nullopt},
        {"2", std::nullopt, std::nullopt},
        {"null", std::nullopt, std::nullopt},
    };
    for (const TextCase& c : texts) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(readStored<LogCategory>(c.json), c.category);
        EXPECT_EQ(readStored<LogVerbosity>(c.json), c.verbosity);
    }
}

} // namespace
} // namespace ov::log_stored_forms_test
