/*
 * Decides which pictures may be drawn and keeps the picture layer's state. A picture that passes
 * the check replaces the current one, raises the revision and signals a redraw; one that does not
 * puts the layer into a failed state that lasts until a flush.
 */
#include "rendering/surface/SurfaceLayers.h"

namespace ov::rendering {

bool isDrawable(const PixelBuffer& buffer) noexcept {
    const PixelSize size = buffer.size();
    if (size.isEmpty() || size.width > 16384 || size.height > 16384) {
        return false;
    }
    const auto planeHolds = [&](std::size_t index, std::size_t rowBytes, std::size_t rows) {
        if (buffer.planeCount() <= index) {
            return false;
        }
        const PixelBuffer::Plane plane = buffer.plane(index);
        // The last row needs no padding: 3 rows of 40 bytes at stride 64 need 2 × 64 + 40 = 168
        // bytes, not 192.
        return plane.stride >= rowBytes && plane.bytes.data() != nullptr &&
               plane.bytes.size() >= plane.stride * (rows - 1) + rowBytes;
    };
    const auto w = static_cast<std::size_t>(size.width);
    const auto h = static_cast<std::size_t>(size.height);
    switch (buffer.layout()) {
    case PixelLayout::bgra:
        return planeHolds(0, w * 4, h);
    case PixelLayout::nv12VideoRange:
        // Odd sizes round up to whole chroma pairs: a 5 × 5 picture needs 3 chroma rows of 6
        // bytes.
        return planeHolds(0, w, h) && planeHolds(1, (w + 1) / 2 * 2, (h + 1) / 2);
    }
    return false;
}

std::optional<PresenterRecovery> PictureLayer::recoveryNeeded() const {
    return failure_ ? std::optional(PresenterRecovery::layerFailed) : std::nullopt;
}

void PictureLayer::enqueue(const DisplaySample& sample) {
    if (failure_) {
        return;  // a failed layer shows nothing until it is flushed
    }
    const auto& picture = sample.sampleBuffer.picture;
    if (!picture || !isDrawable(*picture)) {
        // The last good picture and its revision stay as they are.
        failure_ = picture ? "the picture's planes do not hold its size" : "the picture was not decoded";
        if (decodeFailed) {
            decodeFailed(failure_);
        }
        return;
    }
    picture_ = picture;
    ++revision_;
    changed_();
}

void PictureLayer::flush(bool removingImage) {
    failure_.reset();
    // Without removal, a flush only clears the failure, so the old picture stays up until the next
    // one arrives.
    if (removingImage && picture_) {
        picture_.reset();
        ++revision_;
        changed_();
    }
}

void PictureLayer::show(std::shared_ptr<PixelBuffer> picture) {
    picture_ = std::move(picture);
    ++revision_;
    changed_();
}

SurfaceLayers::SurfaceLayers() : picture([this] { markChanged(); }) {}

} // namespace ov::rendering
