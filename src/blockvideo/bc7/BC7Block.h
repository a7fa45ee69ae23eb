#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace ov::blockvideo {

/// The byte order of a decoded pixel.
enum class PixelOrder { rgba, bgra };

/// Decodes BC7 blocks: 16 bytes each, a 4×4 pixel square of 8-bit red, green, blue and alpha. All
/// eight modes are read exactly as the format describes them (partitions, p-bits, anchor pixels with
/// one index bit fewer, the second index set of modes 4 and 5, rotation); a block whose first byte
/// is 0 names no mode and decodes to transparent black.
///
/// Promises: pure functions of the block's 16 bytes; they read no more than 16 bytes a block, write
/// exactly the pixels asked for and allocate nothing.
struct BC7Block {
    BC7Block() = delete;

    static constexpr std::size_t byteCount = 16;
    static constexpr int side = 4;

    /// The block's mode (0 to 7), or -1 for a first byte of 0.
    static int mode(const std::uint8_t* block) noexcept;

    /// The 16 pixels, row by row, 4 bytes each in red, green, blue, alpha order.
    static void decode(const std::uint8_t* block, std::uint8_t* pixels) noexcept;

    /// The 4×4 pixels written into a picture at `origin` with `stride` bytes a row. With `opaque`
    /// every alpha is 255, as composed tiles are shown.
    static void decodeInto(const std::uint8_t* block, std::uint8_t* origin, std::size_t stride, PixelOrder order,
                           bool opaque) noexcept;

    /// A run of blocks laid out row by row, `across` blocks a row and `down` rows, written into a
    /// picture at `origin` (the top-left pixel of the first block). `blocks` holds at least
    /// across × down × 16 bytes.
    static void decodeBlocks(std::span<const std::uint8_t> blocks, int across, int down, std::uint8_t* origin,
                             std::size_t stride, PixelOrder order, bool opaque) noexcept;
};

} // namespace ov::blockvideo
