#pragma once

#include "core/time/MediaTime.h"

#include <cstdint>
#include <optional>

namespace ov {

/// Conversions between host clock ticks, nanoseconds and media times. On Linux the host ticks of
/// CLOCK_MONOTONIC are nanoseconds, so the timebase is 1:1; the conversion still goes through the
/// timebase so that callers never assume it.
struct HostTime {
    struct Timebase {
        std::uint32_t numerator = 1;
        std::uint32_t denominator = 1;
    };

    static Timebase timebase() noexcept { return Timebase{}; }

    /// min(nanoseconds, largest signed 64-bit value) on a timescale of 1,000,000,000.
    static MediaTime time(std::uint64_t nanoseconds) noexcept;
    /// None for a time that is not numeric or is negative; otherwise the time in nanoseconds,
    /// rounded half away from zero, and 0 when that is not positive.
    static std::optional<std::uint64_t> nanoseconds(const MediaTime& time) noexcept;
    /// ticks × numerator ÷ denominator with a 128-bit intermediate; the largest value when the
    /// quotient does not fit.
    static std::uint64_t nanoseconds(std::uint64_t ticks, Timebase base = timebase()) noexcept;
};

} // namespace ov
