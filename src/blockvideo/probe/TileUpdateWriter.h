#pragma once

#include "core/blockvideo/TileBitmap.h"
#include "core/format/TileGrid.h"
#include "wire/media/FrameHeader.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace ov::blockvideo {

/// One tile-update frame ready to hand to a tile assembler or to send: the header, body section 0
/// (the encoded descriptor) and body section 1 (the bands one after another).
struct WrittenTileUpdate {
    wire::FrameHeader header;
    std::vector<std::uint8_t> descriptor;
    std::vector<std::uint8_t> bands;

    std::size_t payloadBytes() const noexcept { return descriptor.size() + bands.size(); }
};

/// Writes tile updates in the form a computer sends them, from the BC7 blocks of each tile.
struct TileUpdateWriter {
    TileUpdateWriter() = delete;

    /// A tile's body: its blocks row by row, as many as the grid gives the tile.
    using TileBody = std::function<void(std::int64_t tile, std::vector<std::uint8_t>& out)>;

    /// The bytes as one LZ4 band; none for empty bytes or a failed compression.
    static std::optional<std::vector<std::uint8_t>> lz4(std::span<const std::uint8_t> bytes);

    /// An update of these tiles (ascending), cut into `bands` bands; with `asksForReceipt` the display
    /// answers it when it has arrived. None when no tile is set, a band does not compress or the
    /// descriptor cannot be written.
    static std::optional<WrittenTileUpdate> write(const TileGrid& grid, const TileBitmap& tiles, std::int64_t bands,
                                                  std::uint64_t sequence, std::uint32_t captureGeneration,
                                                  const TileBody& body, bool asksForReceipt = false);

    /// The least-significant-bit-first bytes of a bitmap: tile 8i + k in bit k of byte i.
    static std::vector<std::uint8_t> bitmapBytes(const TileBitmap& tiles);
    /// Tile bodies cut from a raster of BC7 blocks `blocksAcross` blocks wide.
    static TileBody fromBlockRaster(const TileGrid& grid, std::span<const std::uint8_t> blocks, std::int64_t blocksAcross);
};

} // namespace ov::blockvideo
