#pragma once

#include "core/display/PixelSize.h"
#include "core/input/NormalizedPoint.h"
#include "ports/frame/FrameRecords.h"
#include "rendering/geometry/ViewRect.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace ov::rendering {

/// The layer geometry of one cursor image at one place in the picture. View coordinates run from
/// the top left with y downwards, as picture coordinates do, so the anchor is the hot spot itself.
struct CursorLayerGeometry {
    double width = 0;
    double height = 0;
    ViewPoint anchorPoint;
    ViewPoint position;

    /// None for an empty picture rectangle, a size that is not finite and positive, or a hot spot
    /// or location that is not finite.
    static std::optional<CursorLayerGeometry> make(const ViewRect& pictureRect, NormalizedSize sizeInDisplay,
                                                   NormalizedPoint hotspot, NormalizedPoint location);

    /// The layer's frame: the anchor point sits at the position.
    ViewRect frame() const noexcept {
        return {position.x - anchorPoint.x * width, position.y - anchorPoint.y * height, width, height};
    }

    bool operator==(const CursorLayerGeometry&) const = default;
};

namespace PNGHeader {

inline constexpr std::array<std::uint8_t, 8> signature{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
inline constexpr std::array<std::uint8_t, 4> headerChunkType{'I', 'H', 'D', 'R'};

/// The size in a PNG's header; none for fewer than 24 bytes, another signature or a first chunk
/// that is not the header.
std::optional<PixelSize> pixelSize(std::span<const std::uint8_t> data);

} // namespace PNGHeader

} // namespace ov::rendering
