#pragma once

#include "core/peer/MarketingVersion.h"

#include <nlohmann/json_fwd.hpp>

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ov {

/// One build of the application: its marketing version and build number.
struct AppVersion {
    MarketingVersion marketing;
    std::int64_t build = 0;

    /// Parses bundle texts; none when the marketing text gives no version or the build text is not
    /// a non-negative decimal integer (blanks and tabs around it allowed, line breaks not).
    static std::optional<AppVersion> parse(std::string_view marketing, std::string_view build);

    bool isDevelopmentBuild() const noexcept { return marketing.isDevelopment(); }

    /// "2.1 (345)"
    std::string description() const;

    friend bool operator==(const AppVersion& a, const AppVersion& b) noexcept = default;
    friend std::strong_ordering operator<=>(const AppVersion& a, const AppVersion& b) noexcept;
};

/// Keys "marketing" (text) and "build" (integer).
void to_json(nlohmann::json& json, const AppVersion& value);
void from_json(const nlohmann::json& json, AppVersion& value);

} // namespace ov

template <>
struct std::hash<ov::AppVersion> {
    std::size_t operator()(const ov::AppVersion& version) const noexcept;
};
