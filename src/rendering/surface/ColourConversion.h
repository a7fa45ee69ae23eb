#pragma once

#include "wire/media/WireColourTags.h"
#include "ports/frame/PixelBuffer.h"
#include "rendering/surface/BgraImage.h"

#include <array>

namespace ov::rendering {

/// The conversion of video-range YCbCr to full-range RGB that a picture's colour tags ask for:
/// rgb = matrix × (y − 16/255, cb − 128/255, cr − 128/255), each row applied to values in 0...1.
/// BT.601, BT.2020 or SMPTE 240M when the tags say so, BT.709 otherwise (the desktop's own matrix,
/// also for untagged pictures). The OpenGL shader and the memory renderer use the same numbers.
struct YCbCrConversion {
    std::array<float, 9> matrix{};  ///< row-major; columns y, cb, cr
    float lumaOffset = 16.0F / 255.0F;
    float chromaOffset = 128.0F / 255.0F;

    static YCbCrConversion forTags(const wire::WireColourTags& tags) noexcept;
};

/// Converts a drawable picture (see `isDrawable`) to BGRA of the same size. A picture of millions of
/// pixels is converted in bands of rows on up to four threads (never more than this process may run
/// on), all ended before it returns.
void convertToBgra(const PixelBuffer& picture, BgraImage& into);

} // namespace ov::rendering
