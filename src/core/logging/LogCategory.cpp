/*
 * Maps log categories to their text tokens and back through one table whose positions are the
 * enumeration's values. The checks at compile time tie the table to the enumeration, so both have
 * to change together.
 */
#include "core/logging/LogCategory.h"

namespace ov {

namespace {

// Indexed by the enumeration's value; the static_assert below keeps the two in step.
constexpr std::array<std::string_view, logCategoryCount> tokens{
    "app",          "onboarding",      "sessions",    "computerSession", "displaySession",
    "handshake",    "speedTest",       "sound",       "arrangement",     "virtualDisplay",
    "capture",      "cursor",          "pipeline",    "rawVideo",        "compressedVideo",
    "rendering",    "transport",       "discovery",   "link",            "account",
    "backend",      "settings",        "storage",     "power",           "permissions",
    "notifications", "updates",        "analytics",   "statistics",      "diagnostics",
    "probes",       "userInterface",   "windows",
};

constexpr std::array<LogCategory, logCategoryCount> makeAll() {
    std::array<LogCategory, logCategoryCount> all{};
    for (std::size_t index = 0; index < logCategoryCount; ++index) {
        all[index] = static_cast<LogCategory>(index);
    }
    return all;
}

static_assert(static_cast<std::size_t>(LogCategory::windows) + 1 == logCategoryCount);
// Probes the order at two places: a token missing before "link" would put "account" at position 18
// and stop the build here.
static_assert(tokens[static_cast<std::size_t>(LogCategory::userInterface)] == "userInterface");
static_assert(tokens[static_cast<std::size_t>(LogCategory::link)] == "link");

} // namespace

const std::array<LogCategory, logCategoryCount> allLogCategories = makeAll();

// A value outside the enumeration, such as one cast from 40, gives an empty view instead of a read
// past the table.
std::string_view toToken(LogCategory category) noexcept {
    const auto index = static_cast<std::size_t>(category);
    return index < tokens.size() ? tokens[index] : std::string_view{};
}

// Compares the whole text, case included, so "App" finds nothing although "app" does.
std::optional<LogCategory> logCategoryFromToken(std::string_view token) noexcept {
    for (std::size_t index = 0; index < tokens.size(); ++index) {
        if (tokens[index] == token) {
            return static_cast<LogCategory>(index);
        }
    }
    return std::nullopt;
}

} // namespace ov
