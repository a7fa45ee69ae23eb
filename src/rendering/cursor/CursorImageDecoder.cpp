/*
 * Turns PNG bytes into premultiplied pixels through libpng's two-step simplified reader. The
 * header is read first and its sides are checked before the pixel buffer is allocated; a failure
 * at either step yields no image.
 */
#include "rendering/cursor/CursorImageDecoder.h"

#include <png.h>

#include <cstring>

namespace ov::rendering {

std::optional<BgraImage> decodeCursorPNG(std::span<const std::uint8_t> data, std::int64_t largestSide) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, data.data(), data.size()) == 0) {
        png_image_free(&image);
        return std::nullopt;
    }
    if (image.width < 1 || image.height < 1 || image.width > static_cast<png_uint_32>(largestSide) ||
        image.height > static_cast<png_uint_32>(largestSide)) {
        png_image_free(&image);
        return std::nullopt;
    }
    // Set between the two steps so that libpng converts whatever the PNG holds to four bytes a
    // pixel, alpha last, as the loop below expects.
    image.format = PNG_FORMAT_BGRA;
    BgraImage decoded(PixelSize{static_cast<std::int64_t>(image.width), static_cast<std::int64_t>(image.height)});
    if (png_image_finish_read(&image, nullptr, decoded.pixels.data(), static_cast<png_int_32>(decoded.stride()), nullptr) ==
        0) {
        png_image_free(&image);
        return std::nullopt;
    }
    // Layers composite premultiplied colour.
    for (std::size_t i = 0; i + 3 < decoded.pixels.size(); i += 4) {
        const unsigned alpha = decoded.pixels[i + 3];
        for (std::size_t c = 0; c < 3; ++c) {
            // Adding 127 rounds to nearest: 200 at alpha 128 gives 25727 / 255, so 100.
            decoded.pixels[i + c] = static_cast<std::uint8_t>((decoded.pixels[i + c] * alpha + 127) / 255);
        }
    }
    return decoded;
}

} // namespace ov::rendering
