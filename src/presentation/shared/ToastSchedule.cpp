#include "presentation/shared/ToastSchedule.h"

#include <cmath>

namespace ov::presentation {

std::optional<std::uint64_t> ToastSchedule::nanoseconds(std::optional<double> seconds) noexcept {
    if (!seconds || !std::isfinite(*seconds) || *seconds <= 0) {
        return std::nullopt;
    }
    // 2^64 ns in seconds; a double at or above it would overflow the conversion.
    constexpr double limit = 18446744073.709551616;
    if (*seconds >= limit) {
        return longestNanoseconds;
    }
    const double count = std::trunc(*seconds * 1e9);
    // Just below the limit the product can still round up to 2^64.
    if (count >= 18446744073709551616.0) {
        return longestNanoseconds;
    }
    return static_cast<std::uint64_t>(count);
}

} // namespace ov::presentation
