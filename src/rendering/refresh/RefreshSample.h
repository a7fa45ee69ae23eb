#pragma once

#include "core/common/HashCombine.h"
#include "core/time/MonotonicInstant.h"
#include "core/time/TimeSpan.h"

#include <optional>

namespace ov::rendering {

/// One refresh instant of a display on the monotonic clock, with the period that goes with it.
struct RefreshSample {
    /// A sample predicts refreshes only for instants at most this far from its own refresh.
    static constexpr TimeSpan freshness = TimeSpan::milliseconds(std::int64_t{250});

    MonotonicInstant refresh;
    TimeSpan period;

    /// From a time stamp in seconds of the monotonic clock and a period in seconds; none unless the
    /// time stamp is positive, finite and within range and the period positive and finite.
    static std::optional<RefreshSample> fromMediaTime(double mediaTime, double periodInSeconds);

    /// The first refresh strictly after the instant on this sample's grid; none when the period is
    /// not positive or the instant lies more than `freshness` from the sample.
    std::optional<MonotonicInstant> firstRefresh(MonotonicInstant after) const;

    bool operator==(const RefreshSample&) const = default;
};

/// The refresh that has just happened, handed to the surface's refresh handler.
struct RefreshTick {
    MonotonicInstant refresh;
    TimeSpan period;
    bool operator==(const RefreshTick&) const = default;
};

/// What an observer of the refresh learns at every refresh.
struct RefreshObservation {
    MonotonicInstant refresh;  ///< the refresh that has just happened
    MonotonicInstant target;   ///< the refresh being prepared
    MonotonicInstant callback; ///< when the monitor's callback ran
    bool operator==(const RefreshObservation&) const = default;
};

} // namespace ov::rendering

template <>
struct std::hash<ov::rendering::RefreshSample> {
    std::size_t operator()(const ov::rendering::RefreshSample& s) const noexcept { return ov::hashValues(s.refresh, s.period); }
};
