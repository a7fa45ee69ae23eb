#pragma once

#include "core/blockvideo/PixelRect.h"
#include "core/blockvideo/TileBitmap.h"
#include "core/common/HashCombine.h"
#include "core/display/PixelSize.h"

#include <cstdint>
#include <optional>

namespace ov {

struct TileCoordinate {
    std::int64_t column = 0;
    std::int64_t row = 0;
    friend bool operator==(const TileCoordinate&, const TileCoordinate&) = default;
};

/// The blocks of one tile inside the padded raster (at most 16 by 16).
struct TileBlocks {
    std::int64_t columns = 0;
    std::int64_t rows = 0;
    friend bool operator==(const TileBlocks&, const TileBlocks&) = default;
};

/// The tiling of one picture raster for block video: the raster padded to whole 4×4-pixel blocks
/// and cut into tiles of 16×16 blocks (64×64 pixels). Only grids of non-empty rasters exist.
class TileGrid {
public:
    static constexpr std::int64_t blockSide = 4;
    static constexpr std::int64_t blocksPerTileSide = 16;
    static constexpr std::int64_t tileSide = 64;
    static constexpr std::int64_t bytesPerBlock = 16;
    static constexpr std::int64_t bytesPerFullTile = 4096;
    static constexpr std::int64_t tilesPerRegionSide = 8;
    static constexpr std::int64_t regionSide = 512;

    /// None when a side is 0 or less.
    static std::optional<TileGrid> make(PixelSize raster) noexcept;

    PixelSize raster() const noexcept { return raster_; }
    PixelSize paddedRaster() const noexcept { return paddedRaster_; }
    std::int64_t columns() const noexcept { return columns_; }
    std::int64_t rows() const noexcept { return rows_; }
    std::int64_t tileCount() const noexcept;
    std::int64_t blockColumns() const noexcept { return paddedRaster_.width / blockSide; }
    std::int64_t blockRows() const noexcept { return paddedRaster_.height / blockSide; }

    /// row x columns + column; none outside the grid.
    std::optional<std::int64_t> index(TileCoordinate coordinate) const noexcept;
    TileCoordinate coordinate(std::int64_t tile) const noexcept { return {tile % columns_, tile / columns_}; }
    /// Edge tiles hold only the blocks inside the padded raster. `tile` lies inside the grid.
    TileBlocks blocks(std::int64_t tile) const noexcept;
    std::int64_t blockCount(std::int64_t tile) const noexcept {
        const TileBlocks b = blocks(tile);
        return b.columns * b.rows;
    }
    /// The blocks of every set tile, counted a word at a time with the edge tiles corrected.
    std::int64_t blockCount(const TileBitmap& tiles) const noexcept;
    /// The tiles a rectangle touches, the rectangle clipped to the padded raster.
    TileBitmap tiles(const PixelRect& rect) const;
    TileBitmap emptyBitmap() const { return TileBitmap(tileCount(), false); }
    TileBitmap allTiles() const { return TileBitmap(tileCount(), true); }

    friend bool operator==(const TileGrid&, const TileGrid&) = default;

private:
    TileGrid() = default;

    PixelSize raster_;
    PixelSize paddedRaster_;
    std::int64_t columns_ = 0;
    std::int64_t rows_ = 0;
};

} // namespace ov

template <>
struct std::hash<ov::TileGrid> {
    std::size_t operator()(const ov::TileGrid& grid) const noexcept {
        return ov::hashValues(grid.raster().width, grid.raster().height, grid.paddedRaster().width,
                              grid.paddedRaster().height, grid.columns(), grid.rows());
    }
};
