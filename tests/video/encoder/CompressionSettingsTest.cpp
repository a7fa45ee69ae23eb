/*
 * Checks how compression settings are derived from a target, which rasters they accept, how they
 * summarise themselves, and whether the packager takes a frame under them. Small builders turn a
 * raster, an encoding and a tile grid into a CompressionTarget, and the tests either make settings
 * from it or reduce the thrown failure to a status number. The largest tile invalidation links the
 * parts: it is computed from the tile grid, kept in the settings, and consulted again when a
 * finished picture is packaged.
 */
#include "video/encoder/CompressionSettings.h"
#include "video/encoder/EncodedFramePackager.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace ov::video::compression_settings_test {
namespace {

CompressionTarget targetOf(StreamEncoding encoding, PixelSize raster = {1920, 1080},
                           std::optional<TileGrid> tileGrid = std::nullopt) {
    return CompressionTarget::make(raster, ColourTags::desktop, std::move(encoding), false, std::nullopt, tileGrid);
}

// Bit rate and frame rate are fixed so that callers vary only the codec and the rate control; the
// 60 comes back as the frame rate of the settings made from it.
StreamEncoding compressed(CompressedCodec codec, bool lowLatency) {
    CompressedEncoding encoding;
    encoding.codec = codec;
    encoding.averageBitRate = BitRate::megabitsPerSecond(8);
    encoding.frameRateLimit = FrameRate{60};
    encoding.usesLowLatencyRateControl = lowLatency;
    return StreamEncoding::compressed(encoding);
}

/// The grid of a raster of whole 64-pixel tiles.
TileGrid tilesOf(std::int64_t columns, std::int64_t rows) { return *TileGrid::make({columns * 64, rows * 64}); }

// Folds the results of making settings into one number: 0 when the target is accepted, the carried
// status when the configuration is rejected, and 1 for another case of FrameEncoderFailure.
// Exceptions of other types are not caught here and fail the calling test.
std::int32_t rejectionOf(const CompressionTarget& target) {
    try {
        (void)CompressionSettings::make(target);
    } catch (const FrameEncoderFailure& failure) {
        return failure.which() == FrameEncoderFailure::Case::configurationRejected ? failure.status() : 1;
    }
    return 0;
}

TEST(CompressionSettingsTest, EncodableRastersFollowTheSideAndMacroblockLimits) {
    struct Case {
        PixelSize raster;
        CompressedCodec codec;
        bool encodable;
    };
    // Macroblocks are 16×16 pixels, so 4096×2304 gives 256 × 144 = 36,864 and just passes. A width
    // of 4112 gives 257 × 144 = 37,008, and a height of 2306 rounds up to 145 rows, 37,120. The
    // 16,384 square passes for HEVC because the macroblock limit concerns H.264.
    const Case cases[] = {
        {{1920, 1081}, CompressedCodec::h264, false}, // odd height
        {{1920, 1081}, CompressedCodec::hevc, false},
        {{16386, 64}, CompressedCodec::hevc, false},  // beyond 16,384
        {{0, 64}, CompressedCodec::hevc, false},
        {{2, 2}, CompressedCodec::h264, true},
        {{16384, 16384}, CompressedCodec::hevc, true},
        {{16384, 16384}, CompressedCodec::h264, false}, // too many macroblocks
        {{4096, 2304}, CompressedCodec::h264, true},    // exactly the limit
        {{4112, 2304}, CompressedCodec::h264, false},   // one column of macroblocks more
        {{4096, 2306}, CompressedCodec::h264, false},   // a partial macroblock row counts whole
    };
    EXPECT_EQ(CompressionSettings::h264MacroblocksPerFrameLimit, 36'864);
    for (const auto& c : cases) {
        EXPECT_EQ(CompressionSettings::isEncodable(c.raster, c.codec), c.encodable)
            << c.raster.width << "×" << c.raster.height << (c.codec == CompressedCodec::h264 ? " H.264" : " HEVC");
    }
}

TEST(CompressionSettingsTest, TargetsGiveTheirSettingsOrTheInvalidSettingsStatus) {
    // A raw encoding and an unencodable raster end in the same status, so a caller cannot tell the
    // two apart by it.
    EXPECT_EQ(rejectionOf(targetOf(StreamEncoding::raw(PixelLayout::nv12VideoRange))), invalidSettingsStatus);
    EXPECT_EQ(rejectionOf(targetOf(compressed(CompressedCodec::h264, false), {1920, 1081})), invalidSettingsStatus);

    const auto h264 = CompressionSettings::make(targetOf(compressed(CompressedCodec::h264, true)));
    EXPECT_TRUE(h264.usesLowLatencyRateControl);
    EXPECT_EQ(h264.frameRate, FrameRate{60});
    EXPECT_EQ(h264.sourceRaster, (PixelSize{1920, 1080}));
    EXPECT_FALSE(h264.largestTileInvalidation.has_value()) << "no tile grid, no invalidation";
    EXPECT_FALSE(CompressionSettings::make(targetOf(compressed(CompressedCodec::hevc, true))).usesLowLatencyRateControl)
        << "low-latency rate control is for H.264 only";

    // 1920 / 64 is exactly 30 columns, while 1080 / 64 is 16.875, so the picture covers the last
    // of the 17 rows only in part.
    const auto tiled = CompressionSettings::make(targetOf(compressed(CompressedCodec::h264, false), {1920, 1080}, tilesOf(30, 17)));
    ASSERT_TRUE(tiled.largestTileInvalidation.has_value());
    EXPECT_EQ(tiled.largestTileInvalidation->columns, 30);
    EXPECT_EQ(tiled.largestTileInvalidation->rows, 17);

    // A rate of zero gives an empty optional instead of an exception, so the result has to be
    // checked before use.
    EXPECT_FALSE(h264.replacingAverageBitRate(BitRate(0)).has_value());
    const auto slower = tiled.replacingAverageBitRate(BitRate::megabitsPerSecond(2));
    ASSERT_TRUE(slower.has_value());
    EXPECT_EQ(slower->largestTileInvalidation, tiled.largestTileInvalidation) << "a bit-rate change keeps the tiles";
    EXPECT_FALSE(slower->needsNewSession(tiled));
}

TEST(CompressionSettingsTest, TheLargestInvalidationCarriesABitmapUpToItsLimitAndTheWholePictureBeyond) {
    struct Case {
        std::int64_t columns;
        std::int64_t rows;
        std::optional<std::size_t> bitmapBytes; // none: the whole picture
    };
    // The bitmap takes one bit per tile, rounded up to whole bytes. 104 × 68 = 7,072 tiles fill
    // 884 bytes exactly; one tile more would need 885, and the invalidation falls back to the
    // whole picture. Both 16-bit sides still have to fit, even without a bitmap.
    const Case cases[] = {
        {80, 60, 600},  // 4,800 tiles
        {100, 80, std::nullopt}, // 8,000 tiles would need 1,000 bytes
        {1, 1, 1},
        {3, 3, 2},      // 9 tiles padded to two bytes
        {104, 68, 884}, // 7,072 tiles: the largest bitmap
        {7073, 1, std::nullopt},
        {65535, 1, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.columns << " × " << c.rows);
        const auto invalidation = CompressionSettings::largestInvalidation(tilesOf(c.columns, c.rows));
        ASSERT_TRUE(invalidation.has_value());
        EXPECT_EQ(invalidation->columns, c.columns);
        EXPECT_EQ(invalidation->rows, c.rows);
        if (c.bitmapBytes) {
            ASSERT_TRUE(invalidation->bitmap.has_value());
            // The bits are all zero because the value stands for the most room a bitmap can take,
            // not for tiles that changed.
            EXPECT_EQ(*invalidation->bitmap, std::vector<std::uint8_t>(*c.bitmapBytes, 0));
        } else {
            EXPECT_TRUE(invalidation->coversEveryTile());
        }
    }
    EXPECT_FALSE(CompressionSettings::largestInvalidation(tilesOf(65536, 1)).has_value())
        << "65,536 columns do not fit 16 bits";
}

TEST(CompressionSettingsTest, SummariesNameCodecRastersRateAndFrameRate) {
    struct Case {
        CompressedCodec codec;
        PixelSize raster;
        std::optional<PixelSize> source;
        std::int64_t bitsPerSecond;
        std::int64_t framesPerSecond;
        const char* summary;
    };
    // The source raster is named only when it differs from the encoded one, which is why 640×360
    // from 640×360 leaves it out. The rate shows at least one decimal, as in 10.0, and more where
    // needed, as in 1.234567.
    const Case cases[] = {
        {CompressedCodec::hevc, {1920, 1080}, std::nullopt, 10'000'000, 60, "HEVC 1920×1080, 10.0 Mbit/s, 60 fps"},
        {CompressedCodec::h264, {1280, 720}, PixelSize{1920, 1080}, 3'000'000, 30,
         "H.264 1280×720 from 1920×1080, 3.0 Mbit/s, 30 fps"},
        {CompressedCodec::h264, {640, 360}, PixelSize{640, 360}, 2'500'000, 30, "H.264 640×360, 2.5 Mbit/s, 30 fps"},
        {CompressedCodec::h264, {640, 360}, std::nullopt, 1'234'567, 24, "H.264 640×360, 1.234567 Mbit/s, 24 fps"},
    };
    for (const auto& c : cases) {
        const auto settings = CompressionSettings::make(c.codec, c.raster, BitRate(c.bitsPerSecond), FrameRate{c.framesPerSecond},
                                                        false, ColourTags::desktop, false, c.source);
        EXPECT_EQ(settings.summary(), c.summary);
    }
}

/// A key frame of three units behind their lengths: a sequence and a picture parameter set, and an
/// IDR slice. The packager reads only the unit types and lengths.
const std::vector<std::uint8_t> keyFrameUnits{0, 0, 0, 2, 0x67, 0x64, 0, 0, 0, 2, 0x68, 0xee, 0, 0, 0, 3, 0x65, 0x88, 0x84};

TEST(CompressionSettingsTest, FramesArePackagedOnlyWhenTheirHeaderHasRoomForTheLargestInvalidation) {
    struct Case {
        const char* name;
        std::optional<wire::WireTileInvalidation> largest;
        bool packaged;
    };
    // The last two rows are malformed: one has a grid without columns, the other has 8 × 8 = 64
    // tiles, which need 8 bytes of bitmap and get 7.
    const Case cases[] = {
        {"no tile grid", std::nullopt, true},
        {"the largest bitmap", CompressionSettings::largestInvalidation(tilesOf(104, 68)), true},
        {"the whole picture", CompressionSettings::largestInvalidation(tilesOf(100, 80)), true},
        {"an invalidation no reader takes", wire::WireTileInvalidation::everyTile(0, 4), false},
        {"a bitmap of the wrong size", wire::WireTileInvalidation{8, 8, std::vector<std::uint8_t>(7, 0)}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto settings = CompressionSettings::make(CompressedCodec::h264, {1280, 720}, BitRate::megabitsPerSecond(4),
                                                        FrameRate{30}, false, ColourTags::desktop, false, std::nullopt, c.largest);
        // Picture, frame, request and instant are the same for all rows, so a refusal can only
        // stem from the largest invalidation in the settings.
        const auto packaged = EncodedFramePackager::package(EncodedPicture{keyFrameUnits, true}, settings, CapturedFrame{},
                                                            EncodeRequest{}, MonotonicInstant(5));
        EXPECT_EQ(packaged.frame.has_value(), c.packaged);
        if (packaged.frame) {
            // The largest invalidation only measures the room needed. It is not copied into the
            // header, whose encoded length stays that of a plain FrameHeader.
            EXPECT_FALSE(packaged.frame->header.tileInvalidation.has_value()) << "the header itself carries none";
            EXPECT_EQ(packaged.frame->header.encodedHeaderLength(), wire::FrameHeader::encodedLength);
        } else {
            EXPECT_EQ(packaged.status, invalidSettingsStatus);
        }
    }
}

} // namespace
} // namespace ov::video::compression_settings_test
