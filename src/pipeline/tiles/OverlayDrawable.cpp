/*
 * Fits a tile grid's raster into a stage tile and maps regions of the grid onto the drawn surface.
 * `make` settles the drawn size once; `rect` then takes its scales from that rounded size, not
 * from the stage tile, so the raster's far edges land on the surface's own.
 */
#include "pipeline/tiles/OverlayDrawable.h"

#include "pipeline/tiles/TileRegions.h"

#include <algorithm>
#include <cmath>

namespace ov {

std::optional<OverlayDrawable> OverlayDrawable::make(const TileGrid& grid, PixelSize stageTile) noexcept {
    if (stageTile.width <= 0 || stageTile.height <= 0) {
        return std::nullopt;
    }
    const auto rasterWidth = static_cast<double>(grid.raster().width);
    const auto rasterHeight = static_cast<double>(grid.raster().height);
    // The smaller ratio wins, which keeps the proportions: a 5120 × 2880 raster in a 1280 × 1000
    // stage tile is scaled by 0.25 and drawn at 1280 × 720.
    const double scale = std::min({1.0, static_cast<double>(stageTile.width) / rasterWidth,
                                   static_cast<double>(stageTile.height) / rasterHeight});
    // The scale is at most 1, so the rounded sides never exceed the raster's.
    const auto width = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::round(rasterWidth * scale)));
    const auto height = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::round(scale * rasterHeight)));
    return OverlayDrawable{grid, PixelSize{width, height}};
}

std::int64_t OverlayDrawable::byteCount() const noexcept {
    if (size.width <= 0 || size.height <= 0) {
        return 0;
    }
    return size.width * size.height * bytesPerPixel;
}

PixelRect OverlayDrawable::rect(std::int64_t region) const noexcept {
    const PixelRect r = TileRegions::pixelRect(grid, region);
    const auto rasterWidth = static_cast<double>(grid.raster().width);
    const auto rasterHeight = static_cast<double>(grid.raster().height);
    const double sx = static_cast<double>(size.width) / rasterWidth;
    const double sy = static_cast<double>(size.height) / rasterHeight;
    // Rounding outwards closes the seams. When 5120 pixels are drawn as 1536, the region edge at
    // 512 falls on 153.6: the left region ends at 154 and its neighbour starts at 153.
    const auto left = static_cast<std::int64_t>(std::floor(static_cast<double>(r.x) * sx));
    const auto top = static_cast<std::int64_t>(std::floor(static_cast<double>(r.y) * sy));
    // The region's rectangle may reach into the raster's padding, which is not drawn, so it is cut
    // at the true raster first.
    const auto right = std::min(
        size.width,
        static_cast<std::int64_t>(std::ceil(sx * static_cast<double>(std::min(grid.raster().width, r.x + r.width)))));
    const auto bottom = std::min(
        size.height,
        static_cast<std::int64_t>(std::ceil(sy * static_cast<double>(std::min(grid.raster().height, r.y + r.height)))));
    return {left, top, std::max<std::int64_t>(0, right - left), std::max<std::int64_t>(0, bottom - top)};
}

} // namespace ov
