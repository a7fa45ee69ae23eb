#pragma once

#include "core/common/EnumTokens.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>

namespace ov {

/// The area of the system an entry comes from; its token is what a log line shows in brackets.
enum class LogCategory : std::uint8_t {
    app,
    onboarding,
    sessions,
    computerSession,
    displaySession,
    handshake,
    speedTest,
    sound,
    arrangement,
    virtualDisplay,
    capture,
    cursor,
    pipeline,
    rawVideo,
    compressedVideo,
    rendering,
    transport,
    discovery,
    link,
    account,
    backend,
    settings,
    storage,
    power,
    permissions,
    notifications,
    updates,
    analytics,
    statistics,
    diagnostics,
    probes,
    userInterface,
    windows,
};

template <>
struct EnumTokens<LogCategory> {
    static constexpr std::array<std::string_view, 33> tokens{
        "app",         "onboarding",    "sessions",  "computerSession", "displaySession", "handshake",
        "speedTest",   "sound",         "arrangement", "virtualDisplay", "capture",       "cursor",
        "pipeline",    "rawVideo",      "compressedVideo", "rendering",  "transport",     "discovery",
        "link",        "account",       "backend",   "settings",        "storage",        "power",
        "permissions", "notifications", "updates",   "analytics",       "statistics",     "diagnostics",
        "probes",      "userInterface", "windows",
    };
};

/// Every category in declaration order.
inline constexpr auto allLogCategories = allCases<LogCategory>();

/// Stored form: the token text; any other text is a reading error.
OV_DECLARE_STORED_ENUM(LogCategory);

} // namespace ov
