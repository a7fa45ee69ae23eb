#pragma once

#include "blockvideo/bc7/BC7Block.h"
#include "blockvideo/probe/TileUpdateWriter.h"
#include "blockvideo/support/BlockFixtures.h"
#include "core/format/TileGrid.h"

#include <cstdint>
#include <vector>

namespace ov::blockvideo::testing {

/// A raster of BC7 blocks for a picture, taken in turn from the blocks of every mode (blocks
/// without a mode included), with the opaque blue, green, red, alpha pixels a composer must show.
struct BlockPicture {
    TileGrid grid;
    std::vector<std::uint8_t> blocks; // row by row over the padded raster
    std::vector<std::uint8_t> bgra;   // padded raster, alpha 255

    static BlockPicture make(PixelSize raster, std::size_t firstBlock = 0) {
        const auto grid = *TileGrid::make(raster);
        const auto source = ReferencePicture::load("bc7_modes.bin").blocks;
        const std::int64_t across = grid.blockColumns();
        const std::int64_t down = grid.blockRows();
        BlockPicture picture{grid, {}, {}};
        const std::size_t sourceBlocks = source.size() / 16;
        for (std::int64_t i = 0; i < across * down; ++i) {
            const std::size_t from = (firstBlock + static_cast<std::size_t>(i)) % sourceBlocks * 16;
            picture.blocks.insert(picture.blocks.end(), source.begin() + static_cast<std::ptrdiff_t>(from),
                                  source.begin() + static_cast<std::ptrdiff_t>(from + 16));
        }
        const std::size_t stride = static_cast<std::size_t>(across) * 16;
        picture.bgra.resize(stride * static_cast<std::size_t>(down) * 4);
        BC7Block::decodeBlocks(picture.blocks, static_cast<int>(across), static_cast<int>(down), picture.bgra.data(),
                               stride, PixelOrder::bgra, true);
        return picture;
    }

    std::size_t stride() const { return static_cast<std::size_t>(grid.paddedRaster().width) * 4; }

    WrittenTileUpdate update(const TileBitmap& tiles, std::uint64_t sequence, std::int64_t bands = 1,
                             std::uint32_t generation = 1) const {
        return *TileUpdateWriter::write(grid, tiles, bands, sequence, generation,
                                        TileUpdateWriter::fromBlockRaster(grid, blocks, grid.blockColumns()));
    }
};

} // namespace ov::blockvideo::testing
