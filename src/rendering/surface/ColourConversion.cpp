#include "rendering/surface/ColourConversion.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ov::rendering {

YCbCrConversion YCbCrConversion::forTags(const wire::WireColourTags& tags) noexcept {
    // Kr and Kb of the matrix; luma and chroma scaled from video range (219 and 224 steps).
    double kr = 0.2126;
    double kb = 0.0722;
    switch (tags.matrix) {
    case wire::WireYCbCrMatrix::bt601:
        kr = 0.299, kb = 0.114;
        break;
    case wire::WireYCbCrMatrix::bt2020:
        kr = 0.2627, kb = 0.0593;
        break;
    case wire::WireYCbCrMatrix::smpte240M:
        kr = 0.212, kb = 0.087;
        break;
    default:
        break;
    }
    const double kg = 1 - kr - kb;
    const double ys = 255.0 / 219.0;
    const double cs = 255.0 / 224.0;
    const double rCr = 2 * (1 - kr);
    const double bCb = 2 * (1 - kb);
    const double gCb = -bCb * kb / kg;
    const double gCr = -rCr * kr / kg;
    YCbCrConversion conversion;
    conversion.matrix = {static_cast<float>(ys), 0.0F, static_cast<float>(rCr * cs),
                         static_cast<float>(ys), static_cast<float>(gCb * cs), static_cast<float>(gCr * cs),
                         static_cast<float>(ys), static_cast<float>(bCb * cs), 0.0F};
    return conversion;
}

void convertToBgra(const PixelBuffer& picture, BgraImage& into) {
    const PixelSize size = picture.size();
    if (into.size != size) {
        into = BgraImage(size);
    }
    const auto width = static_cast<std::size_t>(size.width);
    if (picture.layout() == PixelLayout::bgra) {
        const auto plane = picture.plane(0);
        for (std::int64_t y = 0; y < size.height; ++y) {
            std::memcpy(into.pixel(0, y), plane.bytes.data() + static_cast<std::size_t>(y) * plane.stride, width * 4);
        }
        return;
    }
    // Fixed point (16 fractional bits) over 8-bit samples: y' = y − 16, c' = c − 128.
    const YCbCrConversion conversion = YCbCrConversion::forTags(picture.colourAttachments());
    std::array<std::int32_t, 9> m{};
    for (std::size_t i = 0; i < 9; ++i) {
        m[i] = static_cast<std::int32_t>(std::lround(conversion.matrix[i] * 65536.0F));
    }
    const auto luma = picture.plane(0);
    const auto chroma = picture.plane(1);
    const auto clampByte = [](std::int32_t v) {
        v = (v + 32768) >> 16;
        return static_cast<std::uint8_t>(std::clamp(v, 0, 255));
    };
    for (std::int64_t y = 0; y < size.height; ++y) {
        const std::uint8_t* yRow = luma.bytes.data() + static_cast<std::size_t>(y) * luma.stride;
        const std::uint8_t* cRow = chroma.bytes.data() + static_cast<std::size_t>(y / 2) * chroma.stride;
        std::uint8_t* out = into.pixel(0, y);
        for (std::size_t x = 0; x < width; ++x) {
            const std::int32_t yy = (yRow[x] - 16) * m[0];
            const std::int32_t cb = cRow[(x / 2) * 2] - 128;
            const std::int32_t cr = cRow[(x / 2) * 2 + 1] - 128;
            out[0] = clampByte(yy + m[7] * cb);
            out[1] = clampByte(yy + m[4] * cb + m[5] * cr);
            out[2] = clampByte(yy + m[2] * cr);
            out[3] = 255;
            out += 4;
        }
    }
}

} // namespace ov::rendering
