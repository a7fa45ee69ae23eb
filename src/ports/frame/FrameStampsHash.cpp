/*
 * Feeds one value per stage into a running seed, a fixed one for an absent stamp, so no stage is
 * skipped.
 */
#include "ports/frame/FrameStampsHash.h"

#include "core/common/HashCombine.h"

#include <cstdint>
#include <functional>

namespace ov {

std::size_t hashStamps(const FrameStageStamps& stamps) noexcept {
    std::size_t seed = 0;
    for (const auto stage : allCases<FrameStage>()) {
        const auto& stamp = stamps[stage];
        hashCombine(seed, stamp ? std::hash<std::uint64_t>{}(stamp->nanoseconds()) : 0x9e37U);
    }
    return seed;
}

} // namespace ov
