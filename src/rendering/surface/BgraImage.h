#pragma once

#include "core/display/PixelSize.h"

#include <cstdint>
#include <vector>

namespace ov::rendering {

/// A picture in memory as 8-bit blue, green, red, alpha rows (premultiplied alpha), tightly packed.
struct BgraImage {
    PixelSize size;
    std::vector<std::uint8_t> pixels;

    BgraImage() = default;
    explicit BgraImage(PixelSize s)
        : size(s), pixels(static_cast<std::size_t>(s.isEmpty() ? 0 : s.width * s.height * 4), 0) {}

    std::size_t stride() const noexcept { return static_cast<std::size_t>(size.width) * 4; }
    std::uint8_t* pixel(std::int64_t x, std::int64_t y) noexcept {
        return pixels.data() + static_cast<std::size_t>(y) * stride() + static_cast<std::size_t>(x) * 4;
    }
    const std::uint8_t* pixel(std::int64_t x, std::int64_t y) const noexcept {
        return pixels.data() + static_cast<std::size_t>(y) * stride() + static_cast<std::size_t>(x) * 4;
    }
};

} // namespace ov::rendering
