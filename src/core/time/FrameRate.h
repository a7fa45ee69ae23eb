#pragma once

#include "core/time/TimeSpan.h"

#include <nlohmann/json_fwd.hpp>

#include <compare>
#include <cstdint>
#include <functional>
#include <string>
#include <optional>

namespace ov {

/// Whole frames per second.
class FrameRate {
public:
    constexpr FrameRate() noexcept = default;
    constexpr explicit FrameRate(std::int64_t framesPerSecond) noexcept : framesPerSecond_(framesPerSecond) {}

    constexpr std::int64_t framesPerSecond() const noexcept { return framesPerSecond_; }
    constexpr bool isValid() const noexcept { return framesPerSecond_ > 0; }
    /// One second divided by the rate in whole nanoseconds (integer quotient); none for rates of 0
    /// or below.
    constexpr std::optional<TimeSpan> frameInterval() const noexcept {
        if (framesPerSecond_ <= 0) {
            return std::nullopt;
        }
        return TimeSpan(1'000'000'000 / framesPerSecond_);
    }

    constexpr auto operator<=>(const FrameRate&) const noexcept = default;

    /// "60 fps".
    std::string description() const;

private:
    std::int64_t framesPerSecond_ = 0;
};

/// Stored form: a bare signed 64-bit number; any other kind of value is a reading error.
void to_json(nlohmann::json& json, const FrameRate& value);
void from_json(const nlohmann::json& json, FrameRate& value);

} // namespace ov

template <>
struct std::hash<ov::FrameRate> {
    std::size_t operator()(ov::FrameRate v) const noexcept {
        return std::hash<std::int64_t>{}(v.framesPerSecond());
    }
};
