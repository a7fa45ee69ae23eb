#include "core/logging/LogCategory.h"
#include "core/logging/LogLevel.h"
#include "core/logging/LogVerbosity.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace ov {
namespace {

const std::string& storedText(const nlohmann::json& json) {
    if (!json.is_string()) {
        throw nlohmann::json::type_error::create(302, "a stored value must be a text, not " +
                                                          std::string(json.type_name()),
                                                 &json);
    }
    return json.get_ref<const std::string&>();
}

[[noreturn]] void unknownText(const nlohmann::json& json, const char* what) {
    throw nlohmann::json::other_error::create(501, std::string("a stored text names no ") + what, &json);
}

} // namespace

void to_json(nlohmann::json& json, const LogLevel& value) { json = toRawValue(value); }

void from_json(const nlohmann::json& json, LogLevel& value) {
    // Booleans and fractions are not levels; neither is anything outside the range.
    std::optional<LogLevel> level;
    if (json.is_number_unsigned()) {
        const auto raw = json.get<std::uint64_t>();
        level = raw <= 4 ? logLevelFromRawValue(static_cast<std::int64_t>(raw)) : std::nullopt;
    } else if (json.is_number_integer()) {
        level = logLevelFromRawValue(json.get<std::int64_t>());
    } else {
        throw nlohmann::json::type_error::create(302, "a stored log level must be an integer, not " +
                                                          std::string(json.type_name()),
                                                 &json);
    }
    if (!level) {
        throw nlohmann::json::out_of_range::create(406, "a stored log level is outside 0 to 4", &json);
    }
    value = *level;
}

void to_json(nlohmann::json& json, const LogCategory& value) { json = std::string(toToken(value)); }

void from_json(const nlohmann::json& json, LogCategory& value) {
    const auto category = logCategoryFromToken(storedText(json));
    if (!category) {
        unknownText(json, "log category");
    }
    value = *category;
}

void to_json(nlohmann::json& json, const LogVerbosity& value) { json = std::string(toToken(value)); }

void from_json(const nlohmann::json& json, LogVerbosity& value) {
    const auto verbosity = logVerbosityFromToken(storedText(json));
    if (!verbosity) {
        unknownText(json, "log verbosity");
    }
    value = *verbosity;
}

} // namespace ov
