/*
 * Allocates the pixel planes for a picture of a given size and layout and lends them out as
 * writable views. The constructor fixes each plane's size and stride, which plane then reports,
 * while bytes and fill let a test write the pixels directly.
 */
#pragma once

#include "ports/frame/PixelBuffer.h"
#include "wire/media/WireColourTags.h"

#include <cstdint>
#include <span>
#include <vector>

namespace ov::testing {

/// A picture that owns its planes: BGRA in one, NV12 in two (luma, then interleaved chroma at half
/// height), for tests and benchmarks that make their own pixels.
class OwnedPicture final : public PixelBuffer {
public:
    // Planes start zeroed and rows carry no padding beyond rounding chroma up to whole pairs. A
    // 5x3 NV12 picture gets 15 luma bytes with stride 5, and chroma of 2 rows with stride 6, so 12
    // bytes; as BGRA it is one plane of 60 bytes with stride 20.
    OwnedPicture(PixelSize size, PixelLayout layout, wire::WireColourTags tags = {})
        : size_(size), layout_(layout), tags_(tags) {
        const auto w = static_cast<std::size_t>(size.width);
        const auto h = static_cast<std::size_t>(size.height);
        if (layout == PixelLayout::bgra) {
            planes_.push_back({std::vector<std::uint8_t>(w * h * 4), w * 4});
        } else {
            planes_.push_back({std::vector<std::uint8_t>(w * h), w});
            planes_.push_back({std::vector<std::uint8_t>((w + 1) / 2 * 2 * ((h + 1) / 2)), (w + 1) / 2 * 2});
        }
    }
    PixelSize size() const override { return size_; }
    PixelLayout layout() const override { return layout_; }
    std::size_t planeCount() const override { return planes_.size(); }
    Plane plane(std::size_t index) const override {
        // The view must be writable although the method is const, hence the cast. It points into
        // the picture's own storage, so it is valid only while the picture lives and the vector is
        // not resized. A bad index throws.
        auto& p = const_cast<OwnedPlane&>(planes_.at(index));
        return {std::span<std::uint8_t>(p.bytes), p.stride};
    }
    wire::WireColourTags colourAttachments() const override { return tags_; }
    std::vector<std::uint8_t>& bytes(std::size_t plane) { return planes_.at(plane).bytes; }

    /// One colour everywhere (BGRA).
    void fill(std::uint8_t b, std::uint8_t g, std::uint8_t r, std::uint8_t a = 255) {
        auto& p = planes_.at(0).bytes;
        // Testing i + 3 rather than subtracting from the size keeps an empty plane from wrapping
        // round to a huge bound.
        for (std::size_t i = 0; i + 3 < p.size(); i += 4) {
            p[i] = b;
            p[i + 1] = g;
            p[i + 2] = r;
            p[i + 3] = a;
        }
    }

private:
    struct OwnedPlane {
        std::vector<std::uint8_t> bytes;
        std::size_t stride = 0;
    };
    PixelSize size_;
    PixelLayout layout_;
    wire::WireColourTags tags_;
    std::vector<OwnedPlane> planes_;
};

} // namespace ov::testing
