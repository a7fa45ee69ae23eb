#pragma once

#include "core/time/TimeSpan.h"

#include <compare>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>

namespace ov {

/// A point on the monotonic uptime clock, in unsigned nanoseconds since the clock's origin. The
/// clock does not advance while the machine sleeps. Holds no clock: the current instant always comes
/// in as an argument. Arithmetic with spans saturates at 0 and at the largest instant.
class MonotonicInstant {
public:
    constexpr MonotonicInstant() noexcept = default;
    constexpr explicit MonotonicInstant(std::uint64_t nanoseconds) noexcept : nanoseconds_(nanoseconds) {}

    constexpr std::uint64_t nanoseconds() const noexcept { return nanoseconds_; }

    constexpr MonotonicInstant operator+(TimeSpan span) const noexcept {
        const std::int64_t delta = span.nanoseconds();
        if (delta >= 0) {
            return MonotonicInstant(addingSaturating(nanoseconds_, static_cast<std::uint64_t>(delta)));
        }
        // Magnitude of a negative span as unsigned: 2^63 for the most negative one.
        const std::uint64_t magnitude = std::uint64_t{0} - static_cast<std::uint64_t>(delta);
        return MonotonicInstant(magnitude >= nanoseconds_ ? 0 : nanoseconds_ - magnitude);
    }
    /// Negates the span with saturation first, so subtracting the most negative span adds 2^63 - 1.
    constexpr MonotonicInstant operator-(TimeSpan span) const noexcept { return *this + (-span); }

    /// The signed difference, saturated to the span's range.
    constexpr TimeSpan operator-(MonotonicInstant earlier) const noexcept {
        constexpr std::uint64_t largestSpan = std::numeric_limits<std::int64_t>::max();
        if (nanoseconds_ >= earlier.nanoseconds_) {
            const std::uint64_t difference = nanoseconds_ - earlier.nanoseconds_;
            return TimeSpan(static_cast<std::int64_t>(difference > largestSpan ? largestSpan : difference));
        }
        const std::uint64_t distance = earlier.nanoseconds_ - nanoseconds_;
        if (distance > largestSpan) {
            return TimeSpan(std::numeric_limits<std::int64_t>::min());
        }
        return TimeSpan(-static_cast<std::int64_t>(distance));
    }
    constexpr TimeSpan timeSpan(MonotonicInstant since) const noexcept { return *this - since; }

    constexpr MonotonicInstant& operator+=(TimeSpan span) noexcept { return *this = *this + span; }
    constexpr MonotonicInstant& operator-=(TimeSpan span) noexcept { return *this = *this - span; }

    constexpr auto operator<=>(const MonotonicInstant&) const noexcept = default;

    /// The decimal nanoseconds, then " ns".
    std::string description() const;

private:
    std::uint64_t nanoseconds_ = 0;
};

} // namespace ov

template <>
struct std::hash<ov::MonotonicInstant> {
    std::size_t operator()(ov::MonotonicInstant instant) const noexcept {
        return std::hash<std::uint64_t>{}(instant.nanoseconds());
    }
};
