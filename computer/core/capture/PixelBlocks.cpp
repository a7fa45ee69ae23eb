/*
 * Pixelates part of an image in place by walking the area in square blocks, first summing a
 * block's bytes and then overwriting it with the rounded mean. The area is first fitted to the
 * pixels the buffer really holds, and the loops rely on that, since they do no bounds checks of
 * their own.
 */
#include "computer/core/capture/PixelBlocks.h"

#include "computer/core/placement/PointRect.h"

#include <algorithm>
#include <array>

namespace ov::computer::PixelBlocks {

namespace {
constexpr std::int64_t bytesPerPixel = 4;
} // namespace

void average(std::span<std::uint8_t> buffer, std::int64_t bytesPerRow, const PixelRect& area,
             std::int64_t block) noexcept {
    // A row must hold at least one pixel; this also keeps the divisions below from dividing by
    // zero.
    if (bytesPerRow < bytesPerPixel) {
        return;
    }
    // The image the buffer can hold: its full rows, and a last row cut short (a buffer without the
    // padding of its last row) as far as the area's pixels in it are all there.
    const auto size = static_cast<std::int64_t>(buffer.size());
    const std::int64_t width = bytesPerRow / bytesPerPixel;
    const std::int64_t fullRows = size / bytesPerRow;
    const std::int64_t shortRowPixels = (size % bytesPerRow) / bytesPerPixel;
    auto inside = clamped(area, width, fullRows + (shortRowPixels > 0 ? 1 : 0));
    // With 16 bytes per row and a 40-byte buffer there are 2 full rows and 2 pixels of a third. An
    // area ending at x = 2 may use the third row; one ending at x = 3 loses it.
    if (inside && inside->y + inside->height > fullRows && inside->x + inside->width > shortRowPixels) {
        inside = clamped(*inside, width, fullRows);
    }
    if (!inside) {
        return;
    }
    const std::int64_t b = std::max<std::int64_t>(block, 1);
    if (b == 1) {
        return;
    }
    const auto right = inside->x + inside->width;
    const auto bottom = inside->y + inside->height;
    std::uint8_t* const base = buffer.data();
    // Stepping by the remaining height at most, not by `b`, keeps `top` from overflowing when the
    // block size is huge.
    for (std::int64_t top = inside->y; top < bottom; top += std::min(b, bottom - top)) {
        const auto blockBottom = top + std::min(b, bottom - top);
        for (std::int64_t left = inside->x; left < right; left += std::min(b, right - left)) {
            const auto blockRight = left + std::min(b, right - left);
            std::array<std::uint64_t, 4> sums{};
            for (auto y = top; y < blockBottom; ++y) {
                const std::uint8_t* pixel = base + y * bytesPerRow + left * bytesPerPixel;
                for (auto x = left; x < blockRight; ++x, pixel += bytesPerPixel) {
                    sums[0] += pixel[0];
                    sums[1] += pixel[1];
                    sums[2] += pixel[2];
                    sums[3] += pixel[3];
                }
            }
            const auto n = static_cast<std::uint64_t>((blockBottom - top) * (blockRight - left));
            std::array<std::uint8_t, 4> mean{};
            for (std::size_t channel = 0; channel < 4; ++channel) {
                // Adding half the count rounds to the nearest value: a sum of 10 over 4 pixels
                // gives (10 + 2) / 4 = 3.
                mean[channel] = static_cast<std::uint8_t>((sums[channel] + n / 2) / n);
            }
            // Writing waits until the block is fully summed, or the averages would include pixels
            // already replaced.
            for (auto y = top; y < blockBottom; ++y) {
                std::uint8_t* pixel = base + y * bytesPerRow + left * bytesPerPixel;
                for (auto x = left; x < blockRight; ++x, pixel += bytesPerPixel) {
                    std::copy(mean.begin(), mean.end(), pixel);
                }
            }
        }
    }
}

} // namespace ov::computer::PixelBlocks
