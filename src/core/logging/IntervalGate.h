#pragma once

#include "core/common/HashCombine.h"
#include "core/time/MonotonicInstant.h"
#include "core/time/TimeSpan.h"

#include <cstddef>
#include <functional>
#include <optional>

namespace ov {

/// At most one message per interval; what happens in between is dropped, not counted (use
/// `RateLimitedLogLimiter` when the count matters). A plain value: the owner serialises access.
class IntervalGate {
public:
    constexpr explicit IntervalGate(TimeSpan interval) noexcept : interval_(interval) {}

    /// An instant before the last admitted one is inside the interval, so it is refused.
    constexpr bool admits(MonotonicInstant now) noexcept {
        if (lastAdmitted_ && now - *lastAdmitted_ < interval_) {
            return false;
        }
        lastAdmitted_ = now;
        return true;
    }

    constexpr TimeSpan interval() const noexcept { return interval_; }
    constexpr const std::optional<MonotonicInstant>& lastAdmitted() const noexcept { return lastAdmitted_; }

    constexpr bool operator==(const IntervalGate&) const noexcept = default;

private:
    TimeSpan interval_;
    std::optional<MonotonicInstant> lastAdmitted_;
};

} // namespace ov

template <>
struct std::hash<ov::IntervalGate> {
    std::size_t operator()(const ov::IntervalGate& gate) const noexcept {
        return ov::hashValues(gate.interval(), gate.lastAdmitted());
    }
};
