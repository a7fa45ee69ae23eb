#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace ov::blockvideo {

/// A small BC7 encoder for test pictures: every block in mode 6 (one subset, 7-bit endpoints with a
/// p-bit each, 4-bit indices), its endpoints the two pixels farthest apart and each pixel given the
/// nearest of the sixteen shades between them. Flat areas come out
/// within one step of 8-bit colour; it does not search for the best block, so it is meant for the
/// pictures of tests and tools, not for sending real screens.
///
/// Promises: pure functions; a block is always a valid mode-6 block.
struct BC7Mode6Encoder {
    BC7Mode6Encoder() = delete;

    /// Encodes 16 pixels (row by row, red, green, blue, alpha) into one 16-byte block.
    static void encode(const std::uint8_t* pixels, std::uint8_t* block) noexcept;

    /// The blocks of a `width` × `height` picture of red, green, blue, alpha pixels, `stride` bytes
    /// a row: row by row, ⌈width / 4⌉ blocks a row; pixels past the picture's edge repeat its last
    /// column and row.
    static std::vector<std::uint8_t> encodePicture(std::span<const std::uint8_t> pixels, int width, int height,
                                                   std::size_t stride);
};

} // namespace ov::blockvideo
