#pragma once

#include "core/common/HashCombine.h"
#include "core/sound/SoundRateCorrection.h"
#include "core/sound/SoundTimelineAdjustment.h"

#include <optional>

namespace ov {

/// What one drift-loop step asks of the player: a rate, and possibly a one-off frame correction.
struct SoundCorrection {
    SoundRateCorrection rate;
    std::optional<SoundTimelineAdjustment> adjustment;

    friend constexpr bool operator==(const SoundCorrection&, const SoundCorrection&) = default;
};

} // namespace ov

template <>
struct std::hash<ov::SoundCorrection> {
    std::size_t operator()(const ov::SoundCorrection& c) const noexcept { return ov::hashValues(c.rate, c.adjustment); }
};
