#pragma once

#include "core/common/HashCombine.h"
#include "core/input/StageRect.h"
#include "core/input/StageVector.h"
#include "core/logging/IntervalGate.h"
#include "core/time/MonotonicInstant.h"
#include "core/time/TimeSpan.h"

#include <functional>
#include <optional>

namespace ov {

/// Keeps this Mac's pointer parked while it drives a computer's cursor by relative motion: puts it
/// back when the system lets it wander more than 2 points, at most once per 0.1 s, and tells when
/// a pointer near the picture's edge lies on an edge with no screen beyond it.
class PointerPinRule {
public:
    static constexpr double tolerance = 2.0;
    static constexpr double edgeInset = 8.0;
    static constexpr TimeSpan interval = TimeSpan(100'000'000);
    static constexpr TimeSpan logInterval = TimeSpan(1'000'000'000);

    explicit PointerPinRule(std::optional<MonotonicInstant> pinnedAt = std::nullopt) noexcept : lastPin_(pinnedAt) {}

    bool admits(MonotonicInstant now) noexcept;
    bool admits(StageVector pointer, StageVector parkedAt, MonotonicInstant now) noexcept;
    /// True at most once per second, so the owner's log line does not repeat at the pin rate.
    bool logs(MonotonicInstant now) noexcept { return logGate_.admits(now); }

    static bool hasDrifted(StageVector a, StageVector from) noexcept;
    static StageVector holdPoint(StageVector point, const StageRect& rect) noexcept;
    static bool isOnEdgeBand(StageVector point, const StageRect& rect,
                             const std::function<bool(StageVector)>& isOnAScreen);

    const std::optional<MonotonicInstant>& lastPin() const noexcept { return lastPin_; }
    const IntervalGate& logGate() const noexcept { return logGate_; }

    bool operator==(const PointerPinRule&) const = default;

private:
    std::optional<MonotonicInstant> lastPin_;
    IntervalGate logGate_{logInterval};
};

} // namespace ov

template <>
struct std::hash<ov::PointerPinRule> {
    std::size_t operator()(const ov::PointerPinRule& r) const noexcept {
        return ov::hashValues(r.lastPin(), r.logGate());
    }
};
