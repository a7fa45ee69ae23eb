#pragma once

#include "core/common/HashCombine.h"
#include "core/display/PixelSize.h"
#include "core/format/PixelLayout.h"

#include <cstdint>
#include <optional>

namespace ov::video {

class DisplaySurface;

/// The picture a surface ring is built for: its pixel layout and size. It knows the planes of such a
/// picture, whether a surface can hold one, and whether the wire can carry it whole.
struct RawPictureGeometry {
    PixelLayout layout = PixelLayout::nv12VideoRange;
    PixelSize size;

    /// The bytes per row of a surface's first and second plane (`secondary` 0 for BGRA).
    struct PlaneStrides {
        std::int64_t primary = 0;
        std::int64_t secondary = 0;
        friend bool operator==(const PlaneStrides&, const PlaneStrides&) = default;
    };

    std::int64_t planeCount() const noexcept { return layout == PixelLayout::nv12VideoRange ? 2 : 1; }
    std::int64_t visibleRowBytes(std::int64_t plane) const noexcept;
    std::int64_t rows(std::int64_t plane) const noexcept;
    /// Bytes per row of a whole-picture frame header's primary and secondary plane.
    std::int64_t headerPrimaryBytesPerRow() const noexcept { return visibleRowBytes(0); }
    std::int64_t headerSecondaryBytesPerRow() const noexcept { return visibleRowBytes(1); }
    /// The surface pixel format of the layout.
    std::uint32_t pixelFormat() const noexcept;

    /// The surface's strides when it can hold the picture; none otherwise.
    std::optional<PlaneStrides> strides(const DisplaySurface& surface) const noexcept;
    /// A frame header describing this picture whole passes the wire's validation.
    bool isCarriedByWire() const;

    friend bool operator==(const RawPictureGeometry&, const RawPictureGeometry&) = default;
};

} // namespace ov::video

template <>
struct std::hash<ov::video::RawPictureGeometry> {
    std::size_t operator()(const ov::video::RawPictureGeometry& g) const noexcept {
        return ov::hashValues(g.layout, g.size.width, g.size.height);
    }
};
