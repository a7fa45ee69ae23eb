#pragma once

#include <array>
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string_view>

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

inline constexpr std::size_t logCategoryCount = 33;

/// Every category in declaration order.
extern const std::array<LogCategory, logCategoryCount> allLogCategories;

/// The case name, e.g. "userInterface".
std::string_view toToken(LogCategory category) noexcept;

/// Exact, case-sensitive match of a case name; anything else gives no category.
std::optional<LogCategory> logCategoryFromToken(std::string_view token) noexcept;

/// Stored form: the token text; any other text is a reading error.
void to_json(nlohmann::json& json, const LogCategory& value);
void from_json(const nlohmann::json& json, LogCategory& value);

} // namespace ov
