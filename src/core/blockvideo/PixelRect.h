#pragma once

#include <cstdint>
#include <functional>

namespace ov {

/// A rectangle of whole pixels in a picture.
struct PixelRect {
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;

    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

} // namespace ov
