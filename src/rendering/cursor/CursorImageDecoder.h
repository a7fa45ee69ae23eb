#pragma once

#include "rendering/surface/BgraImage.h"

#include <cstdint>
#include <optional>
#include <span>

namespace ov::rendering {

/// Decodes a cursor PNG with libpng into premultiplied BGRA. The caller checks the header's size
/// first; the decoder refuses anything whose header says more than `largestSide` a side, so that a
/// hostile header never sizes an allocation, and any data that does not decode whole.
std::optional<BgraImage> decodeCursorPNG(std::span<const std::uint8_t> data, std::int64_t largestSide);

} // namespace ov::rendering
