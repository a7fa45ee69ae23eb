#pragma once

#include "ports/frame/PixelBuffer.h"

namespace ov::testing {

/// A picture of a size and nothing else, for tests that only route pictures.
class BlankPicture final : public PixelBuffer {
public:
    explicit BlankPicture(PixelSize size) : size_(size) {}
    PixelSize size() const override { return size_; }
    PixelLayout layout() const override { return PixelLayout::bgra; }
    std::size_t planeCount() const override { return 0; }
    Plane plane(std::size_t) const override { return {}; }

private:
    PixelSize size_;
};

} // namespace ov::testing
