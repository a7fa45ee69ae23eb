#include "blockvideo/compose/TileRenderEncoder.h"

#include "blockvideo/bc7/BC7Block.h"

#include <pixman.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace ov::blockvideo {
namespace {

struct PixelSpan {
    std::int64_t first = 0;
    std::int64_t end = 0;
};

/// The pixels whose centres lie in [low, high), clipped to [0, limit).
PixelSpan coveredPixels(double low, double high, std::int64_t limit) {
    const auto first = static_cast<std::int64_t>(std::ceil(low - 0.5));
    const auto end = static_cast<std::int64_t>(std::ceil(high - 0.5));
    return {std::clamp<std::int64_t>(first, 0, limit), std::clamp<std::int64_t>(end, 0, limit)};
}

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

/// Calls `body(first, end)` over [0, count) cut into up to `threads` consecutive parts of at least
/// `leastPerPart` items, the first part on this thread and the others each on a thread of its own;
/// returns once every part is done.
template <class Body>
void inParts(std::size_t count, std::size_t leastPerPart, int threads, const Body& body) {
    const std::size_t parts =
        std::clamp<std::size_t>(count / std::max<std::size_t>(leastPerPart, 1), 1, static_cast<std::size_t>(std::max(threads, 1)));
    if (parts == 1) {
        body(std::size_t{0}, count);
        return;
    }
    std::vector<std::jthread> helpers;
    helpers.reserve(parts - 1);
    const std::size_t share = (count + parts - 1) / parts;
    for (std::size_t part = 1; part < parts; ++part) {
        const std::size_t first = std::min(count, part * share);
        const std::size_t end = std::min(count, first + share);
        helpers.emplace_back([&body, first, end] { body(first, end); });
    }
    body(std::size_t{0}, std::min(count, share));
}

} // namespace

void TileRenderEncoder::decodeTiles(const std::vector<std::int64_t>& tiles, const std::uint8_t* memory,
                                    BlockTexture& texture, int threads) {
    const auto decodeRange = [&](std::size_t first, std::size_t end) {
        for (std::size_t i = first; i < end; ++i) {
            const std::int64_t tile = tiles[i];
            const TileBlocks blocks = texture.grid.blocks(tile);
            const std::size_t bytes = static_cast<std::size_t>(blocks.columns * blocks.rows) * BC7Block::byteCount;
            BC7Block::decodeBlocks({memory + static_cast<std::size_t>(tile) * TileGrid::bytesPerFullTile, bytes},
                                   static_cast<int>(blocks.columns), static_cast<int>(blocks.rows),
                                   texture.tileOrigin(tile), texture.stride, PixelOrder::bgra, true);
        }
    };
    // A thread pays for itself only over a few tiles.
    constexpr std::size_t tilesPerThread = 16;
    inParts(tiles.size(), tilesPerThread, threads, decodeRange);
}

bool TileRenderEncoder::encode(const std::vector<RenderTarget>& targets, const BlockTexture& blocks,
                               const ComposeStream& stream, const TileValidity& validity,
                               const Completion& completion) {
    const auto started = std::chrono::steady_clock::now();
    const TilePaint paint = stream.paint ? stream.paint() : TilePaint{};
    const TileGrid& grid = stream.grid;
    const std::int64_t rasterWidth = grid.raster().width;
    const std::int64_t rasterHeight = grid.raster().height;
    const double sx = static_cast<double>(stream.drawable.size.width) / static_cast<double>(rasterWidth);
    const double sy = static_cast<double>(stream.drawable.size.height) / static_cast<double>(rasterHeight);
    const bool scaled = stream.drawable.size.width != rasterWidth || stream.drawable.size.height != rasterHeight;

    // Every target is a surface of its own: they are drawn side by side on the stream's threads.
    std::atomic<bool> failed{false};
    const auto drawTarget = [&](const RenderTarget& target) -> bool {
        video::DisplaySurface& surface = *target.surface->surface;
        const std::size_t stride = surface.bytesPerRow();
        std::uint8_t* base = surface.baseAddress();
        const std::int64_t width = surface.width();
        const std::int64_t height = surface.height();
        const auto tileRect = [&](std::int64_t tile, PixelSpan& xs, PixelSpan& ys, double& left, double& top,
                                  std::int64_t& sourceWidth, std::int64_t& sourceHeight) {
            const TileCoordinate at = grid.coordinate(tile);
            const TileBlocks tileBlocks = grid.blocks(tile);
            const std::int64_t l = at.column * TileGrid::tileSide;
            const std::int64_t t = at.row * TileGrid::tileSide;
            const std::int64_t r = std::min(rasterWidth, l + tileBlocks.columns * TileGrid::blockSide);
            const std::int64_t b = std::min(rasterHeight, t + tileBlocks.rows * TileGrid::blockSide);
            left = sx * static_cast<double>(l) - static_cast<double>(target.originX);
            top = sy * static_cast<double>(t) - static_cast<double>(target.originY);
            xs = coveredPixels(left, sx * static_cast<double>(r) - static_cast<double>(target.originX), width);
            ys = coveredPixels(top, sy * static_cast<double>(b) - static_cast<double>(target.originY), height);
            sourceWidth = r - l;
            sourceHeight = b - t;
        };
        // Tiles of the same size as the drawable never overlap: when they cover the whole surface,
        // clearing it first would only be written over.
        std::int64_t covered = 0;
        if (!scaled) {
            for (const std::int64_t tile : target.tiles) {
                PixelSpan xs;
                PixelSpan ys;
                double left = 0;
                double top = 0;
                std::int64_t sourceWidth = 0;
                std::int64_t sourceHeight = 0;
                tileRect(tile, xs, ys, left, top, sourceWidth, sourceHeight);
                covered += std::max<std::int64_t>(xs.end - xs.first, 0) * std::max<std::int64_t>(ys.end - ys.first, 0);
            }
        }
        if (covered != width * height) {
            for (std::int64_t y = 0; y < height; ++y) {
                std::memset(base + static_cast<std::size_t>(y) * stride, 0, static_cast<std::size_t>(width) * 4);
            }
        }
        pixman_image_t* destination =
            scaled ? pixman_image_create_bits(PIXMAN_a8r8g8b8, static_cast<int>(width), static_cast<int>(height),
                                              reinterpret_cast<std::uint32_t*>(base), static_cast<int>(stride))
                   : nullptr;
        if (scaled && destination == nullptr) {
            return false;
        }
        for (const std::int64_t tile : target.tiles) {
            PixelSpan xs;
            PixelSpan ys;
            double left = 0;
            double top = 0;
            std::int64_t sourceWidth = 0;
            std::int64_t sourceHeight = 0;
            tileRect(tile, xs, ys, left, top, sourceWidth, sourceHeight);
            if (xs.first >= xs.end || ys.first >= ys.end) {
                continue;
            }
            const std::uint8_t* source = blocks.tileOrigin(tile);
            if (!scaled) {
                // Same size: the tile's pixels land one to one at their place in the surface.
                const auto offsetX = static_cast<std::int64_t>(left);
                const auto offsetY = static_cast<std::int64_t>(top);
                for (std::int64_t y = ys.first; y < ys.end; ++y) {
                    std::memcpy(base + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(xs.first) * 4,
                                source + static_cast<std::size_t>(y - offsetY) * blocks.stride +
                                    static_cast<std::size_t>(xs.first - offsetX) * 4,
                                static_cast<std::size_t>(xs.end - xs.first) * 4);
                }
            } else {
                pixman_image_t* image = pixman_image_create_bits(
                    PIXMAN_a8r8g8b8, static_cast<int>(sourceWidth), static_cast<int>(sourceHeight),
                    reinterpret_cast<std::uint32_t*>(const_cast<std::uint8_t*>(source)),
                    static_cast<int>(blocks.stride));
                if (image == nullptr) {
                    pixman_image_unref(destination);
                    return false;
                }
                // Destination pixel centre p maps to tile texel (p - left) / scale.
                pixman_transform_t transform;
                pixman_transform_init_identity(&transform);
                transform.matrix[0][0] = pixman_double_to_fixed(1.0 / sx);
                transform.matrix[0][2] = pixman_double_to_fixed(-left / sx);
                transform.matrix[1][1] = pixman_double_to_fixed(1.0 / sy);
                transform.matrix[1][2] = pixman_double_to_fixed(-top / sy);
                pixman_image_set_transform(image, &transform);
                pixman_image_set_filter(image, PIXMAN_FILTER_BILINEAR, nullptr, 0);
                pixman_image_set_repeat(image, PIXMAN_REPEAT_PAD);
                pixman_image_composite32(PIXMAN_OP_SRC, image, nullptr, destination, static_cast<int>(xs.first),
                                         static_cast<int>(ys.first), 0, 0, static_cast<int>(xs.first),
                                         static_cast<int>(ys.first), static_cast<int>(xs.end - xs.first),
                                         static_cast<int>(ys.end - ys.first));
                pixman_image_unref(image);
            }
            const bool better = validity.tiers[static_cast<std::size_t>(tile)] == TileTier::better;
            tintRect(base, stride, xs, ys, better ? paint.better : paint.fast);
        }
        if (paint.outline) {
            for (const std::int64_t tile : target.outlines) {
                PixelSpan xs;
                PixelSpan ys;
                double left = 0;
                double top = 0;
                std::int64_t sourceWidth = 0;
                std::int64_t sourceHeight = 0;
                tileRect(tile, xs, ys, left, top, sourceWidth, sourceHeight);
                outlineRect(base, stride, xs, ys, 2.0, *paint.outline);
            }
        }
        if (destination != nullptr) {
            pixman_image_unref(destination);
        }
        return true;
    };
    // A region's surface is large enough (up to 512 × 512 pixels) to be worth a thread of its own.
    inParts(targets.size(), 1, stream.decodeThreads, [&](std::size_t first, std::size_t end) {
        for (std::size_t i = first; i < end && !failed.load(std::memory_order_relaxed); ++i) {
            if (!drawTarget(targets[i])) {
                failed.store(true, std::memory_order_relaxed);
            }
        }
    });
    if (failed.load()) {
        return false;
    }
    const auto elapsed = std::chrono::steady_clock::now() - started;
    completion(GpuWorkStatus::completed,
               TimeSpan(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()));
    return true;
}

} // namespace ov::blockvideo
