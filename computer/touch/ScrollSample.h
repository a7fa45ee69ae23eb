#pragma once

#include "core/common/HashCombine.h"
#include "core/input/GesturePhase.h"
#include "core/input/NormalizedPoint.h"
#include "core/time/MonotonicInstant.h"

#include <optional>

namespace ov {

/// One scroll step a touch display sends to a computer.
struct ScrollSample {
    GesturePhase phase = GesturePhase::began;
    MomentumPhase momentum = MomentumPhase::none;
    PictureDelta delta;
    std::optional<NormalizedPoint> origin;
    MonotonicInstant time;
    bool operator==(const ScrollSample&) const = default;
};

/// One magnify step a touch display sends to a computer.
struct MagnifySample {
    GesturePhase phase = GesturePhase::began;
    double delta = 0;
    std::optional<NormalizedPoint> centre;
    MonotonicInstant time;
    bool operator==(const MagnifySample&) const = default;
};

} // namespace ov

template <>
struct std::hash<ov::ScrollSample> {
    std::size_t operator()(const ov::ScrollSample& s) const noexcept {
        return ov::hashValues(s.phase, s.momentum, s.delta, s.origin, s.time);
    }
};
template <>
struct std::hash<ov::MagnifySample> {
    std::size_t operator()(const ov::MagnifySample& s) const noexcept {
        return ov::hashValues(s.phase, s.delta, s.centre, s.time);
    }
};
