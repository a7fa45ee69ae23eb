/*
 * Translates a captured surface's format, geometry, colour and timing into the fields of a raw
 * frame's wire header. The functions keep no state and can be called independently. Input without
 * a wire equivalent becomes an empty optional, an `unspecified` tag or a zero stamp instead of a
 * guess.
 */
#include "video/raw/RawPictureDescription.h"

#include "video/colour/ColourAttachments.h"

#include <array>
#include <limits>

namespace ov::video::RawPictureDescription {

std::optional<PixelLayout> pixelLayout(std::uint32_t pixelFormat) noexcept {
    if (pixelFormat == SurfacePixelFormat::nv12VideoRange) {
        return PixelLayout::nv12VideoRange;
    }
    if (pixelFormat == SurfacePixelFormat::bgra) {
        return PixelLayout::bgra;
    }
    return std::nullopt;
}

// Primaries and transfer come from `source` alone, and values without a wire counterpart become
// `unspecified`.
wire::WireColourTags capturedDesktopTags(const ColourTags& capturedDesktop, const ColourTags& source, PixelLayout layout,
                                         wire::WireChromaLocation chromaLocation) noexcept {
    wire::WireColourTags tags;
    tags.primaries = source.primaries == ColourPrimaries::bt709       ? wire::WireColourPrimaries::bt709
                     : source.primaries == ColourPrimaries::displayP3 ? wire::WireColourPrimaries::p3D65
                                                                      : wire::WireColourPrimaries::unspecified;
    tags.transfer = source.transfer == TransferFunction::bt709  ? wire::WireTransferFunction::bt709
                    : source.transfer == TransferFunction::sRGB ? wire::WireTransferFunction::sRGB
                                                                : wire::WireTransferFunction::unspecified;
    // Matrix and chroma location describe YCbCr samples, so for BGRA both keep their defaults.
    if (layout == PixelLayout::nv12VideoRange) {
        // The captured matrix wins when it is specified: BT.601 captured from a BT.709 source is
        // sent as BT.601. The source's matrix is used only when the captured one is `unspecified`.
        const auto matrix = capturedDesktop.matrix != YCbCrMatrix::unspecified ? capturedDesktop.matrix : source.matrix;
        tags.matrix = matrix == YCbCrMatrix::bt709   ? wire::WireYCbCrMatrix::bt709
                      : matrix == YCbCrMatrix::bt601 ? wire::WireYCbCrMatrix::bt601
                                                     : wire::WireYCbCrMatrix::unspecified;
        tags.chromaLocation = chromaLocation;
    }
    return tags;
}

// Returns nothing if a size or stride does not fit the wire's 32-bit fields; zeros pass this check
// and are left to `RawPicture::make`.
std::optional<wire::RawPicture> picture(const RawPictureGeometry& geometry, const RawPictureGeometry::PlaneStrides& strides,
                                        const wire::WireColourTags& colour) noexcept {
    constexpr auto largest = static_cast<std::int64_t>(std::numeric_limits<std::uint32_t>::max());
    // Has to precede the casts below, which would wrap silently: -1 would become 4294967295 and
    // 4294967296 would become 0.
    for (const auto value : {geometry.size.width, geometry.size.height, strides.primary, strides.secondary}) {
        if (value < 0 || value > largest) {
            return std::nullopt;
        }
    }
    const auto height = static_cast<std::uint32_t>(geometry.size.height);
    return wire::RawPicture::make(
        geometry.layout == PixelLayout::bgra ? wire::WirePixelLayout::bgra : wire::WirePixelLayout::nv12VideoRange,
        static_cast<std::uint32_t>(geometry.size.width), height, wire::FrameStripe::whole(height),
        static_cast<std::uint32_t>(strides.primary), static_cast<std::uint32_t>(strides.secondary), colour);
}

// Missing stages are written as 0, which the assembler's `stampOf` reads back as absent. `locked`
// and `packed` are plain instants, so the caller must have both.
wire::FrameStamps frameStamps(const FrameStageStamps& stamps, MonotonicInstant locked, MonotonicInstant packed) noexcept {
    const auto at = [](const std::optional<MonotonicInstant>& instant) { return instant ? instant->nanoseconds() : 0; };
    wire::FrameStamps result;
    result.displayed = at(stamps.composited);
    result.captured = at(stamps.captured);
    result.admitted = at(stamps.admitted);
    result.locked = locked.nanoseconds();
    result.packed = packed.nanoseconds();
    // Sending has not begun at this point, so the field holds the value for an absent stamp.
    result.sendStarted = 0;
    return result;
}

wire::WireChromaLocation chromaLocation(const DisplaySurface& surface) { return ColourAttachments::chromaLocation(surface); }

// Trial serialization into a scratch buffer: any exception from `write` means the header is not
// acceptable, and the caller gets false instead of the exception.
bool isAcceptedByWire(const wire::FrameHeader& header) {
    std::array<std::uint8_t, wire::FrameHeader::encodedLength> scratch{};
    try {
        header.write(scratch);
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace ov::video::RawPictureDescription
