#pragma once

#include "core/common/EnumTokens.h"
#include "core/display/PixelSize.h"
#include "core/time/BitRate.h"
#include "core/time/FrameRate.h"

#include <cstdint>

namespace ov {

/// The memory layout of an uncompressed picture.
enum class PixelLayout {
    nv12VideoRange, ///< full-resolution luma plane plus an interleaved half-resolution chroma plane
    bgra,
};

template <>
struct EnumTokens<PixelLayout> {
    static constexpr std::array<std::string_view, 2> tokens{"nv12VideoRange", "bgra"};
};

constexpr std::int64_t bitsPerPixel(PixelLayout layout) noexcept {
    return layout == PixelLayout::nv12VideoRange ? 12 : 32;
}

/// Bytes of one uncompressed frame; 0 for an empty size, saturating at the signed 64-bit limit.
/// NV12 rounds the chroma plane up for odd sides: 3×3 takes 9 + 4 × 2 = 17 bytes.
std::int64_t rawFrameByteCount(PixelLayout layout, PixelSize size) noexcept;

/// Bits per second of an uncompressed stream; 0 at a frame rate of 0 or less, saturating.
BitRate rawBitRate(PixelLayout layout, PixelSize size, FrameRate frameRate) noexcept;

OV_DECLARE_STORED_ENUM(PixelLayout);

} // namespace ov
