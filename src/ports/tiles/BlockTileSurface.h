#pragma once

#include "core/display/PixelSize.h"
#include "core/format/PixelLayout.h"
#include "core/format/TileGrid.h"
#include "ports/frame/PixelBuffer.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace ov {

/// One tile drawn from a block texture: where it lands on its target (left, top, right, bottom in
/// target pixels, y down), which texels it shows (the same order, in texels of the padded raster)
/// and its tint (red, green, blue, and in the fourth lane the fraction mixed over the texel's
/// colour). For an outline, `tint` is the outline's colour and `source` is not read.
struct BlockTileQuad {
    std::array<float, 4> destination{};
    std::array<float, 4> source{};
    std::array<float, 4> tint{};

    /// The quad of `tile` of `grid` on a target showing the raster scaled to `drawable`, whose
    /// top-left pixel sits at (`originX`, `originY`) of the drawable.
    static BlockTileQuad of(const TileGrid& grid, PixelSize drawable, std::int64_t originX, std::int64_t originY,
                            std::int64_t tile, const std::array<float, 4>& tint) noexcept;
};

/// What a surface that takes blocks draws for one region (or the whole picture) of a tile stream:
/// the tiles and outlines of that target, to be sampled from the surface's block texture of `grid`.
/// It stands in a frame lease where the processor would hand a drawn surface; it has no planes, so
/// a painter that knows only pixels draws nothing for it.
class BlockTileDrawing final : public PixelBuffer {
public:
    BlockTileDrawing(TileGrid grid, PixelSize size, bool smooth, std::vector<BlockTileQuad> tiles,
                     std::vector<BlockTileQuad> outlines)
        : grid_(grid), size_(size), smooth_(smooth), tiles_(std::move(tiles)), outlines_(std::move(outlines)) {}

    PixelSize size() const override { return size_; }
    PixelLayout layout() const override { return PixelLayout::bgra; }
    std::size_t planeCount() const override { return 0; }
    Plane plane(std::size_t) const override { return {}; }

    const TileGrid& grid() const noexcept { return grid_; }
    /// Samples between texels: the raster is shown at another size.
    bool smooth() const noexcept { return smooth_; }
    const std::vector<BlockTileQuad>& tiles() const noexcept { return tiles_; }
    const std::vector<BlockTileQuad>& outlines() const noexcept { return outlines_; }

    /// For the one that made it, once nobody else holds it: empties the lists (keeping their
    /// memory) to be filled anew for a target of `size`.
    void restart(TileGrid grid, PixelSize size, bool smooth) noexcept {
        grid_ = grid;
        size_ = size;
        smooth_ = smooth;
        tiles_.clear();
        outlines_.clear();
    }
    std::vector<BlockTileQuad>& tilesToFill() noexcept { return tiles_; }
    std::vector<BlockTileQuad>& outlinesToFill() noexcept { return outlines_; }

private:
    TileGrid grid_;
    PixelSize size_;
    bool smooth_ = false;
    std::vector<BlockTileQuad> tiles_;
    std::vector<BlockTileQuad> outlines_;
};

/// Blocks that a render hands to the surface's texture: these tiles of the block store (slot t at
/// t × 4,096 bytes of `store`), in ascending order. The surface holds `store` and `tiles` only until
/// it reports the upload's end; the one that made them fills them again for a later upload once
/// nobody else holds them.
struct BlockTileUpload {
    TileGrid grid;
    std::shared_ptr<const std::uint8_t[]> store;
    std::shared_ptr<const std::vector<std::int64_t>> tiles;
};

enum class BlockUploadOutcome { completed, failed, contextLost };

/// A video surface that draws BC7 tiles from a texture of its own instead of the processor's
/// pixels. Any thread may call it.
class BlockTileSurface {
public:
    using Completion = std::function<void(BlockUploadOutcome)>;

    virtual ~BlockTileSurface() = default;
    /// Whether the block path is chosen for this surface now (a context that takes BPTC blocks and
    /// is worth drawing them with).
    virtual bool takesBlocks() const = 0;
    /// Queues the upload, in order after earlier ones. `done` is called exactly once, on the
    /// surface's thread (or, once that thread draws no more, a thread of the surface's own), after
    /// the blocks reached the texture (whether or not a paint follows), or with the reason they did
    /// not; it is never called from inside `upload`.
    virtual void upload(BlockTileUpload blocks, Completion done) = 0;
};

} // namespace ov
