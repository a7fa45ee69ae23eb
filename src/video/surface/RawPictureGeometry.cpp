/*
 * Works out the bytes and rows that each plane of a BGRA or two-plane picture needs. The same
 * sizes serve two checks: strides compares them with a real surface and returns that surface's own
 * row lengths, and isCarriedByWire puts them into a trial frame header. The results depend on the
 * layout and size fields alone, apart from the surface passed in.
 */
#include "video/surface/RawPictureGeometry.h"

#include "video/surface/DisplaySurface.h"
#include "wire/media/FrameHeader.h"

#include <array>
#include <limits>

namespace ov::video {

std::int64_t RawPictureGeometry::visibleRowBytes(std::int64_t plane) const noexcept {
    if (layout == PixelLayout::bgra) {
        return plane == 0 ? size.width * 4 : 0;
    }
    // The second NV12 plane holds interleaved chroma pairs at half width, two bytes a pair, so its
    // rows are as long as the luma rows; rows() halves only their number, 1080 giving 540.
    return plane == 0 || plane == 1 ? size.width : 0;
}

std::int64_t RawPictureGeometry::rows(std::int64_t plane) const noexcept {
    if (plane == 0) {
        return size.height;
    }
    return plane == 1 && layout == PixelLayout::nv12VideoRange ? size.height / 2 : 0;
}

std::uint32_t RawPictureGeometry::pixelFormat() const noexcept {
    return layout == PixelLayout::bgra ? SurfacePixelFormat::bgra : SurfacePixelFormat::nv12VideoRange;
}

std::optional<RawPictureGeometry::PlaneStrides> RawPictureGeometry::strides(const DisplaySurface& surface) const noexcept {
    if (surface.pixelFormat() != pixelFormat()) {
        return std::nullopt;
    }
    const auto at = [](std::size_t value) { return static_cast<std::int64_t>(value); };
    if (layout == PixelLayout::bgra) {
        // Longer rows are accepted and returned as they are: a 1920-wide picture needs 7680 bytes,
        // and a surface with 7936 yields 7936.
        if (surface.surfacePlaneCount() != 0 || at(surface.bytesPerRow()) < size.width * 4 || surface.height() < size.height) {
            return std::nullopt;
        }
        return PlaneStrides{at(surface.bytesPerRow()), 0};
    }
    if (surface.surfacePlaneCount() != 2 || at(surface.bytesPerRowOfPlane(0)) < size.width ||
        at(surface.bytesPerRowOfPlane(1)) < size.width || at(surface.heightOfPlane(0)) < size.height ||
        at(surface.heightOfPlane(1)) < size.height / 2) {
        return std::nullopt;
    }
    return PlaneStrides{at(surface.bytesPerRowOfPlane(0)), at(surface.bytesPerRowOfPlane(1))};
}

bool RawPictureGeometry::isCarriedByWire() const {
    constexpr auto largest = static_cast<std::int64_t>(std::numeric_limits<std::uint32_t>::max());
    const auto fits = [](std::int64_t value) { return value >= 0 && value <= largest; };
    // This must come before the narrowing casts below, which would turn a width of 2^32 + 2 into
    // 2. The width is tested first, so the multiplication by 4 cannot overflow; a BGRA width of
    // 2^30 passes that test but fails on its row bytes.
    if (!fits(size.width) || !fits(size.height) || !fits(headerPrimaryBytesPerRow()) || !fits(headerSecondaryBytesPerRow())) {
        return false;
    }
    wire::FrameHeader header;
    const auto height = static_cast<std::uint32_t>(size.height);
    header.content.value = wire::RawPicture::make(
        layout == PixelLayout::bgra ? wire::WirePixelLayout::bgra : wire::WirePixelLayout::nv12VideoRange,
        static_cast<std::uint32_t>(size.width), height, wire::FrameStripe::whole(height),
        static_cast<std::uint32_t>(headerPrimaryBytesPerRow()), static_cast<std::uint32_t>(headerSecondaryBytesPerRow()),
        wire::WireColourTags::untagged());
    header.flags = wire::FrameFlags::standsAlone();
    std::array<std::uint8_t, wire::FrameHeader::encodedLength> scratch{};
    // The header's own writer is the judge: whatever it throws becomes false, and the scratch
    // bytes are dropped.
    try {
        header.write(scratch);
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace ov::video
