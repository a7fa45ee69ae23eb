/*
 * Works out where a cursor sits over the picture and reads a PNG's size without decoding it. Both
 * functions answer with nothing for input they cannot use, so callers must test the result.
 */
#include "rendering/cursor/CursorLayerGeometry.h"

#include <algorithm>
#include <cmath>

namespace ov::rendering {

std::optional<CursorLayerGeometry> CursorLayerGeometry::make(const ViewRect& pictureRect, NormalizedSize sizeInDisplay,
                                                             NormalizedPoint hotspot, NormalizedPoint location) {
    const auto positiveFinite = [](double v) { return std::isfinite(v) && v > 0; };
    if (pictureRect.isEmpty() || !positiveFinite(sizeInDisplay.width) || !positiveFinite(sizeInDisplay.height) ||
        !std::isfinite(hotspot.x) || !std::isfinite(hotspot.y) || !std::isfinite(location.x) ||
        !std::isfinite(location.y)) {
        return std::nullopt;
    }
    const ViewRect r = pictureRect.standardized();
    CursorLayerGeometry geometry;
    geometry.width = r.width * sizeInDisplay.width;
    geometry.height = r.height * sizeInDisplay.height;
    geometry.anchorPoint = {hotspot.x, hotspot.y};
    // The position is where the hotspot lands. For a picture of 800 by 600 at 100, 50, the
    // location 0.5, 0.25 gives 500, 200. Locations are not clamped, so one outside 0 to 1 falls
    // outside the picture.
    geometry.position = {r.minX() + location.x * r.width, r.minY() + location.y * r.height};
    return geometry;
}

std::optional<PixelSize> PNGHeader::pixelSize(std::span<const std::uint8_t> data) {
    // 24 bytes reach just past the height: signature, chunk length, chunk type at 12, width at 16,
    // height at 20.
    if (data.size() < 24 || !std::equal(signature.begin(), signature.end(), data.begin()) ||
        !std::equal(headerChunkType.begin(), headerChunkType.end(), data.begin() + 12)) {
        return std::nullopt;
    }
    const auto bigEndian = [&](std::size_t at) {
        return (std::uint32_t{data[at]} << 24) | (std::uint32_t{data[at + 1]} << 16) | (std::uint32_t{data[at + 2]} << 8) |
               std::uint32_t{data[at + 3]};
    };
    return PixelSize{bigEndian(16), bigEndian(20)};
}

} // namespace ov::rendering
