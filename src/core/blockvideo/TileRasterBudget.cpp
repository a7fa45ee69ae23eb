/*
 * Sizes a raster from a pixel budget: whole 4-pixel blocks, the wanted aspect and a capped long
 * side.
 */
#include "core/blockvideo/TileRasterBudget.h"

#include <algorithm>
#include <cmath>

namespace ov {

PixelSize largestTileRaster(double pixels, PixelSize aspect, std::int64_t longestSide) noexcept {
    // The negated test refuses NaN as well as zero and negatives.
    if (aspect.width <= 0 || aspect.height <= 0 || !(pixels > 0)) {
        return {0, 0};
    }
    const bool portrait = aspect.width < aspect.height;
    const double ratio = static_cast<double>(std::max(aspect.width, aspect.height)) /
                         static_cast<double>(std::min(aspect.width, aspect.height));
    // Long × short = pixels and long / short = ratio give this root: 20,000 pixels at 2:1 make 200
    // × 100. Under a cap of 150 the long side becomes 148 and the short one 72.
    double longSide = std::sqrt(pixels * ratio);
    if (longSide > static_cast<double>(longestSide)) {
        longSide = static_cast<double>(longestSide / 4 * 4);
    }
    // The sides are at most the capped long side, so the conversions stay in range.
    const auto longBlocks = static_cast<std::int64_t>(std::min(longSide, 9.0e15) / 4);
    const auto shortBlocks = static_cast<std::int64_t>(std::min(longSide, 9.0e15) / ratio / 4);
    const PixelSize size{longBlocks * 4, shortBlocks * 4};
    return portrait ? PixelSize{size.height, size.width} : size;
}

} // namespace ov
