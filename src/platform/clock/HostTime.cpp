#include "platform/clock/HostTime.h"

#include <limits>

namespace ov {
namespace {
// 128-bit intermediates keep tick and timescale products exact.
__extension__ using Wide = unsigned __int128;
} // namespace

MediaTime HostTime::time(std::uint64_t nanoseconds) noexcept {
    constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return MediaTime::numeric(static_cast<std::int64_t>(nanoseconds < largest ? nanoseconds : largest), 1'000'000'000);
}

std::optional<std::uint64_t> HostTime::nanoseconds(const MediaTime& time) noexcept {
    if (!time.isNumeric() || time.value < 0) {
        return std::nullopt;
    }
    // value / timescale seconds in nanoseconds, rounded half away from zero, exactly in 128 bits.
    const Wide scaled = static_cast<Wide>(time.value) * 1'000'000'000u;
    const auto timescale = static_cast<Wide>(time.timescale);
    const Wide rounded = (scaled + timescale / 2) / timescale;
    if (rounded == 0) {
        return 0;
    }
    if (rounded > std::numeric_limits<std::uint64_t>::max()) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return static_cast<std::uint64_t>(rounded);
}

std::uint64_t HostTime::nanoseconds(std::uint64_t ticks, Timebase base) noexcept {
    if (base.denominator == 0) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    const Wide quotient = static_cast<Wide>(ticks) * base.numerator / base.denominator;
    return quotient > std::numeric_limits<std::uint64_t>::max() ? std::numeric_limits<std::uint64_t>::max()
                                                                 : static_cast<std::uint64_t>(quotient);
}

} // namespace ov
