/*
 * Checks convertToBgra on NV12 video-range pictures, first against known grey values and then
 * against itself. The two larger tests convert a random picture whole, cut the same bytes into
 * small pictures, convert those alone and demand identical pixels. That way a faster path for
 * large or wide pictures cannot drift from the simple one, whatever the exact colours are.
 */
#include "rendering/surface/ColourConversion.h"

#include "SurfaceTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace ov::rendering::test {
namespace {

const wire::WireColourTags bt709Tags{wire::WireColourPrimaries::bt709, wire::WireTransferFunction::bt709,
                                     wire::WireYCbCrMatrix::bt709, wire::WireChromaLocation::left};

TEST(ColourConversionTest, convertsNeutralVideoRangeGreysToTheirFullRangeValuesAtOddSizes) {
    struct Case {
        PixelSize size;
    };
    // Video-range luma 16, 126 and 235 with neutral chroma are full-range 0, 128 and 255.
    const Case cases[] = {{{1, 1}}, {{3, 3}}, {{5, 2}}, {{2, 5}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.size.width) + "x" + std::to_string(c.size.height));
        OwnedPicture picture(c.size, PixelLayout::nv12VideoRange, bt709Tags);
        // The middle value follows from (126 - 16) * 255 / 219 = 128.08, rounded to 128; 16 and
        // 235 are the ends of the range.
        static constexpr std::uint8_t lumas[3] = {16, 126, 235};
        static constexpr std::uint8_t greys[3] = {0, 128, 255};
        auto& luma = picture.bytes(0);
        for (std::size_t i = 0; i < luma.size(); ++i) {
            luma[i] = lumas[i % 3];
        }
        // 128 is the neutral chroma value, so the three colour channels must come out equal.
        std::fill(picture.bytes(1).begin(), picture.bytes(1).end(), std::uint8_t{128});
        BgraImage converted;
        convertToBgra(picture, converted);
        // Must stop the test on a mismatch, because the loop below indexes the pixels by the
        // picture's own size.
        ASSERT_EQ(converted.size, c.size);
        for (std::size_t i = 0; i < luma.size(); ++i) {
            // Four bytes a pixel without row padding, so the luma index also finds the converted
            // pixel.
            const std::uint8_t* pixel = converted.pixels.data() + i * 4;
            const std::uint8_t want[4] = {greys[i % 3], greys[i % 3], greys[i % 3], 255};
            ASSERT_TRUE(std::equal(pixel, pixel + 4, want)) << "pixel " << i;
        }
    }
}

TEST(ColourConversionTest, convertsALargePictureInBandsExactlyAsItsRowsConvertOnTheirOwn) {
    // Large enough to be cut into bands on several threads; each strip of two rows (one chroma row)
    // is small enough to be converted on one.
    constexpr PixelSize size{2201, 1203};
    OwnedPicture picture(size, PixelLayout::nv12VideoRange, bt709Tags);
    // A fixed seed gives the same bytes on each run, so a failure can be repeated. The bytes cover
    // 0 to 255, including lumas outside 16 to 235.
    std::mt19937 random(7);
    for (std::size_t plane = 0; plane < 2; ++plane) {
        for (auto& byte : picture.bytes(plane)) {
            byte = static_cast<std::uint8_t>(random());
        }
    }
    BgraImage whole;
    convertToBgra(picture, whole);
    ASSERT_EQ(whole.size, size);
    const auto lumaStride = static_cast<std::size_t>(size.width);
    // One two-byte chroma pair serves two columns and an odd last column still gets its own: width
    // 2201 gives 1101 pairs, 2202 bytes.
    const std::size_t chromaStride = (lumaStride + 1) / 2 * 2;
    for (std::int64_t top = 0; top < size.height; top += 2) {
        // The height is odd, so the last strip, from row 1202, has one luma row with chroma row
        // 601 to itself. Strips start on even rows so that none splits a chroma row.
        const std::int64_t rows = std::min<std::int64_t>(2, size.height - top);
        OwnedPicture strip({size.width, rows}, PixelLayout::nv12VideoRange, bt709Tags);
        const auto* luma = picture.bytes(0).data() + static_cast<std::size_t>(top) * lumaStride;
        std::copy(luma, luma + static_cast<std::size_t>(rows) * lumaStride, strip.bytes(0).begin());
        const auto* chroma = picture.bytes(1).data() + static_cast<std::size_t>(top / 2) * chromaStride;
        std::copy(chroma, chroma + chromaStride, strip.bytes(1).begin());
        BgraImage alone;
        convertToBgra(strip, alone);
        ASSERT_TRUE(std::equal(alone.pixels.begin(), alone.pixels.end(), whole.pixel(0, top))) << "rows from " << top;
    }
}

TEST(ColourConversionTest, convertsWideRowsExactlyAsNarrowPicturesOfOneChromaPairConvertThem) {
    // Columns four at a time and the pixels left over take different paths; a picture two pixels
    // wide takes only the second, so every column of a wide picture must match it byte for byte.
    for (const auto matrix : {wire::WireYCbCrMatrix::bt709, wire::WireYCbCrMatrix::bt601, wire::WireYCbCrMatrix::bt2020}) {
        SCOPED_TRACE(static_cast<int>(matrix));
        const wire::WireColourTags tags{wire::WireColourPrimaries::bt709, wire::WireTransferFunction::bt709, matrix,
                                        wire::WireChromaLocation::left};
        // 39 columns are nine groups of four and three left over, so both paths run, and the odd
        // width leaves a last chroma pair with a single column.
        constexpr PixelSize size{39, 4};
        OwnedPicture picture(size, PixelLayout::nv12VideoRange, tags);
        std::mt19937 random(11);
        for (std::size_t plane = 0; plane < 2; ++plane) {
            for (auto& byte : picture.bytes(plane)) {
                byte = static_cast<std::uint8_t>(random());
            }
        }
        BgraImage whole;
        convertToBgra(picture, whole);
        const auto width = static_cast<std::size_t>(size.width);
        const std::size_t chromaStride = (width + 1) / 2 * 2;
        for (std::size_t left = 0; left < width; left += 2) {
            // 2 except at left = 38, where one column remains and the narrow picture is one pixel
            // wide.
            const std::size_t columns = std::min<std::size_t>(2, width - left);
            OwnedPicture narrow({static_cast<std::int64_t>(columns), size.height}, PixelLayout::nv12VideoRange, tags);
            for (std::int64_t y = 0; y < size.height; ++y) {
                const auto row = static_cast<std::size_t>(y);
                std::copy_n(picture.bytes(0).data() + row * width + left, columns, narrow.bytes(0).data() + row * columns);
            }
            for (std::int64_t y = 0; y < (size.height + 1) / 2; ++y) {
                const auto row = static_cast<std::size_t>(y);
                // left is even, so pair left / 2 begins at byte left of the chroma row. Two bytes
                // are copied even for the single last column, which has a full pair.
                std::copy_n(picture.bytes(1).data() + row * chromaStride + left, 2, narrow.bytes(1).data() + row * 2);
            }
            BgraImage alone;
            convertToBgra(narrow, alone);
            for (std::int64_t y = 0; y < size.height; ++y) {
                const std::uint8_t* want = alone.pixel(0, y);
                // Rows are compared one by one, since the narrow picture's rows are adjacent in
                // memory while those of the wide one lie a full width apart.
                ASSERT_TRUE(std::equal(want, want + columns * 4, whole.pixel(static_cast<std::int64_t>(left), y)))
                    << "column " << left << ", row " << y;
            }
        }
    }
}

} // namespace
} // namespace ov::rendering::test
