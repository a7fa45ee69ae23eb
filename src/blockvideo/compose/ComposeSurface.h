#pragma once

#include "core/display/PixelSize.h"
#include "core/format/TileGrid.h"
#include "core/time/MonotonicInstant.h"
#include "ports/tiles/BlockTileSurface.h"
#include "video/surface/DisplaySurface.h"
#include "wire/media/WireColourTags.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace ov::blockvideo {

/// A blue, green, red, alpha surface into which tiles are drawn and which is handed out for showing.
/// Shown is the surface itself: while a lease on it is held the surface is in use, and the pool
/// never hands it out for drawing.
///
/// On a surface that draws blocks itself, a target is instead the drawing list of its region
/// (`drawing`, no memory of its own): it is never kept as a spare.
struct ComposeSurface {
    std::shared_ptr<video::DisplaySurface> surface;
    std::shared_ptr<BlockTileDrawing> drawing;
    PixelSize size;
    MonotonicInstant lastUsed;

    /// None when the memory cannot be had or a side is out of range.
    static std::shared_ptr<ComposeSurface> make(PixelSize size, const wire::WireColourTags& colour,
                                                MonotonicInstant now);
    bool isInUse() const noexcept { return surface && surface->isInUse(); }
    std::int64_t allocationSize() const noexcept {
        return surface ? static_cast<std::int64_t>(surface->allocationSize()) : 0;
    }
    /// What is shown: the drawn pixels, or the drawing list.
    std::shared_ptr<PixelBuffer> contents() const {
        return drawing ? std::shared_ptr<PixelBuffer>(drawing) : std::shared_ptr<PixelBuffer>(surface);
    }
};

/// The spare compose surfaces of a stream and the count of surfaces out for rendering, with a bound
/// on both together.
struct SurfacePool {
    std::int64_t limit = 0;
    std::vector<std::shared_ptr<ComposeSurface>> spares;
    std::int64_t targets = 0;

    using Make = std::function<std::shared_ptr<ComposeSurface>()>;

    /// A spare of that size that is not in use; else, at the limit, a new surface in place of the
    /// first idle spare of another size; else a new surface. None when nothing can be had.
    std::shared_ptr<ComposeSurface> take(PixelSize size, bool ignoringLimit, const Make& make);
    /// Keeps the surface as a spare while there is room; lets it go otherwise.
    void retire(std::shared_ptr<ComposeSurface> surface, MonotonicInstant now);
    /// Drops the spares idle for a second or longer; true when spares remain.
    bool sweep(MonotonicInstant now);
    std::int64_t spareBytes() const noexcept;
    void lowerTargets(std::int64_t count) noexcept { targets = std::max<std::int64_t>(0, targets - count); }
};

/// The decoded tiles of a stream's whole padded raster, 4 bytes a pixel in blue, green, red, alpha
/// order with alpha 255: the processor's stand-in for a block texture.
struct BlockTexture {
    explicit BlockTexture(const TileGrid& grid) : grid(grid) {}

    TileGrid grid;
    std::unique_ptr<std::uint8_t[]> pixels;
    std::size_t stride = 0;

    /// None when the memory cannot be had.
    static std::unique_ptr<BlockTexture> make(const TileGrid& grid);
    std::int64_t byteCount() const noexcept {
        return static_cast<std::int64_t>(stride) * grid.paddedRaster().height;
    }
    std::uint8_t* tileOrigin(std::int64_t tile) const noexcept {
        const TileCoordinate at = grid.coordinate(tile);
        return pixels.get() + static_cast<std::size_t>(at.row * TileGrid::tileSide) * stride +
               static_cast<std::size_t>(at.column * TileGrid::tileSide) * 4;
    }
};

} // namespace ov::blockvideo
