#include "blockvideo/bc7/BC7Block.h"

#include "blockvideo/support/BlockFixtures.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace ov::blockvideo::bc7_block_test {
namespace {

using testing::ReferencePicture;

/// Decodes a whole reference picture block by block into red, green, blue, alpha pixels.
std::vector<std::uint8_t> decodeReferencePicture(const ReferencePicture& picture) {
    const int across = (picture.width + 3) / 4;
    const int down = (picture.height + 3) / 4;
    const std::size_t stride = static_cast<std::size_t>(across) * 16;
    std::vector<std::uint8_t> padded(stride * static_cast<std::size_t>(down) * 4);
    BC7Block::decodeBlocks(picture.blocks, across, down, padded.data(), stride, PixelOrder::rgba, false);
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < picture.height; ++y) {
        const auto* row = padded.data() + static_cast<std::size_t>(y) * stride;
        pixels.insert(pixels.end(), row, row + picture.width * 4);
    }
    return pixels;
}

/// The first pixel where two pictures differ, as "x,y", or empty.
std::string firstDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, int width) {
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        if (a[i] != b[i]) {
            const auto pixel = static_cast<int>(i / 4);
            return std::to_string(pixel % width) + "," + std::to_string(pixel / width);
        }
    }
    return a.size() == b.size() ? "" : "sizes differ";
}

/// Pillow shows a block without a mode as opaque black; this display shows it as transparent black,
/// so that a tile whose encoder left a block empty does not paint a black square over the picture.
/// The reference pixels of such blocks are corrected before comparing.
void expectModelessBlocksTransparent(ReferencePicture& picture) {
    const int across = (picture.width + 3) / 4;
    for (std::size_t at = 0; at < picture.blocks.size(); at += 16) {
        if (picture.blocks[at] != 0) {
            continue;
        }
        const int block = static_cast<int>(at / 16);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) {
                const int px = block % across * 4 + x;
                const int py = block / across * 4 + y;
                if (px < picture.width && py < picture.height) {
                    auto* pixel = &picture.rgba[(static_cast<std::size_t>(py) * picture.width + px) * 4];
                    EXPECT_EQ(pixel[3], 255) << "Pillow's modeless pixel is no longer opaque black";
                    std::fill(pixel, pixel + 4, std::uint8_t{0});
                }
            }
        }
    }
}

TEST(BC7BlockTest, decodesEveryModeTileAndEdgeTileAsAnIndependentDecoderDoes) {
    for (const char* name : {"bc7_modes.bin", "bc7_tile.bin", "bc7_edge.bin"}) {
        SCOPED_TRACE(name);
        auto picture = ReferencePicture::load(name);
        expectModelessBlocksTransparent(picture);
        const auto pixels = decodeReferencePicture(picture);
        EXPECT_EQ(firstDifference(pixels, picture.rgba, picture.width), "");
    }
}

TEST(BC7BlockTest, theModesFixtureCoversEveryModeAndBlocksWithoutOne) {
    const auto picture = ReferencePicture::load("bc7_modes.bin");
    std::array<int, 9> seen{};
    for (std::size_t at = 0; at < picture.blocks.size(); at += 16) {
        ++seen[static_cast<std::size_t>(BC7Block::mode(&picture.blocks[at]) + 1)];
    }
    for (const int count : seen) {
        EXPECT_GT(count, 0);
    }
}

TEST(BC7BlockTest, aBlockWhoseFirstByteIsZeroIsTransparentBlack) {
    std::array<std::uint8_t, 16> block{};
    block.fill(0xA5);
    block[0] = 0;
    std::array<std::uint8_t, 64> pixels{};
    pixels.fill(7);
    BC7Block::decode(block.data(), pixels.data());
    for (const auto byte : pixels) {
        EXPECT_EQ(byte, 0);
    }
}

TEST(BC7BlockTest, writesBlueGreenRedAndOpaqueAlphaWhereAsked) {
    // Mode 6 with both endpoints (red 254, green 0, blue 0, alpha 0): every pixel is that colour.
    // Bits after the mode: red 7 bits x2, green x2, blue x2, alpha x2, p-bits x2, then indices.
    std::array<std::uint8_t, 16> block{};
    block[0] = 0x40;                 // mode 6: bits 0..6, the seventh bit set
    block[0] |= 0x80;                // red endpoint 0 bit 0
    block[1] = 0xFF;                 // red endpoint 0 bits 1..6, red endpoint 1 bits 0..1 (bits 7..14)
    block[2] = 0x1F;                 // red endpoint 1 bits 2..6 (bits 16..20)
    std::array<std::uint8_t, 64> rgba{};
    BC7Block::decode(block.data(), rgba.data());
    EXPECT_EQ(rgba[0], 254);
    EXPECT_EQ(rgba[1], 0);
    EXPECT_EQ(rgba[3], 0);

    std::array<std::uint8_t, 4 * 4 * 4> bgra{};
    BC7Block::decodeInto(block.data(), bgra.data(), 16, PixelOrder::bgra, true);
    EXPECT_EQ(bgra[0], 0);
    EXPECT_EQ(bgra[2], 254);
    EXPECT_EQ(bgra[3], 255);
    EXPECT_EQ(bgra[60 + 2], 254);
}

} // namespace
} // namespace ov::blockvideo::bc7_block_test
