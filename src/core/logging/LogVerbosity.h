#pragma once

#include "core/logging/LogLevel.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string_view>

namespace ov {

/// The user's choice of how much is logged (the value of the setting "advanced.logVerbosity").
enum class LogVerbosity : std::uint8_t {
    standard,
    detailed,
    debug,
};

/// The least severe level this verbosity keeps.
constexpr LogLevel minimumLevel(LogVerbosity verbosity) noexcept {
    switch (verbosity) {
    case LogVerbosity::standard:
        return LogLevel::info;
    case LogVerbosity::detailed:
        return LogLevel::debug;
    case LogVerbosity::debug:
        return LogLevel::trace;
    }
    return LogLevel::info;
}

/// Whether a sink at this verbosity keeps an entry of the level.
constexpr bool includes(LogVerbosity verbosity, LogLevel level) noexcept {
    return toRawValue(level) >= toRawValue(minimumLevel(verbosity));
}

constexpr std::string_view toToken(LogVerbosity verbosity) noexcept {
    switch (verbosity) {
    case LogVerbosity::standard:
        return "standard";
    case LogVerbosity::detailed:
        return "detailed";
    case LogVerbosity::debug:
        return "debug";
    }
    return {};
}

/// Exact, case-sensitive match of "standard", "detailed" or "debug".
constexpr std::optional<LogVerbosity> logVerbosityFromToken(std::string_view token) noexcept {
    for (const LogVerbosity verbosity : {LogVerbosity::standard, LogVerbosity::detailed, LogVerbosity::debug}) {
        if (toToken(verbosity) == token) {
            return verbosity;
        }
    }
    return std::nullopt;
}

/// Stored form: the token text; any other text is a reading error.
void to_json(nlohmann::json& json, const LogVerbosity& value);
void from_json(const nlohmann::json& json, LogVerbosity& value);

} // namespace ov
