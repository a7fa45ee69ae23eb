#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "wire/media/WireColourTags.h"

namespace ov::wire {

/// The grid of a tile picture: 4 × 4-pixel blocks, gathered in tiles of 16 × 16 blocks
/// (64 × 64 pixels). Tiles are numbered row by row; edge tiles may be partial.
struct WireTileGrid {
    static constexpr std::uint32_t blockPixels = 4;
    static constexpr std::uint32_t tileBlocks = 16;
    static constexpr std::uint32_t bytesPerBlock = 16;

    std::uint32_t tileColumns = 0;
    std::uint32_t tileRows = 0;
    std::uint32_t blockColumns = 0;
    std::uint32_t blockRows = 0;

    constexpr WireTileGrid(std::uint32_t width, std::uint32_t height) noexcept
        : tileColumns(0), tileRows(0),
          blockColumns(static_cast<std::uint32_t>((std::uint64_t{width} + 3) / 4)),
          blockRows(static_cast<std::uint32_t>((std::uint64_t{height} + 3) / 4)) {
        tileColumns = (blockColumns + 15) / 16;
        tileRows = (blockRows + 15) / 16;
    }

    constexpr std::uint64_t tileCount() const noexcept { return std::uint64_t{tileColumns} * tileRows; }
    constexpr std::uint64_t blockCount() const noexcept { return std::uint64_t{blockColumns} * blockRows; }
    constexpr std::uint64_t bitmapBytes() const noexcept { return (tileCount() + 7) / 8; }

    /// Blocks in the tile with that number (row by row); 0 for a tile outside the grid.
    constexpr std::uint64_t blocksInTile(std::uint64_t tile) const noexcept {
        if (tile >= tileCount()) {
            return 0;
        }
        const std::uint64_t column = tile % tileColumns;
        const std::uint64_t row = tile / tileColumns;
        const std::uint64_t across = std::min<std::uint64_t>(16, blockColumns - 16 * column);
        const std::uint64_t down = std::min<std::uint64_t>(16, blockRows - 16 * row);
        return across * down;
    }

    friend constexpr bool operator==(const WireTileGrid&, const WireTileGrid&) = default;
};

/// The `tileUpdate` content of a frame header.
struct WireTileUpdate {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    WireColourTags colour{};
    std::uint32_t descriptorLength = 0;
    std::uint32_t bandsLength = 0;
    friend constexpr bool operator==(const WireTileUpdate&, const WireTileUpdate&) = default;
};

/// A reader's limits for tile pictures.
struct WireTileLimits {
    std::uint32_t maximumWidth = 0;
    std::uint32_t maximumHeight = 0;

    /// True when the size fits in either orientation.
    constexpr bool admits(std::uint32_t width, std::uint32_t height) const noexcept {
        return (width <= maximumWidth && height <= maximumHeight) || (width <= maximumHeight && height <= maximumWidth);
    }

    /// The largest tile-update body for a picture of the limit size: the largest header,
    /// a descriptor with four bands, and four bands at their compressed bound.
    constexpr std::uint64_t maximumMessageBodyLength() const noexcept {
        const WireTileGrid grid(maximumWidth, maximumHeight);
        const std::uint64_t n = grid.blockCount();
        return 1024 + 32 + grid.bitmapBytes() + 16 * n + n / 4 + 4 * 1024;
    }

    friend constexpr bool operator==(const WireTileLimits&, const WireTileLimits&) = default;
};

}  // namespace ov::wire

template <>
struct std::hash<ov::wire::WireTileLimits> {
    std::size_t operator()(const ov::wire::WireTileLimits& l) const noexcept {
        return std::hash<std::uint64_t>{}((std::uint64_t{l.maximumWidth} << 32) | l.maximumHeight);
    }
};
