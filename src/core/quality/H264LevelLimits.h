#pragma once

#include "core/display/PixelSize.h"
#include "core/time/FrameRate.h"

#include <cstdint>

namespace ov {

/// The limits of H.264 level 5.2 that the encoder and decoder checks use.
struct H264LevelLimits {
    H264LevelLimits() = delete;

    static constexpr PixelSize maximumSize{4096, 2304};
    static constexpr std::int64_t maximumMacroblocksPerSecond = 2'073'600;
    static constexpr std::int64_t macroblockSide = 16;

    /// 16×16 macroblocks covering the size; 0 for an empty size, saturating.
    static std::int64_t macroblockCount(PixelSize size) noexcept;

    /// `rate` lowered, when the macroblock rate would exceed the level, to one frame per second
    /// below the largest rate the level allows (at least 1): 4096×2304 at 60 gives 55.
    static FrameRate frameRate(FrameRate rate, PixelSize size) noexcept;
};

} // namespace ov
