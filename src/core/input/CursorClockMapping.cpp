/*
 * Moves a cursor report from the computer's clock to the display's, falling back to the arrival
 * instant when the result is unusable. sample decides whether to adopt the given estimate or keep
 * the held one, remembers the report for the next decision, then lets mapped do the arithmetic.
 * Its result therefore depends on the order of calls.
 */
#include "core/input/CursorClockMapping.h"

namespace ov {

CursorSample CursorSample::mapped(CursorPresence presence, std::optional<MonotonicInstant> computerSampledAt,
                                  MonotonicInstant arrivedAt, const std::optional<ClockOffsetEstimate>& clockOffset) {
    if (computerSampledAt && clockOffset) {
        const TimeSpan offset = clockOffset->computerMinusDisplay;
        // Map in signed arithmetic on the nanosecond counts: an offset that would carry the
        // instant below zero or past the top is an overflow, not a valid sample time.
        const std::uint64_t raw = computerSampledAt->nanoseconds();
        const std::int64_t delta = offset.nanoseconds();
        std::uint64_t mappedNs = 0;
        bool overflow = false;
        if (delta >= 0) {
            const auto magnitude = static_cast<std::uint64_t>(delta);
            // An offset of 5 ms turns 2,000 ms into 1,995 ms. One larger than the reading sets
            // overflow, so the wrapped difference is not used.
            overflow = magnitude > raw;
            mappedNs = raw - magnitude;
        } else {
            // Negating in unsigned arithmetic keeps even the most negative offset well defined.
            const std::uint64_t magnitude = std::uint64_t{0} - static_cast<std::uint64_t>(delta);
            overflow = __builtin_add_overflow(raw, magnitude, &mappedNs);
        }
        if (!overflow) {
            const MonotonicInstant mapped(mappedNs);
            const TimeSpan distance = (mapped - arrivedAt).magnitude();
            if (distance <= CursorClockMapping::largestMappingDistance) {
                return CursorSample(presence, mapped, arrivedAt, offset);
            }
        }
    }
    return CursorSample(presence, arrivedAt, arrivedAt, std::nullopt);
}

CursorSample CursorClockMapping::sample(CursorPresence presence, std::optional<MonotonicInstant> computerSampledAt,
                                        MonotonicInstant arrivedAt,
                                        const std::optional<ClockOffsetEstimate>& estimate) {
    bool takesEstimate = !offset_ || !lastVisible_;
    if (!takesEstimate) {
        // A difference needs both instants from one clock, so the computer's are used only when
        // both reports carry one.
        const TimeSpan since = (computerSampledAt && lastVisible_->computerSampledAt)
                                   ? *computerSampledAt - *lastVisible_->computerSampledAt
                                   : arrivedAt - lastVisible_->arrivedAt;
        takesEstimate = since > motionGap;
    }
    if (takesEstimate) {
        // This also adopts an absent estimate, which leaves samples untimed until one is given.
        offset_ = estimate;
    }
    if (presence.isVisible()) {
        lastVisible_ = Visible{computerSampledAt, arrivedAt};
    } else {
        // Hiding ends the motion, so the next report takes the estimate it is given.
        lastVisible_.reset();
    }
    return CursorSample::mapped(presence, computerSampledAt, arrivedAt, offset_);
}

} // namespace ov
