#pragma once

#include "core/blockvideo/PixelRect.h"
#include "core/blockvideo/TileBitmap.h"
#include "core/format/TileGrid.h"

#include <cstdint>
#include <optional>
#include <span>

namespace ov {

/// The regions of a tile grid: squares of 8 × 8 tiles (512 × 512 pixels), numbered row by row,
/// the last column and row clipped to the padded raster. Region indices given here lie inside the
/// grid; they are not checked.
struct TileRegions {
    TileRegions() = delete;

    static std::int64_t columns(const TileGrid& grid) noexcept;
    static std::int64_t rows(const TileGrid& grid) noexcept;
    static std::int64_t count(const TileGrid& grid) noexcept { return columns(grid) * rows(grid); }
    static std::int64_t region(const TileGrid& grid, std::int64_t tile) noexcept;
    /// The tiles of one region.
    static TileBitmap tiles(const TileGrid& grid, std::int64_t region);
    /// Calls `visit` with every region holding at least one set tile, each once, ascending; a
    /// bitmap of another capacity than the grid's tile count holds none.
    template <class Visit>
    static void forEachRegion(const TileGrid& grid, const TileBitmap& tiles, Visit&& visit);
    static PixelRect pixelRect(const TileGrid& grid, std::int64_t region) noexcept;
    /// Whether any tile of the region is set in `tiles`.
    static bool meets(const TileGrid& grid, std::int64_t region, const TileBitmap& tiles) noexcept;

    /// The bitmap of `count` tiles from its least-significant-bit-first bytes; none when the count
    /// is negative, the length is not ceil(count / 8), or a bit past the last tile is set.
    static std::optional<TileBitmap> bitmap(std::int64_t count, std::span<const std::uint8_t> bytes);
};

template <class Visit>
void TileRegions::forEachRegion(const TileGrid& grid, const TileBitmap& tiles, Visit&& visit) {
    if (tiles.capacity() != grid.tileCount()) {
        return;
    }
    // Regions are few (a 5K raster has 48), so a fixed mark per region keeps this free of allocation.
    constexpr std::int64_t largestRegionCount = 1024;
    const std::int64_t total = count(grid);
    if (total > largestRegionCount) {
        for (std::int64_t r = 0; r < total; ++r) {
            if (meets(grid, r, tiles)) {
                visit(r);
            }
        }
        return;
    }
    bool seen[largestRegionCount] = {};
    tiles.forEach([&](std::int64_t tile) { seen[region(grid, tile)] = true; });
    for (std::int64_t r = 0; r < total; ++r) {
        if (seen[r]) {
            visit(r);
        }
    }
}

} // namespace ov
