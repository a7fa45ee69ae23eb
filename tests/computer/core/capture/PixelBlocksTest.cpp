#include "computer/core/capture/PixelBlocks.h"

#include <gtest/gtest.h>

#include <vector>

namespace ov::computer::pixel_blocks_test {
namespace {

// A buffer whose pixel (x, y) holds the bytes (x, y, x + y, 200), with a guard band of padding.
struct BlockImage {
    std::int64_t width;
    std::int64_t height;
    std::int64_t stride;
    std::vector<std::uint8_t> bytes;

    BlockImage(std::int64_t w, std::int64_t h, std::int64_t padding = 8)
        : width(w), height(h), stride(w * 4 + padding), bytes(static_cast<std::size_t>(stride * h), 0xEE) {
        for (std::int64_t y = 0; y < h; ++y) {
            for (std::int64_t x = 0; x < w; ++x) {
                auto* p = pixel(x, y);
                p[0] = static_cast<std::uint8_t>(x);
                p[1] = static_cast<std::uint8_t>(y);
                p[2] = static_cast<std::uint8_t>(x + y);
                p[3] = 200;
            }
        }
    }
    std::uint8_t* pixel(std::int64_t x, std::int64_t y) { return bytes.data() + y * stride + x * 4; }
};

TEST(PixelBlocks, AveragesEachBlockAndLeavesTheRest) {
    BlockImage image(8, 8);
    const auto before = image.bytes;
    PixelBlocks::average(image.bytes, image.stride, {1, 1, 5, 5}, 2);
    // Blocks start at the area's corner: (1..2, 1..2) averages x = 1.5 → 2, y → 2, x + y = 3.
    EXPECT_EQ(image.pixel(1, 1)[0], 2);
    EXPECT_EQ(image.pixel(2, 2)[1], 2);
    EXPECT_EQ(image.pixel(2, 1)[2], 3);
    EXPECT_EQ(image.pixel(1, 1)[3], 200);
    // The right edge column block is 1 wide: x = 5 stays, y averages (1 + 2) / 2 rounded up.
    EXPECT_EQ(image.pixel(5, 1)[0], 5);
    EXPECT_EQ(image.pixel(5, 1)[1], 2);
    // The bottom-right block is a single pixel and keeps its value.
    EXPECT_EQ(image.pixel(5, 5)[0], 5);
    EXPECT_EQ(image.pixel(5, 5)[1], 5);
    // Nothing outside the area, padding included, is touched.
    for (std::int64_t y = 0; y < image.height; ++y) {
        for (std::int64_t x = 0; x < image.stride / 4; ++x) {
            if (x >= 1 && x < 6 && y >= 1 && y < 6) {
                continue;
            }
            const auto offset = static_cast<std::size_t>(y * image.stride + x * 4);
            ASSERT_EQ(image.bytes[offset], before[offset]) << x << "," << y;
        }
    }
}

TEST(PixelBlocks, RoundingAndBlockSizes) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> row;
        std::int64_t block;
        std::vector<std::uint8_t> expected;
    };
    const Case cases[] = {
        {"127.5 rounds up", {0, 0, 0, 0, 255, 255, 255, 255}, 2, {128, 128, 128, 128, 128, 128, 128, 128}},
        {"a third", {0, 1, 2, 3, 0, 1, 2, 3, 255, 1, 2, 3}, 3, {85, 1, 2, 3, 85, 1, 2, 3, 85, 1, 2, 3}},
        {"block 0 changes nothing", {0, 0, 0, 0, 255, 255, 255, 255}, 0, {0, 0, 0, 0, 255, 255, 255, 255}},
        {"block larger than the area", {10, 0, 0, 0, 20, 0, 0, 0, 30, 0, 0, 0}, 100,
         {20, 0, 0, 0, 20, 0, 0, 0, 20, 0, 0, 0}},
    };
    for (auto c : cases) {
        const auto width = static_cast<std::int64_t>(c.row.size() / 4);
        PixelBlocks::average(c.row, width * 4, {0, 0, width, 1}, c.block);
        EXPECT_EQ(c.row, c.expected) << c.what;
    }
}

TEST(PixelBlocks, AreasBeyondTheBufferAreClipped) {
    struct Case {
        const char* what;
        PixelRect area;
    };
    const Case cases[] = {
        {"past the bottom", {0, 2, 4, 100}},
        {"past the right of the rows", {2, 0, 100, 4}},
        {"before the origin", {-50, -50, 52, 52}},
        {"wholly outside", {1000, 1000, 10, 10}},
        {"empty", {0, 0, 0, 4}},
        {"far edge overflows", {2, 2, std::numeric_limits<std::int64_t>::max(), 2}},
    };
    for (const auto& c : cases) {
        BlockImage image(4, 4);
        const auto guard = image.bytes.size();
        image.bytes.resize(guard + 64, 0x55); // bytes past the image, which must stay
        std::span<std::uint8_t> buffer(image.bytes.data(), guard);
        PixelBlocks::average(buffer, image.stride, c.area, 3);
        for (std::size_t i = guard; i < image.bytes.size(); ++i) {
            ASSERT_EQ(image.bytes[i], 0x55) << c.what;
        }
    }
    // A buffer whose last row lacks its padding still holds that row's pixels.
    BlockImage image(2, 2, 8);
    std::span<std::uint8_t> tight(image.bytes.data(), static_cast<std::size_t>(image.stride + 8));
    PixelBlocks::average(tight, image.stride, {0, 0, 2, 2}, 2);
    EXPECT_EQ(image.pixel(0, 1)[1], 1); // y of 0, 0, 1, 1 averages to 0.5 → 1
    EXPECT_EQ(image.pixel(0, 0)[1], 1);
    // A short last row without all of the area's pixels is left out rather than read past the end.
    BlockImage cut(2, 2, 8);
    std::span<std::uint8_t> shortRow(cut.bytes.data(), static_cast<std::size_t>(cut.stride + 4));
    PixelBlocks::average(shortRow, cut.stride, {0, 0, 2, 2}, 2);
    EXPECT_EQ(cut.pixel(0, 0)[0], 1); // row 0 alone: x of 0 and 1 averages to 1
    EXPECT_EQ(cut.pixel(0, 1)[1], 1);
    EXPECT_EQ(cut.pixel(1, 1)[0], 1);
    // A stride too small for one pixel changes nothing.
    std::vector<std::uint8_t> few{1, 2, 3};
    PixelBlocks::average(few, 3, {0, 0, 1, 1}, 2);
    EXPECT_EQ(few, (std::vector<std::uint8_t>{1, 2, 3}));
}

} // namespace
} // namespace ov::computer::pixel_blocks_test
