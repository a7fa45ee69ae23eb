#pragma once

#include "core/common/HashCombine.h"

#include <cstdint>

namespace ov {

/// A one-off frame correction of a sound timeline: drop frames ahead of the speaker (plays earlier)
/// or add silence (plays later).
struct SoundTimelineAdjustment {
    enum class Kind { trim, insert };
    Kind kind = Kind::trim;
    std::int64_t frames = 0;

    static constexpr SoundTimelineAdjustment trim(std::int64_t frames) noexcept { return {Kind::trim, frames}; }
    static constexpr SoundTimelineAdjustment insert(std::int64_t frames) noexcept { return {Kind::insert, frames}; }

    friend constexpr bool operator==(const SoundTimelineAdjustment&, const SoundTimelineAdjustment&) = default;
};

} // namespace ov

template <>
struct std::hash<ov::SoundTimelineAdjustment> {
    std::size_t operator()(const ov::SoundTimelineAdjustment& a) const noexcept {
        return ov::hashValues(static_cast<int>(a.kind), a.frames);
    }
};
