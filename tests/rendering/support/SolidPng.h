#pragma once

// Cursor and overlay pictures for the surface tests: PNGs of one colour, written with libpng.

#include "core/display/PixelSize.h"

#include <png.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace ov::rendering::test {

/// A PNG of one opaque colour, `size` pixels.
inline std::vector<std::uint8_t> solidPNG(PixelSize size, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(size.width * size.height * 4));
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = r;
        rgba[i + 1] = g;
        rgba[i + 2] = b;
        rgba[i + 3] = 255;
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(size.width);
    image.height = static_cast<png_uint_32>(size.height);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t bytes = 0;
    png_image_write_to_memory(&image, nullptr, &bytes, 0, rgba.data(), 0, nullptr);
    std::vector<std::uint8_t> out(bytes);
    png_image_write_to_memory(&image, out.data(), &bytes, 0, rgba.data(), 0, nullptr);
    out.resize(bytes);
    return out;
}

} // namespace ov::rendering::test
