#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>

namespace ov {

/// How severe a log entry is. Ordered by severity, so a verbosity can admit "this level and above"
/// with a plain comparison; the number is also the stored form.
enum class LogLevel : std::uint8_t {
    trace = 0,
    debug = 1,
    info = 2,
    warning = 3,
    error = 4,
};

constexpr std::int64_t toRawValue(LogLevel level) noexcept { return static_cast<std::int64_t>(level); }

/// No level for anything outside 0 to 4.
constexpr std::optional<LogLevel> logLevelFromRawValue(std::int64_t rawValue) noexcept {
    if (rawValue < toRawValue(LogLevel::trace) || rawValue > toRawValue(LogLevel::error)) {
        return std::nullopt;
    }
    return static_cast<LogLevel>(rawValue);
}

/// Stored form: the raw value as a bare integer; a number outside 0 to 4 is a reading error.
void to_json(nlohmann::json& json, const LogLevel& value);
void from_json(const nlohmann::json& json, LogLevel& value);

} // namespace ov
