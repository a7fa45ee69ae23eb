#pragma once

#include <nlohmann/json_fwd.hpp>

#include <compare>
#include <cstdint>
#include <functional>
#include <string>

namespace ov {

/// Whole hertz of a display refresh.
class RefreshRate {
public:
    constexpr RefreshRate() noexcept = default;
    constexpr explicit RefreshRate(std::int64_t hertz) noexcept : hertz_(hertz) {}

    static const RefreshRate sixtyHertz;

    constexpr std::int64_t hertz() const noexcept { return hertz_; }
    constexpr bool isValid() const noexcept { return hertz_ > 0; }

    constexpr auto operator<=>(const RefreshRate&) const noexcept = default;

    /// "60 Hz".
    std::string description() const;

private:
    std::int64_t hertz_ = 0;
};
inline constexpr RefreshRate RefreshRate::sixtyHertz{60};

/// Stored form: a bare signed 64-bit number; any other kind of value is a reading error.
void to_json(nlohmann::json& json, const RefreshRate& value);
void from_json(const nlohmann::json& json, RefreshRate& value);

} // namespace ov

template <>
struct std::hash<ov::RefreshRate> {
    std::size_t operator()(ov::RefreshRate v) const noexcept { return std::hash<std::int64_t>{}(v.hertz()); }
};
