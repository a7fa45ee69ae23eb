#pragma once

#include "core/display/PixelSize.h"
#include "ports/frame/PixelBuffer.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace ov::camera {

/// One camera picture in NV12 (video range): a luma plane and an interleaved chroma plane of half
/// the size, rows padded to 64 bytes. Its colours travel as the captured frame's tags.
class CameraPicture final : public PixelBuffer {
public:
    static constexpr std::size_t rowAlignment = 64;

    /// Sides are rounded up to even ones.
    explicit CameraPicture(PixelSize size);

    PixelSize size() const override { return size_; }
    PixelLayout layout() const override { return PixelLayout::nv12VideoRange; }
    std::size_t planeCount() const override { return 2; }
    Plane plane(std::size_t index) const override;

private:
    PixelSize size_;
    std::size_t stride_;
    std::size_t lumaBytes_;
    std::unique_ptr<std::uint8_t[]> bytes_;
};

/// A few camera pictures of one size, reused as soon as nobody else holds them, so that steady
/// capture allocates nothing. When every picture is still in use the next frame finds none and is
/// dropped: a slow consumer holds up the camera, it never grows memory.
class CameraPicturePool {
public:
    explicit CameraPicturePool(std::size_t capacity = 4) : capacity_(capacity) {}

    /// A free picture of `size`, or none when all `capacity` pictures are in use. A new size drops
    /// the pictures of the old one (those still in use live on with their holders).
    std::shared_ptr<CameraPicture> take(PixelSize size);

private:
    std::mutex mutex_;
    std::size_t capacity_;
    PixelSize size_;
    std::vector<std::shared_ptr<CameraPicture>> pictures_;
};

} // namespace ov::camera
