/*
 * Draws raster tiles onto display surfaces on the CPU, decoding newly arrived BC7 blocks into the
 * shared BlockTexture on the way. encode() first has planSteps() turn targets and pending tiles
 * into a flat list of steps, then clears the surfaces that tiles may leave partly bare, and then
 * shares the steps out to worker threads. TileScale gives the pixels a tile covers on a target;
 * the tile is copied one to one or scaled by pixman, then tinted by its tier. The step lists are
 * members refilled on each call, so one encoder must not run two encodes at once.
 */
#include "blockvideo/compose/TileRenderEncoder.h"

#include "blockvideo/bc7/BC7Block.h"
#include "core/concurrency/WorkSharing.h"

#include <pixman.h>

#include <algorithm>
#include <atomic>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

namespace ov::blockvideo {
namespace {

// A half-open run of pixel indices; it is empty when first equals end.
struct PixelSpan {
    std::int64_t first = 0;
    std::int64_t end = 0;
};

/// The pixels whose centres lie in [low, high), clipped to [0, limit).
PixelSpan coveredPixels(double low, double high, std::int64_t limit) {
    // Pixel n has its centre at n + 0.5, so the span from 10.5 to 20.5 gives pixels 10 to 19. Two
    // tiles that share an edge value round it the same way, which leaves no gap and no pixel drawn
    // twice between them.
    const auto first = static_cast<std::int64_t>(std::ceil(low - 0.5));
    const auto end = static_cast<std::int64_t>(std::ceil(high - 0.5));
    return {std::clamp<std::int64_t>(first, 0, limit), std::clamp<std::int64_t>(end, 0, limit)};
}

// Blends towards the tint by its fourth component and leaves the alpha byte alone. A byte of 100
// with a tint of 1.0 and a mix of 0.2 becomes 100 + 155 * 0.2 = 131. The tint is given as red,
// green, blue while the pixels are stored blue first, hence the swapped indices.
void tintRect(std::uint8_t* base, std::size_t stride, PixelSpan xs, PixelSpan ys, const std::array<float, 4>& tint) {
    const float mix = std::clamp(tint[3], 0.0F, 1.0F);
    if (mix <= 0.0F) {
        return;
    }
    const float blue = tint[2] * 255.0F;
    const float green = tint[1] * 255.0F;
    const float red = tint[0] * 255.0F;
    for (std::int64_t y = ys.first; y < ys.end; ++y) {
        std::uint8_t* pixel = base + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(xs.first) * 4;
        for (std::int64_t x = xs.first; x < xs.end; ++x, pixel += 4) {
            pixel[0] = static_cast<std::uint8_t>(std::lround(pixel[0] + (blue - pixel[0]) * mix));
            pixel[1] = static_cast<std::uint8_t>(std::lround(pixel[1] + (green - pixel[1]) * mix));
            pixel[2] = static_cast<std::uint8_t>(std::lround(pixel[2] + (red - pixel[2]) * mix));
        }
    }
}

// Paints an opaque ring inside the rectangle; the colour's own alpha is ignored. With xs from 10
// to 20 and a width of 2, columns 10, 11, 18 and 19 are painted, and a rectangle at most 4 pixels
// across is filled. The spans are already clipped, so a tile cut by the surface edge gets its ring
// along that edge.
void outlineRect(std::uint8_t* base, std::size_t stride, PixelSpan xs, PixelSpan ys, double width,
                 const std::array<float, 4>& colour) {
    const std::uint8_t bgra[4] = {static_cast<std::uint8_t>(std::lround(std::clamp(colour[2], 0.0F, 1.0F) * 255)),
                                  static_cast<std::uint8_t>(std::lround(std::clamp(colour[1], 0.0F, 1.0F) * 255)),
                                  static_cast<std::uint8_t>(std::lround(std::clamp(colour[0], 0.0F, 1.0F) * 255)),
                                  255};
    const auto band = static_cast<std::int64_t>(std::ceil(width));
    for (std::int64_t y = ys.first; y < ys.end; ++y) {
        for (std::int64_t x = xs.first; x < xs.end; ++x) {
            const bool edge = x - xs.first < band || xs.end - 1 - x < band || y - ys.first < band || ys.end - 1 - y < band;
            if (edge) {
                std::memcpy(base + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 4, bgra, 4);
            }
        }
    }
}

/// Where a tile lands on a target: the covered pixels, its top-left corner on the target (not
/// rounded) and its size in the raster.
struct TilePlace {
    PixelSpan xs;
    PixelSpan ys;
    // Negative when the tile starts to the left of the target; xs is clipped, this is not, so the
    // difference tells how many pixels to skip.
    double left = 0;
    double top = 0;
    std::int64_t sourceWidth = 0;
    std::int64_t sourceHeight = 0;

    bool isEmpty() const noexcept { return xs.first >= xs.end || ys.first >= ys.end; }
};


/// How the raster's tiles land on the stream's drawable, and from there on each target surface.
struct TileScale {
    // Held by reference, so a TileScale must not outlive its stream. The members after it are
    // initialised in declaration order and read the ones before them, so keep this order.
    const TileGrid& grid;
    std::int64_t rasterWidth = 0;
    std::int64_t rasterHeight = 0;
    double sx = 1;
    double sy = 1;
    /// The drawable is not of the raster's size.
    bool scaled = false;

    explicit TileScale(const ComposeStream& stream)
        : grid(stream.grid), rasterWidth(grid.raster().width), rasterHeight(grid.raster().height),
          sx(static_cast<double>(stream.drawable.size.width) / static_cast<double>(rasterWidth)),
          sy(static_cast<double>(stream.drawable.size.height) / static_cast<double>(rasterHeight)),
          scaled(stream.drawable.size.width != rasterWidth || stream.drawable.size.height != rasterHeight) {}

    // Works in raster pixels first, then scales and shifts by the target's origin. A tile starting
    // at raster x 256, with sx 0.5 and an origin of 100, has its left edge at 28. A tile outside
    // the surface comes back with an empty span.
    TilePlace place(const RenderTarget& target, std::int64_t tile) const {
        const video::DisplaySurface& surface = *target.surface->surface;
        const TileCoordinate at = grid.coordinate(tile);
        const TileBlocks tileBlocks = grid.blocks(tile);
        const std::int64_t l = at.column * TileGrid::tileSide;
        const std::int64_t t = at.row * TileGrid::tileSide;
        // Blocks are whole, so the last ones can reach past the raster. Three 4-pixel blocks span
        // 12 pixels, and on a raster 10 wide r stops at 10, which keeps the padding off the
        // surface.
        const std::int64_t r = std::min(rasterWidth, l + tileBlocks.columns * TileGrid::blockSide);
        const std::int64_t b = std::min(rasterHeight, t + tileBlocks.rows * TileGrid::blockSide);
        TilePlace out;
        out.left = sx * static_cast<double>(l) - static_cast<double>(target.originX);
        out.top = sy * static_cast<double>(t) - static_cast<double>(target.originY);
        out.xs = coveredPixels(out.left, sx * static_cast<double>(r) - static_cast<double>(target.originX),
                               surface.width());
        out.ys = coveredPixels(out.top, sy * static_cast<double>(b) - static_cast<double>(target.originY),
                               surface.height());
        out.sourceWidth = r - l;
        out.sourceHeight = b - t;
        return out;
    }
};

/// Same size: the tile's pixels land one to one at their place in the surface.
void copyTile(video::DisplaySurface& surface, const TilePlace& at, const std::uint8_t* source, std::size_t sourceStride) {
    const std::size_t stride = surface.bytesPerRow();
    std::uint8_t* base = surface.baseAddress();
    const auto offsetX = static_cast<std::int64_t>(at.left);
    const auto offsetY = static_cast<std::int64_t>(at.top);
    // Source rows and columns count from the tile's unclipped corner. With an offset of -5 and a
    // span starting at 0, the copy begins at source pixel 5.
    for (std::int64_t y = at.ys.first; y < at.ys.end; ++y) {
        std::memcpy(base + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(at.xs.first) * 4,
                    source + static_cast<std::size_t>(y - offsetY) * sourceStride +
                        static_cast<std::size_t>(at.xs.first - offsetX) * 4,
                    static_cast<std::size_t>(at.xs.end - at.xs.first) * 4);
    }
}

/// Scaled with pixman's bilinear filter, clamped to the tile; false when pixman could not wrap the
/// pixels.
bool scaleTile(video::DisplaySurface& surface, const TilePlace& at, const std::uint8_t* source, std::size_t sourceStride,
               const TileScale& scale) {
    // pixman wraps the memory without copying or owning it, so the unrefs below free the wrappers
    // and not the pixels. On a little-endian machine a8r8g8b8 is laid out as the blue, green, red,
    // alpha bytes that decodeTile() writes.
    pixman_image_t* destination = pixman_image_create_bits(
        PIXMAN_a8r8g8b8, static_cast<int>(surface.width()), static_cast<int>(surface.height()),
        reinterpret_cast<std::uint32_t*>(surface.baseAddress()), static_cast<int>(surface.bytesPerRow()));
    // pixman wants a mutable pointer, but this image is only read. It is made exactly as large as
    // the tile, so the filter cannot reach neighbouring tiles in the texture.
    pixman_image_t* image = pixman_image_create_bits(
        PIXMAN_a8r8g8b8, static_cast<int>(at.sourceWidth), static_cast<int>(at.sourceHeight),
        reinterpret_cast<std::uint32_t*>(const_cast<std::uint8_t*>(source)), static_cast<int>(sourceStride));
    // One wrapper may exist although the other failed, so each is released on its own.
    if (destination == nullptr || image == nullptr) {
        if (destination != nullptr) {
            pixman_image_unref(destination);
        }
        if (image != nullptr) {
            pixman_image_unref(image);
        }
        return false;
    }
    // Destination pixel centre p maps to tile texel (p - left) / scale.
    pixman_transform_t transform;
    pixman_transform_init_identity(&transform);
    // pixman maps destination to source, hence the inverse scale. With scale 0.5 and left 28 the
    // entries are 2 and -56, so centre 30.5 maps to 61 - 56 = 5, the same as (30.5 - 28) / 0.5.
    transform.matrix[0][0] = pixman_double_to_fixed(1.0 / scale.sx);
    transform.matrix[0][2] = pixman_double_to_fixed(-at.left / scale.sx);
    transform.matrix[1][1] = pixman_double_to_fixed(1.0 / scale.sy);
    transform.matrix[1][2] = pixman_double_to_fixed(-at.top / scale.sy);
    pixman_image_set_transform(image, &transform);
    pixman_image_set_filter(image, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    // At the tile's border the filter samples beyond the image; padding repeats the edge texel,
    // where no repeat would blend in transparent black.
    pixman_image_set_repeat(image, PIXMAN_REPEAT_PAD);
    // The source origin equals the destination origin so that the transform receives surface
    // coordinates, which its offsets are built for. The SRC operator replaces the old pixels,
    // alpha included.
    pixman_image_composite32(PIXMAN_OP_SRC, image, nullptr, destination, static_cast<int>(at.xs.first),
                             static_cast<int>(at.ys.first), 0, 0, static_cast<int>(at.xs.first),
                             static_cast<int>(at.ys.first), static_cast<int>(at.xs.end - at.xs.first),
                             static_cast<int>(at.ys.end - at.ys.first));
    pixman_image_unref(image);
    pixman_image_unref(destination);
    return true;
}

// Goes row by row because a row may be longer than its pixels; the bytes after them are left
// alone.
void clearSurface(video::DisplaySurface& surface) {
    for (std::int64_t y = 0; y < surface.height(); ++y) {
        std::memset(surface.baseAddress() + static_cast<std::size_t>(y) * surface.bytesPerRow(), 0,
                    static_cast<std::size_t>(surface.width()) * 4);
    }
}

// A tile's blocks start at its index times the size of a full tile, so a smaller edge tile fills
// just the start of its slot. At 16 bytes a block, 3 columns by 2 rows read 96 bytes. The pixels
// go to the same tile origin that drawTile reads from.
void decodeTile(const TileGrid& grid, const PendingBlocks& pending, BlockTexture& blocks, std::int64_t tile) {
    const TileBlocks tileBlocks = grid.blocks(tile);
    const std::size_t bytes = static_cast<std::size_t>(tileBlocks.columns * tileBlocks.rows) * BC7Block::byteCount;
    BC7Block::decodeBlocks({pending.memory + static_cast<std::size_t>(tile) * TileGrid::bytesPerFullTile, bytes},
                           static_cast<int>(tileBlocks.columns), static_cast<int>(tileBlocks.rows),
                           blocks.tileOrigin(tile), blocks.stride, PixelOrder::bgra, true);
}

} // namespace

void TileRenderEncoder::planSteps(const std::vector<RenderTarget>& targets, const PendingBlocks& pending,
                                  const ComposeStream& stream, bool outlines) {
    const TileScale scale(stream);
    // The steps: every tile of every target, a pending one decoded first; then the outlines; then the
    // pending tiles no target draws.
    isPending_.assign(static_cast<std::size_t>(scale.grid.tileCount()), 0);
    if (pending.memory != nullptr) {
        for (const std::int64_t tile : pending.tiles) {
            isPending_[static_cast<std::size_t>(tile)] = 1;
        }
    }
    steps_.clear();
    toClear_.clear();
    for (std::uint32_t index = 0; index < targets.size(); ++index) {
        const RenderTarget& target = targets[index];
        // Tiles of the same size as the drawable never overlap: when they cover the whole surface,
        // clearing it first would only be written over.
        std::int64_t covered = 0;
        for (const std::int64_t tile : target.tiles) {
            auto& flag = isPending_[static_cast<std::size_t>(tile)];
            steps_.push_back(Step{index, Step::Kind::draw, flag != 0, tile});
            // The first step to name a pending tile takes over its decode; a later target drawing
            // the same tile gets a step without one. Flags still set at the end mark the tiles
            // that nobody draws.
            flag = 0;
            if (!scale.scaled) {
                const TilePlace at = scale.place(target, tile);
                covered += std::max<std::int64_t>(at.xs.end - at.xs.first, 0) *
                           std::max<std::int64_t>(at.ys.end - at.ys.first, 0);
            }
        }
        // Two 50 by 50 tiles on a 100 by 50 surface add up to 5000, so it is not cleared. When
        // scaled, covered stays 0 and the surface is cleared. A tile must appear once in
        // target.tiles, since a repeat would count its area twice.
        if (covered != target.surface->surface->width() * target.surface->surface->height()) {
            toClear_.push_back(index);
        }
    }
    if (outlines) {
        for (std::uint32_t index = 0; index < targets.size(); ++index) {
            for (const std::int64_t tile : targets[index].outlines) {
                steps_.push_back(Step{index, Step::Kind::outline, false, tile});
            }
        }
    }
    if (pending.memory != nullptr) {
        for (const std::int64_t tile : pending.tiles) {
            if (isPending_[static_cast<std::size_t>(tile)] != 0) {
                // The target index is a filler: encode() returns from such a step before it looks
                // up a target.
                steps_.push_back(Step{0, Step::Kind::decodeOnly, true, tile});
            }
        }
    }
}

// The work is done when this returns, and completion is called from here, on the calling thread,
// on success alone. On false it is not called, and the surfaces may already hold some of the new
// tiles.
bool TileRenderEncoder::encode(const std::vector<RenderTarget>& targets, BlockTexture& blocks,
                               const PendingBlocks& pending, const ComposeStream& stream, const TileValidity& validity,
                               const Completion& completion) {
    const auto started = std::chrono::steady_clock::now();
    // Asked for once, so the plan and all steps of this call use the same colours even if the
    // callback's answer changes.
    const TilePaint paint = stream.paint ? stream.paint() : TilePaint{};
    const TileScale scale(stream);
    planSteps(targets, pending, stream, paint.outline.has_value());

    // Surfaces the tiles leave partly bare are cleared before any tile is drawn on them.
    shareOut(toClear_.size(), 1, workersFor(toClear_.size(), 1, stream.decodeThreads),
             [&](std::size_t, std::size_t i) { clearSurface(*targets[toClear_[i]].surface->surface); });

    // Relaxed order is enough while the steps run, since the flag guards no other data; a thread
    // that sees it late just draws one more tile.
    std::atomic<bool> failed{false};
    const auto drawTile = [&](const RenderTarget& target, std::int64_t tile) -> bool {
        video::DisplaySurface& surface = *target.surface->surface;
        const TilePlace at = scale.place(target, tile);
        // A tile that falls outside the surface counts as drawn, not as a failure.
        if (at.isEmpty()) {
            return true;
        }
        const std::uint8_t* source = blocks.tileOrigin(tile);
        if (!scale.scaled) {
            copyTile(surface, at, source, blocks.stride);
        } else if (!scaleTile(surface, at, source, blocks.stride, scale)) {
            return false;
        }
        // The tint comes after the copy because it mixes with the pixels on the surface. The
        // texture stays untinted, so drawing the tile again does not deepen the colour.
        const bool better = validity.tiers[static_cast<std::size_t>(tile)] == TileTier::better;
        tintRect(surface.baseAddress(), surface.bytesPerRow(), at.xs, at.ys, better ? paint.better : paint.fast);
        return true;
    };
    // A few tiles a thread pay for starting it; taken four at a time, the threads end close together.
    constexpr std::size_t stepsPerThread = 16;
    constexpr std::size_t stepsTakenAtOnce = 4;
    shareOut(steps_.size(), stepsTakenAtOnce, workersFor(steps_.size(), stepsPerThread, stream.decodeThreads),
             [&](std::size_t, std::size_t i) {
        const Step& step = steps_[i];
        if (step.decode) {
            decodeTile(scale.grid, pending, blocks, step.tile);
        }
        // After a failure the rest is only decoded: the texture must hold every pending tile.
        if (step.kind == Step::Kind::decodeOnly || failed.load(std::memory_order_relaxed)) {
            return;
        }
        const RenderTarget& target = targets[step.target];
        if (step.kind == Step::Kind::outline) {
            video::DisplaySurface& surface = *target.surface->surface;
            const TilePlace at = scale.place(target, step.tile);
            // Outline steps are planned only when paint.outline has a value, so it can be
            // dereferenced here. The width is in surface pixels and does not follow the scale.
            outlineRect(surface.baseAddress(), surface.bytesPerRow(), at.xs, at.ys, 2.0, *paint.outline);
        } else if (!drawTile(target, step.tile)) {
            failed.store(true, std::memory_order_relaxed);
        }
    });
    if (failed.load()) {
        return false;
    }
    // Wall time for the whole call, including the paint callback, planning and clearing, not the
    // sum over the threads.
    const auto elapsed = std::chrono::steady_clock::now() - started;
    completion(GpuWorkStatus::completed,
               TimeSpan(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()));
    return true;
}

} // namespace ov::blockvideo
