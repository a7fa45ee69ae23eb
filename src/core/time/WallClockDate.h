#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cmath>
#include <compare>
#include <functional>

namespace ov {

/// A wall-clock date: seconds since 1 January 2001 00:00:00 UTC, as a double, the same reference
/// the stored records use. Only stored records and their policies (ages, expiries, retry dates)
/// use dates; timing inside a session uses `MonotonicInstant`. The current date always comes in as
/// an argument.
class WallClockDate {
public:
    /// Seconds from 1970-01-01 to 2001-01-01.
    static constexpr double unixEpochOffset = 978307200.0;

    constexpr WallClockDate() noexcept = default;
    constexpr explicit WallClockDate(double secondsSinceReference) noexcept : seconds_(secondsSinceReference) {}

    static constexpr WallClockDate fromUnixSeconds(double seconds) noexcept {
        return WallClockDate(seconds - unixEpochOffset);
    }

    constexpr double secondsSinceReference() const noexcept { return seconds_; }
    constexpr double unixSeconds() const noexcept { return seconds_ + unixEpochOffset; }

    constexpr WallClockDate addingSeconds(double seconds) const noexcept { return WallClockDate(seconds_ + seconds); }
    /// Seconds from `earlier` to this date (negative when `earlier` is later).
    constexpr double secondsSince(WallClockDate earlier) const noexcept { return seconds_ - earlier.seconds_; }

    constexpr bool operator==(const WallClockDate&) const noexcept = default;
    constexpr std::partial_ordering operator<=>(const WallClockDate&) const noexcept = default;

private:
    double seconds_ = 0.0;
};

/// Stored form: the bare number of seconds since the reference date; anything else is a reading error.
void to_json(nlohmann::json& json, const WallClockDate& value);
void from_json(const nlohmann::json& json, WallClockDate& value);

} // namespace ov

template <>
struct std::hash<ov::WallClockDate> {
    std::size_t operator()(ov::WallClockDate date) const noexcept {
        // +0.0 and -0.0 are equal dates and must hash alike.
        const double seconds = date.secondsSinceReference() == 0.0 ? 0.0 : date.secondsSinceReference();
        return std::hash<double>{}(seconds);
    }
};
