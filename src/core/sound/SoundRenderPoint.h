#pragma once

#include "core/common/HashCombine.h"
#include "core/time/MonotonicInstant.h"
#include "core/time/TimeSpan.h"

#include <cstdint>

namespace ov {

/// The sound player's latest render report: which player position it rendered when, and how long
/// the output device takes from rendering to the speaker.
struct SoundRenderPoint {
    MonotonicInstant hostTime;
    std::int64_t position = 0;
    TimeSpan presentationLatency;

    friend constexpr bool operator==(const SoundRenderPoint&, const SoundRenderPoint&) = default;
};

} // namespace ov

template <>
struct std::hash<ov::SoundRenderPoint> {
    std::size_t operator()(const ov::SoundRenderPoint& r) const noexcept {
        return ov::hashValues(r.hostTime, r.position, r.presentationLatency);
    }
};
