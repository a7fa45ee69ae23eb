#pragma once

#include "core/display/PixelSize.h"

#include <cstdint>

namespace ov {

/// The largest block-aligned raster of an aspect that holds a number of pixels, its long side capped
/// at `longestSide` (rounded down to whole blocks); 0 × 0 for no pixels or a degenerate aspect.
PixelSize largestTileRaster(double pixels, PixelSize aspect, std::int64_t longestSide) noexcept;

} // namespace ov
