#pragma once

#include "core/format/ColourTags.h"
#include "core/format/PixelLayout.h"
#include "core/statistics/FrameStageStamps.h"
#include "core/time/MonotonicInstant.h"
#include "video/surface/DisplaySurface.h"
#include "video/surface/RawPictureGeometry.h"
#include "wire/media/FrameHeader.h"

#include <cstdint>
#include <optional>

namespace ov::video {

/// What a sender of raw frames needs to describe a captured surface on the wire. The display never
/// sends raw frames; the test computer does.
namespace RawPictureDescription {

/// '420v' gives NV12 video range, 'BGRA' gives BGRA, every other format none.
std::optional<PixelLayout> pixelLayout(std::uint32_t pixelFormat) noexcept;
/// The wire tags of a captured desktop: primaries and transfer from the source; for NV12 the
/// desktop's matrix (the source's when the desktop's is unspecified) and the given chroma location;
/// for BGRA neither.
wire::WireColourTags capturedDesktopTags(const ColourTags& capturedDesktop, const ColourTags& source, PixelLayout layout,
                                         wire::WireChromaLocation chromaLocation) noexcept;
/// The whole-picture raw content for a surface of the geometry with these strides; none when a
/// size or stride is negative or does not fit in 32 bits.
std::optional<wire::RawPicture> picture(const RawPictureGeometry& geometry, const RawPictureGeometry::PlaneStrides& strides,
                                        const wire::WireColourTags& colour) noexcept;
/// The header's stamps from a frame's stage stamps and the instants it was locked and packed.
wire::FrameStamps frameStamps(const FrameStageStamps& stamps, MonotonicInstant locked, MonotonicInstant packed) noexcept;
/// The chroma location attached to a surface (see `ColourAttachments::chromaLocation`).
wire::WireChromaLocation chromaLocation(const DisplaySurface& surface);
/// The header would pass the wire's validation (a tile invalidation never does here).
bool isAcceptedByWire(const wire::FrameHeader& header);

} // namespace RawPictureDescription

} // namespace ov::video
