#pragma once

#include "core/blockvideo/PixelRect.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace ov::computer {

/// Pixelation for screenshot markup: every block of a rectangle of a 32-bit-per-pixel buffer is
/// replaced in place by its average colour, each of the four bytes averaged on its own (so their
/// order and meaning do not matter). Blocks at the right and bottom edges of the area may be
/// smaller. The area is clipped to the buffer: pixels outside the area or the buffer are never
/// read or written.
namespace PixelBlocks {

/// `bytesPerRow` apart, pixel (x, y) at byte y × bytesPerRow + 4x. A block size below 1 counts as
/// 1 (nothing changes).
void average(std::span<std::uint8_t> buffer, std::int64_t bytesPerRow, const PixelRect& area,
             std::int64_t block) noexcept;

} // namespace PixelBlocks

} // namespace ov::computer
