/*
 * Converts between tiles, the square regions they belong to, and pixels, by index arithmetic alone
 * and without state. A region index splits into its column (remainder) and row (quotient) by
 * `columns`, so an index means something only with the grid that numbered it. `bitmap` stands
 * apart: it checks and unpacks bytes into a tile set of the kind `meets` tests.
 */
#include "pipeline/tiles/TileRegions.h"

#include "core/time/Saturating.h"

#include <algorithm>

namespace ov {

namespace {

constexpr std::int64_t side = TileGrid::tilesPerRegionSide;

} // namespace

// Rounded up, so a partly filled last column of regions counts: 20 tile columns make 3.
std::int64_t TileRegions::columns(const TileGrid& grid) noexcept { return ceilingDivision(grid.columns(), side); }

std::int64_t TileRegions::rows(const TileGrid& grid) noexcept { return ceilingDivision(grid.rows(), side); }

std::int64_t TileRegions::region(const TileGrid& grid, std::int64_t tile) noexcept {
    const TileCoordinate at = grid.coordinate(tile);
    // With 20 tile columns, the tile at row 9, column 17 lies in region 1 * 3 + 2 = 5.
    return (at.row / side) * columns(grid) + at.column / side;
}

TileBitmap TileRegions::tiles(const TileGrid& grid, std::int64_t region) {
    TileBitmap bitmap = grid.emptyBitmap();
    const std::int64_t rx = region % columns(grid);
    const std::int64_t ry = region / columns(grid);
    // Both bounds stop at the grid's edge, because the last regions may hold fewer than 8 tiles a
    // side.
    for (std::int64_t row = ry * side; row < std::min(ry * side + side, grid.rows()); ++row) {
        for (std::int64_t column = rx * side; column < std::min(rx * side + side, grid.columns()); ++column) {
            bitmap.insert(row * grid.columns() + column);
        }
    }
    return bitmap;
}

bool TileRegions::meets(const TileGrid& grid, std::int64_t region, const TileBitmap& tiles) noexcept {
    // A bitmap of another capacity was numbered for another grid, so its indices would point at
    // the wrong tiles here.
    if (tiles.capacity() != grid.tileCount()) {
        return false;
    }
    const std::int64_t rx = region % columns(grid);
    const std::int64_t ry = region / columns(grid);
    for (std::int64_t row = ry * side; row < std::min(ry * side + side, grid.rows()); ++row) {
        for (std::int64_t column = rx * side; column < std::min(rx * side + side, grid.columns()); ++column) {
            if (tiles.contains(row * grid.columns() + column)) {
                return true;
            }
        }
    }
    return false;
}

PixelRect TileRegions::pixelRect(const TileGrid& grid, std::int64_t region) noexcept {
    const std::int64_t rx = region % columns(grid);
    const std::int64_t ry = region / columns(grid);
    const std::int64_t x = rx * TileGrid::regionSide;
    const std::int64_t y = ry * TileGrid::regionSide;
    // Region 5 of that grid starts at x 1024; with a padded raster 1280 wide, 256 pixels remain
    // for it.
    return {x, y, std::min(TileGrid::regionSide, grid.paddedRaster().width - x),
            std::min(TileGrid::regionSide, grid.paddedRaster().height - y)};
}

std::optional<TileBitmap> TileRegions::bitmap(std::int64_t count, std::span<const std::uint8_t> bytes) {
    if (count < 0 || static_cast<std::int64_t>(bytes.size()) != (count + 7) / 8) {
        return std::nullopt;
    }
    TileBitmap bitmap(count, false);
    for (std::size_t index = 0; index < bytes.size(); ++index) {
        for (int bit = 0; bit < 8; ++bit) {
            if ((bytes[index] >> bit & 1U) == 0) {
                continue;
            }
            // For 10 tiles in 2 bytes, bit 1 of the second byte is tile 9, while bit 2 would be
            // tile 10 and refuses the whole bitmap.
            const auto tile = static_cast<std::int64_t>(index * 8 + static_cast<std::size_t>(bit));
            if (tile >= count) {
                return std::nullopt; // a stray bit past the last tile
            }
            bitmap.insert(tile);
        }
    }
    return bitmap;
}

} // namespace ov
