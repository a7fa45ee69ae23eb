#pragma once

#include "core/common/HashCombine.h"
#include "core/time/TimeSpan.h"

namespace ov {

/// A computer's clock minus the display's, with the round trip of the probe it came from.
struct ClockOffsetEstimate {
    TimeSpan computerMinusDisplay;
    TimeSpan roundTrip;

    /// Half the magnitude of the round trip (the smallest span gives the largest positive half).
    constexpr TimeSpan uncertainty() const noexcept { return TimeSpan(roundTrip.magnitude().nanoseconds() / 2); }

    friend constexpr bool operator==(const ClockOffsetEstimate&, const ClockOffsetEstimate&) = default;
};

} // namespace ov

template <>
struct std::hash<ov::ClockOffsetEstimate> {
    std::size_t operator()(const ov::ClockOffsetEstimate& e) const noexcept {
        return ov::hashValues(e.computerMinusDisplay, e.roundTrip);
    }
};
