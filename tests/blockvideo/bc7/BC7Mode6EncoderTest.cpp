/*
 * Pixels are encoded with BC7Mode6Encoder, decoded again with BC7Block and compared within a small
 * tolerance, since the encoding is lossy. One test works on single blocks of 16 pixels, the other
 * on a whole picture whose size is not a multiple of four.
 */
#include "blockvideo/bc7/BC7Block.h"
#include "blockvideo/bc7/BC7Mode6Encoder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

namespace ov::blockvideo::bc7_mode6_encoder_test {
namespace {

// Returns the worst error of any single channel, so one bad value is not averaged away by the
// other 63.
int largestDifference(const std::array<std::uint8_t, 64>& a, const std::array<std::uint8_t, 64>& b) {
    int largest = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        largest = std::max(largest, std::abs(int{a[i]} - int{b[i]}));
    }
    return largest;
}

TEST(BC7Mode6EncoderTest, blocksDecodeBackCloseToTheirPixels) {
    struct Row {
        std::string name;
        std::array<std::uint8_t, 64> pixels;
        int tolerance;
    };
    const auto solid = [](std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
        std::array<std::uint8_t, 64> p{};
        for (std::size_t i = 0; i < 16; ++i) {
            p[i * 4] = r;
            p[i * 4 + 1] = g;
            p[i * 4 + 2] = b;
            p[i * 4 + 3] = a;
        }
        return p;
    };
    std::array<std::uint8_t, 64> ramp{};
    std::array<std::uint8_t, 64> twoColours{};
    for (std::size_t i = 0; i < 16; ++i) {
        // Since 15 * 17 = 255, red climbs the full range while green falls by the same steps,
        // which puts all 16 colours on one line between two endpoints.
        const auto v = static_cast<std::uint8_t>(i * 17);
        ramp[i * 4] = v;
        ramp[i * 4 + 1] = static_cast<std::uint8_t>(255 - v);
        ramp[i * 4 + 2] = 128;
        ramp[i * 4 + 3] = 255;
        // Pixels run row by row, so i % 4 is the column and the block splits into a left and a
        // right half.
        const bool left = i % 4 < 2;
        twoColours[i * 4] = left ? 250 : 10;
        twoColours[i * 4 + 1] = left ? 20 : 200;
        twoColours[i * 4 + 2] = left ? 30 : 100;
        twoColours[i * 4 + 3] = 255;
    }
    // In mode 6 the four channels of an endpoint share their lowest bit. Opaque red mixes 255 with
    // 0, so some channel must be off by one, while all-zero and all-255 colours fit exactly and
    // get tolerance 0.
    const std::vector<Row> rows{
        {"opaque red", solid(255, 0, 0, 255), 1},
        {"odd and even channels", solid(201, 64, 17, 255), 1},
        {"transparent black", solid(0, 0, 0, 0), 0},
        {"opaque white", solid(255, 255, 255, 255), 0},
        // On the line between the ends: within a shade step (64ths of the range, rounded).
        {"ramp along one axis", ramp, 5},
        {"two colours", twoColours, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::array<std::uint8_t, 16> block{};
        BC7Mode6Encoder::encode(row.pixels.data(), block.data());
        EXPECT_EQ(BC7Block::mode(block.data()), 6);
        std::array<std::uint8_t, 64> decoded{};
        BC7Block::decode(block.data(), decoded.data());
        EXPECT_LE(largestDifference(decoded, row.pixels), row.tolerance);
    }
}

TEST(BC7Mode6EncoderTest, picturesAreCutIntoBlocksWithTheirEdgesRepeated) {
    // 6 x 5 pixels: blue on the left three columns, green on the rest; 2 x 2 blocks.
    constexpr int width = 6;
    constexpr int height = 5;
    std::vector<std::uint8_t> picture(width * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            auto* p = &picture[static_cast<std::size_t>((y * width + x) * 4)];
            p[0] = 0;
            // The colour changes at column 3, inside the first block, so the left blocks must hold
            // both colours.
            p[1] = x < 3 ? 0 : 255;
            p[2] = x < 3 ? 255 : 0;
            p[3] = 255;
        }
    }
    // Both sides round up to two blocks, giving four blocks of 16 bytes.
    const auto blocks = BC7Mode6Encoder::encodePicture(picture, width, height, width * 4);
    ASSERT_EQ(blocks.size(), 4U * 16U);
    std::vector<std::uint8_t> decoded(8 * 8 * 4);
    BC7Block::decodeBlocks(blocks, 2, 2, decoded.data(), 8 * 4, PixelOrder::rgba, false);
    // Covers the full 8 x 8 decoded area. Columns 6 and 7 and rows 5 to 7 lie outside the picture
    // and must repeat its last column and row.
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
            const auto* p = &decoded[static_cast<std::size_t>((y * 8 + x) * 4)];
            const bool blue = x < 3;
            EXPECT_NEAR(p[1], blue ? 0 : 255, 1);
            EXPECT_NEAR(p[2], blue ? 255 : 0, 1);
        }
    }
    // A picture without width yields no blocks.
    EXPECT_TRUE(BC7Mode6Encoder::encodePicture(picture, 0, height, width * 4).empty());
}

} // namespace
} // namespace ov::blockvideo::bc7_mode6_encoder_test
