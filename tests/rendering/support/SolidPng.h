#pragma once

// PNGs for the surface tests, written with libpng: cursor pictures of one colour, and the
// description of an image that the screenshots are written from.

#include "core/display/PixelSize.h"

#include <png.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace ov::rendering::test {

/// libpng's description of an image of `width` × `height` pixels in `format` (PNG_FORMAT_…).
inline png_image pngImageOf(std::int64_t width, std::int64_t height, png_uint_32 format) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = format;
    return image;
}

/// A PNG of one opaque colour, `size` pixels.
inline std::vector<std::uint8_t> solidPNG(PixelSize size, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(size.width * size.height * 4));
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = r;
        rgba[i + 1] = g;
        rgba[i + 2] = b;
        rgba[i + 3] = 255;
    }
    png_image image = pngImageOf(size.width, size.height, PNG_FORMAT_RGBA);
    png_alloc_size_t bytes = 0;
    png_image_write_to_memory(&image, nullptr, &bytes, 0, rgba.data(), 0, nullptr);
    std::vector<std::uint8_t> out(bytes);
    png_image_write_to_memory(&image, out.data(), &bytes, 0, rgba.data(), 0, nullptr);
    out.resize(bytes);
    return out;
}

} // namespace ov::rendering::test
