/*
 * Works out where one tile of a grid lands on a target and which texels it shows, scaling each
 * axis by the drawable's size over the raster's.
 */
#include "ports/tiles/BlockTileSurface.h"

#include <algorithm>

namespace ov {

BlockTileQuad BlockTileQuad::of(const TileGrid& grid, PixelSize drawable, std::int64_t originX, std::int64_t originY,
                                std::int64_t tile, const std::array<float, 4>& tint) noexcept {
    const PixelSize raster = grid.raster();
    const double sx = static_cast<double>(drawable.width) / static_cast<double>(raster.width);
    const double sy = static_cast<double>(drawable.height) / static_cast<double>(raster.height);
    const TileCoordinate at = grid.coordinate(tile);
    const TileBlocks blocks = grid.blocks(tile);
    const std::int64_t l = at.column * TileGrid::tileSide;
    const std::int64_t t = at.row * TileGrid::tileSide;
    // The far edges follow the tile's own block count and are held to the raster, so a tile at the
    // right or bottom never reaches beyond it.
    const std::int64_t r = std::min(raster.width, l + blocks.columns * TileGrid::blockSide);
    const std::int64_t b = std::min(raster.height, t + blocks.rows * TileGrid::blockSide);
    BlockTileQuad quad;
    // Scaled in double, moved by the origin, and narrowed to float last. With a raster 1,000 wide,
    // a drawable 2,000 wide and `originX` 300, a left edge at texel 256 lands at 2 × 256 - 300 =
    // 212.
    quad.destination = {static_cast<float>(sx * static_cast<double>(l) - static_cast<double>(originX)),
                        static_cast<float>(sy * static_cast<double>(t) - static_cast<double>(originY)),
                        static_cast<float>(sx * static_cast<double>(r) - static_cast<double>(originX)),
                        static_cast<float>(sy * static_cast<double>(b) - static_cast<double>(originY))};
    quad.source = {static_cast<float>(l), static_cast<float>(t), static_cast<float>(r), static_cast<float>(b)};
    quad.tint = tint;
    return quad;
}

} // namespace ov
