#pragma once

#include "core/common/HashCombine.h"
#include "core/time/MonotonicInstant.h"
#include "core/time/TimeSpan.h"

namespace ov {

/// One probe round trip: when the prober sent the probe and got the reply (prober's clock), and when
/// the replier received the probe and sent its reply (replier's clock).
struct ClockSample {
    MonotonicInstant probeSent;
    MonotonicInstant probeArrived;
    MonotonicInstant replySent;
    MonotonicInstant replyArrived;

    /// Time on the wire, without the replier's turnaround.
    constexpr TimeSpan roundTrip() const noexcept {
        return (replyArrived - probeSent) - (replySent - probeArrived);
    }
    /// The replier's clock minus the prober's, assuming both directions take equally long.
    constexpr TimeSpan replierMinusProber() const noexcept {
        const TimeSpan sum = (probeArrived - probeSent) + (replySent - replyArrived);
        return TimeSpan(sum.nanoseconds() / 2);
    }

    friend constexpr bool operator==(const ClockSample&, const ClockSample&) = default;
};

} // namespace ov

template <>
struct std::hash<ov::ClockSample> {
    std::size_t operator()(const ov::ClockSample& s) const noexcept {
        return ov::hashValues(s.probeSent, s.probeArrived, s.replySent, s.replyArrived);
    }
};
