#pragma once

#include "core/input/CursorSample.h"
#include "core/session/ClockOffsetEstimate.h"
#include "core/time/MonotonicInstant.h"

#include <optional>

namespace ov {

/// Turns a computer's cursor reports into samples on the display's clock. It keeps one clock
/// offset through a motion, so that a new estimate arriving mid-stroke does not make the cursor
/// jump; a new estimate is taken only after a pause of more than 100 ms.
class CursorClockMapping {
public:
    struct Visible {
        std::optional<MonotonicInstant> computerSampledAt;
        MonotonicInstant arrivedAt;
        bool operator==(const Visible&) const = default;
    };

    static constexpr TimeSpan motionGap = TimeSpan(100'000'000);
    static constexpr TimeSpan largestMappingDistance = TimeSpan(1'000'000'000);

    CursorClockMapping() = default;

    CursorSample sample(CursorPresence presence, std::optional<MonotonicInstant> computerSampledAt,
                        MonotonicInstant arrivedAt, const std::optional<ClockOffsetEstimate>& estimate);

    const std::optional<ClockOffsetEstimate>& offset() const noexcept { return offset_; }
    const std::optional<Visible>& lastVisible() const noexcept { return lastVisible_; }

    bool operator==(const CursorClockMapping&) const = default;

private:
    std::optional<ClockOffsetEstimate> offset_;
    std::optional<Visible> lastVisible_;
};

} // namespace ov
