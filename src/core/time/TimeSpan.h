#pragma once

#include "core/time/Saturating.h"

#include <nlohmann/json_fwd.hpp>

#include <compare>
#include <concepts>
#include <cstdint>
#include <functional>
#include <limits>
#include <type_traits>
#include <string>

namespace ov {

/// A signed duration in nanoseconds. Every constructor and operator saturates at the bounds of the
/// 64-bit field instead of overflowing, so that spans computed from nonsense inputs never fault;
/// callers rely on this and do no range checks of their own.
class TimeSpan {
public:
    constexpr TimeSpan() noexcept = default;
    constexpr explicit TimeSpan(std::int64_t nanoseconds) noexcept : nanoseconds_(nanoseconds) {}

    static const TimeSpan zero;

    // Integer counts of any integer type (so that `TimeSpan::seconds(5)` needs no cast) and
    // doubles, each multiplied by the unit and saturated.
    template <std::integral I>
    static constexpr TimeSpan microseconds(I value) noexcept {
        return TimeSpan(multiplyingSaturating(asInt64(value), std::int64_t{1'000}));
    }
    template <std::integral I>
    static constexpr TimeSpan milliseconds(I value) noexcept {
        return TimeSpan(multiplyingSaturating(asInt64(value), std::int64_t{1'000'000}));
    }
    template <std::integral I>
    static constexpr TimeSpan seconds(I value) noexcept {
        return TimeSpan(multiplyingSaturating(asInt64(value), std::int64_t{1'000'000'000}));
    }
    // Step by step, saturating after each step: equals the exact product saturated once.
    template <std::integral I>
    static constexpr TimeSpan minutes(I value) noexcept {
        return TimeSpan(multiplyingSaturating(seconds(value).nanoseconds_, std::int64_t{60}));
    }
    template <std::integral I>
    static constexpr TimeSpan hours(I value) noexcept {
        return TimeSpan(multiplyingSaturating(minutes(value).nanoseconds_, std::int64_t{60}));
    }
    template <std::integral I>
    static constexpr TimeSpan days(I value) noexcept {
        return TimeSpan(multiplyingSaturating(hours(value).nanoseconds_, std::int64_t{24}));
    }
    template <std::floating_point F>
    static constexpr TimeSpan milliseconds(F value) noexcept {
        return TimeSpan(saturatingInt64(static_cast<double>(value) * 1e6));
    }
    template <std::floating_point F>
    static constexpr TimeSpan seconds(F value) noexcept {
        return TimeSpan(saturatingInt64(static_cast<double>(value) * 1e9));
    }

    constexpr std::int64_t nanoseconds() const noexcept { return nanoseconds_; }
    constexpr double seconds() const noexcept { return static_cast<double>(nanoseconds_) / 1e9; }
    constexpr double milliseconds() const noexcept { return static_cast<double>(nanoseconds_) / 1e6; }

    constexpr bool isNegative() const noexcept { return nanoseconds_ < 0; }
    /// The absolute value; the most negative span gives the largest positive one.
    constexpr TimeSpan magnitude() const noexcept {
        return nanoseconds_ < 0 ? TimeSpan(negatingSaturating(nanoseconds_)) : *this;
    }

    constexpr TimeSpan operator-() const noexcept { return TimeSpan(negatingSaturating(nanoseconds_)); }
    constexpr TimeSpan operator+(TimeSpan other) const noexcept {
        return TimeSpan(addingSaturating(nanoseconds_, other.nanoseconds_));
    }
    constexpr TimeSpan operator-(TimeSpan other) const noexcept {
        return TimeSpan(subtractingSaturating(nanoseconds_, other.nanoseconds_));
    }
    constexpr TimeSpan operator*(std::int64_t factor) const noexcept {
        return TimeSpan(multiplyingSaturating(nanoseconds_, factor));
    }
    constexpr TimeSpan& operator+=(TimeSpan other) noexcept { return *this = *this + other; }
    constexpr TimeSpan& operator-=(TimeSpan other) noexcept { return *this = *this - other; }

    constexpr auto operator<=>(const TimeSpan&) const noexcept = default;

    /// Milliseconds as a double, then " ms": "1.5 ms", "2.0 ms", "-1.5 ms".
    std::string description() const;

private:
    template <std::integral I>
    static constexpr std::int64_t asInt64(I value) noexcept {
        if constexpr (std::is_unsigned_v<I> && sizeof(I) >= sizeof(std::int64_t)) {
            constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
            return value > largest ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(value);
        } else {
            return static_cast<std::int64_t>(value);
        }
    }

    std::int64_t nanoseconds_ = 0;
};

inline constexpr TimeSpan TimeSpan::zero{0};

constexpr TimeSpan operator*(std::int64_t factor, TimeSpan span) noexcept { return span * factor; }

/// Stored form: a bare signed 64-bit number; any other kind of value is a reading error.
void to_json(nlohmann::json& json, const TimeSpan& value);
void from_json(const nlohmann::json& json, TimeSpan& value);

} // namespace ov

template <>
struct std::hash<ov::TimeSpan> {
    std::size_t operator()(ov::TimeSpan span) const noexcept {
        return std::hash<std::int64_t>{}(span.nanoseconds());
    }
};
