#pragma once

#include "core/common/HashCombine.h"
#include "core/display/PixelSize.h"

#include <cstdint>
#include <optional>

namespace ov {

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
