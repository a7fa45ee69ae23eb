#pragma once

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

} // namespace ov
