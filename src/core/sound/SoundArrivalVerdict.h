#pragma once

#include "core/common/HashCombine.h"

#include <cstdint>

namespace ov {

/// What to do with one arriving sound packet. Cases in declaration order.
struct SoundArrivalVerdict {
    enum class Kind { newGeneration, anchor, play, afterGap, late, stale, silence };
    Kind kind = Kind::newGeneration;
    /// For `play`: the packet before it was dropped as late.
    bool fadesIn = false;
    /// For `afterGap`: frames between the previous packet's end and this one's start (0 on overlap).
    std::int64_t missingFrames = 0;

    static constexpr SoundArrivalVerdict newGeneration() noexcept { return {Kind::newGeneration}; }
    static constexpr SoundArrivalVerdict anchor() noexcept { return {Kind::anchor}; }
    static constexpr SoundArrivalVerdict play(bool fadesIn) noexcept { return {Kind::play, fadesIn}; }
    static constexpr SoundArrivalVerdict afterGap(std::int64_t missingFrames) noexcept {
        return {Kind::afterGap, false, missingFrames};
    }
    static constexpr SoundArrivalVerdict late() noexcept { return {Kind::late}; }
    static constexpr SoundArrivalVerdict stale() noexcept { return {Kind::stale}; }
    static constexpr SoundArrivalVerdict silence() noexcept { return {Kind::silence}; }

    friend constexpr bool operator==(const SoundArrivalVerdict&, const SoundArrivalVerdict&) = default;
};

} // namespace ov

template <>
struct std::hash<ov::SoundArrivalVerdict> {
    std::size_t operator()(const ov::SoundArrivalVerdict& v) const noexcept {
        return ov::hashValues(static_cast<int>(v.kind), v.fadesIn, v.missingFrames);
    }
};
