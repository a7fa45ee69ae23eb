#pragma once

#include "core/time/Saturating.h"

#include <nlohmann/json_fwd.hpp>

#include <compare>
#include <cstdint>
#include <functional>
#include <string>

namespace ov {

/// Signed bits per second.
class BitRate {
public:
    constexpr BitRate() noexcept = default;
    constexpr explicit BitRate(std::int64_t bitsPerSecond) noexcept : bitsPerSecond_(bitsPerSecond) {}

    static const BitRate zero;
    static constexpr BitRate megabitsPerSecond(double value) noexcept {
        return BitRate(saturatingInt64(value * 1e6));
    }
    static constexpr BitRate gigabitsPerSecond(double value) noexcept {
        return BitRate(saturatingInt64(value * 1e9));
    }

    constexpr std::int64_t bitsPerSecond() const noexcept { return bitsPerSecond_; }
    constexpr double megabitsPerSecond() const noexcept { return static_cast<double>(bitsPerSecond_) / 1e6; }
    constexpr double gigabitsPerSecond() const noexcept { return static_cast<double>(bitsPerSecond_) / 1e9; }

    constexpr auto operator<=>(const BitRate&) const noexcept = default;

    /// Megabits per second as a double, then " Mbit/s": "200.0 Mbit/s".
    std::string description() const;

private:
    std::int64_t bitsPerSecond_ = 0;
};
inline constexpr BitRate BitRate::zero{0};

/// Stored form: a bare signed 64-bit number; any other kind of value is a reading error.
void to_json(nlohmann::json& json, const BitRate& value);
void from_json(const nlohmann::json& json, BitRate& value);

} // namespace ov

template <>
struct std::hash<ov::BitRate> {
    std::size_t operator()(ov::BitRate v) const noexcept { return std::hash<std::int64_t>{}(v.bitsPerSecond()); }
};
