#include "blockvideo/probe/TileUpdateWriter.h"

#include "blockvideo/bands/LZ4Band.h"
#include "wire/media/WireTileDescriptor.h"

#include <exception>

namespace ov::blockvideo {

std::optional<std::vector<std::uint8_t>> TileUpdateWriter::lz4(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> out(bytes.size() + bytes.size() / 64 + 1024);
    std::vector<std::uint8_t> scratch(LZ4Band::scratchSize() + 64);
    // liblz4 wants its stream state aligned.
    const auto misalignment = reinterpret_cast<std::uintptr_t>(scratch.data()) % 64;
    const std::size_t skip = misalignment == 0 ? 0 : 64 - misalignment;
    const std::size_t written = LZ4Band::compress(bytes, out, {scratch.data() + skip, LZ4Band::scratchSize()});
    if (written == 0) {
        return std::nullopt;
    }
    out.resize(written);
    return out;
}

std::vector<std::uint8_t> TileUpdateWriter::bitmapBytes(const TileBitmap& tiles) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>((tiles.capacity() + 7) / 8));
    tiles.forEach([&](std::int64_t tile) {
        bytes[static_cast<std::size_t>(tile / 8)] |= static_cast<std::uint8_t>(1U << (tile % 8));
    });
    return bytes;
}

TileUpdateWriter::TileBody TileUpdateWriter::fromBlockRaster(const TileGrid& grid, std::span<const std::uint8_t> blocks,
                                                             std::int64_t blocksAcross) {
    return [grid, blocks, blocksAcross](std::int64_t tile, std::vector<std::uint8_t>& out) {
        const TileCoordinate at = grid.coordinate(tile);
        const TileBlocks tileBlocks = grid.blocks(tile);
        for (std::int64_t row = 0; row < tileBlocks.rows; ++row) {
            const std::size_t first =
                static_cast<std::size_t>(((at.row * 16 + row) * blocksAcross + at.column * 16) * 16);
            const auto rowBytes = blocks.subspan(first, static_cast<std::size_t>(tileBlocks.columns * 16));
            out.insert(out.end(), rowBytes.begin(), rowBytes.end());
        }
    };
}

std::optional<WrittenTileUpdate> TileUpdateWriter::write(const TileGrid& grid, const TileBitmap& tiles,
                                                         std::int64_t bands, std::uint64_t sequence,
                                                         std::uint32_t captureGeneration, const TileBody& body,
                                                         bool asksForReceipt) {
    const std::vector<std::int64_t> indices = tiles.indices();
    if (indices.empty()) {
        return std::nullopt;
    }
    const auto counts = wire::WireTileDescriptor::bandTileCounts(static_cast<std::int64_t>(indices.size()), bands);
    WrittenTileUpdate update;
    std::vector<std::uint32_t> lengths;
    std::vector<std::uint8_t> joined;
    std::size_t next = 0;
    for (const std::int64_t count : counts) {
        joined.clear();
        for (std::int64_t i = 0; i < count; ++i) {
            body(indices[next++], joined);
        }
        auto compressed = lz4(joined);
        if (!compressed) {
            return std::nullopt;
        }
        update.bands.insert(update.bands.end(), compressed->begin(), compressed->end());
        lengths.push_back(static_cast<std::uint32_t>(compressed->size()));
    }
    const auto width = static_cast<std::uint32_t>(grid.raster().width);
    const auto height = static_cast<std::uint32_t>(grid.raster().height);
    try {
        const auto flags = asksForReceipt ? wire::WireTileDescriptorFlags::receiptRequested()
                                          : wire::WireTileDescriptorFlags{};
        const auto descriptor = wire::WireTileDescriptor::make(width, height, wire::WireTileTier::fast, flags,
                                                               bitmapBytes(tiles), std::move(lengths));
        update.header.content.value = wire::tileUpdate(width, height, wire::WireColourTags::untagged(), descriptor);
        update.header.sequence = sequence;
        update.header.captureGeneration = captureGeneration;
        update.header.connectionGeneration = 0;
        update.header.flags = tiles.isFull() ? wire::FrameFlags::standsAlone() : wire::FrameFlags{};
        update.descriptor = descriptor.encoded(update.header);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return update;
}

} // namespace ov::blockvideo
