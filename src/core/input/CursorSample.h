#pragma once

#include "core/common/HashCombine.h"
#include "core/input/CursorPresence.h"
#include "core/time/MonotonicInstant.h"
#include "core/time/TimeSpan.h"

#include <optional>

namespace ov {

struct ClockOffsetEstimate;

/// One cursor report placed on the display's clock. `sampledAt` is the computer's sample instant
/// mapped through the clock offset, or the arrival instant when no trustworthy mapping existed.
struct CursorSample {
    CursorPresence presence;
    MonotonicInstant sampledAt;
    MonotonicInstant arrivedAt;
    /// The computer-minus-display offset that produced `sampledAt`; none when it is the arrival.
    std::optional<TimeSpan> mappedOffset;

    CursorSample() = default;
    CursorSample(CursorPresence presence, MonotonicInstant sampledAt, MonotonicInstant arrivedAt,
                 std::optional<TimeSpan> mappedOffset)
        : presence(presence), sampledAt(sampledAt), arrivedAt(arrivedAt), mappedOffset(mappedOffset) {}

    /// Maps with the given estimate directly (no memory of earlier reports): the computer instant
    /// minus the offset when that lands within 1 s of the arrival, else the arrival, untimed.
    static CursorSample mapped(CursorPresence presence, std::optional<MonotonicInstant> computerSampledAt,
                               MonotonicInstant arrivedAt, const std::optional<ClockOffsetEstimate>& clockOffset);

    bool isTimed() const noexcept { return mappedOffset.has_value(); }

    bool operator==(const CursorSample&) const = default;
};

} // namespace ov

template <>
struct std::hash<ov::CursorSample> {
    std::size_t operator()(const ov::CursorSample& s) const noexcept {
        return ov::hashValues(s.presence, s.sampledAt, s.arrivedAt, s.mappedOffset);
    }
};
