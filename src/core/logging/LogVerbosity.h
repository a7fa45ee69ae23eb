#pragma once

#include "core/common/EnumTokens.h"
#include "core/logging/LogLevel.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>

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

template <>
struct EnumTokens<LogVerbosity> {
    static constexpr std::array<std::string_view, 3> tokens{"standard", "detailed", "debug"};
};

/// Stored form: the token text; any other text is a reading error.
OV_DECLARE_STORED_ENUM(LogVerbosity);

} // namespace ov
