/*
 * Checks how a stream profile is assembled and what follows from it: bit rates, frames in flight,
 * the raster to capture and the target handed to the compressor. A profile combines a quality
 * level, raster, tags and encoding, and layered() derives a copy with a tile layer on top. The
 * compression target then takes its source raster from the capture raster. The last test covers
 * the fitting of rasters into a bound.
 */
#include "core/stream/StreamProfile.h"

#include <gtest/gtest.h>

namespace ov::stream_profile_test {
namespace {

const ColourTags tags{ColourPrimaries::bt709, TransferFunction::bt709, YCbCrMatrix::bt709};

CompressedEncoding compressedProfile(CompressedCodec codec, std::int64_t megabits = 40, bool lowLatency = true) {
    return CompressedEncoding{codec, BitRate(megabits * 1'000'000), FrameRate(60), lowLatency, std::nullopt};
}

// The grid is dereferenced unchecked, so the raster must be one that TileGrid::make accepts.
TileLayerProfile layer(PixelSize raster, bool yieldsToVideo) {
    return TileLayerProfile(*TileGrid::make(raster), TileLayerMode::layer, FrameRate(30), TileTier::fast, true,
                            TilePresentation::overlay, false, yieldsToVideo);
}

TEST(StreamProfileTest, OverridesAndEncodings) {
    const auto standard = StreamOverrides::standard();
    EXPECT_EQ(standard, (StreamOverrides{ColourMode::standard, FrameRateCap::sixty, BitRateLimit::automatic(), true,
                                         CompressedCodec::hevc}));
    // Codec and low-latency flag act together: low-latency HEVC keeps two encodes in flight and
    // does not request the special rate control, while H.264 keeps one and does request it. HEVC
    // without the flag also falls back to one.
    EXPECT_EQ(compressedProfile(CompressedCodec::hevc).encodesInFlight(), 2);
    EXPECT_FALSE(compressedProfile(CompressedCodec::hevc).requestsLowLatencyRateControl());
    EXPECT_EQ(compressedProfile(CompressedCodec::h264).encodesInFlight(), 1);
    EXPECT_TRUE(compressedProfile(CompressedCodec::h264).requestsLowLatencyRateControl());
    EXPECT_EQ(compressedProfile(CompressedCodec::hevc, 40, false).encodesInFlight(), 1);

    EXPECT_EQ(StreamEncoding::raw(PixelLayout::bgra).codec(), CodecKind::raw);
    EXPECT_EQ(StreamEncoding::compressed(compressedProfile(CompressedCodec::h264)).codec(), CodecKind::h264);
    EXPECT_EQ(StreamEncoding::compressed(compressedProfile(CompressedCodec::h264)).pixelLayout(), PixelLayout::nv12VideoRange);
    EXPECT_EQ(StreamEncoding::compressed(compressedProfile(CompressedCodec::h264)).maximumFramesInFlight(), 3);
    EXPECT_EQ(StreamEncoding::raw(PixelLayout::bgra).maximumFramesInFlight(), 1);
}

TEST(StreamProfileTest, RawProfileFiguresAndTileLayers) {
    const auto raw = StreamProfile::make(QualityLevel::highest, {1920, 1080}, tags, StreamEncoding::raw(PixelLayout::bgra));
    EXPECT_EQ(raw.frameRate(), FrameRate(60));
    EXPECT_FALSE(raw.frameRateLimit());
    EXPECT_FALSE(raw.averageBitRate());
    // 1920 * 1080 pixels * 32 bits * 60 frames per second = 3,981,312,000 bits per second.
    EXPECT_EQ(raw.wireBitRate(), BitRate(3'981'312'000));
    // A raw stream takes no tile layer, so layering returns an equal profile.
    EXPECT_EQ(raw.layered(layer({1920, 1080}, false)), raw);
    EXPECT_EQ(raw.captureRaster, (PixelSize{1920, 1080}));

    const auto rawWithLayer = StreamProfile::make(QualityLevel::highest, {1920, 1080}, tags,
                                                  StreamEncoding::raw(PixelLayout::bgra), PixelSize{100, 100},
                                                  layer({2560, 1440}, false));
    // The raw profile drops the layer but still captures at the layer's raster, which wins over
    // the 100x100 passed in.
    EXPECT_FALSE(rawWithLayer.tileLayer);
    EXPECT_EQ(rawWithLayer.captureRaster, (PixelSize{2560, 1440}));

    const auto hevc = StreamProfile::make(QualityLevel::high, {1920, 1080}, tags,
                                          StreamEncoding::compressed(compressedProfile(CompressedCodec::hevc)), PixelSize{3840, 2160});
    EXPECT_EQ(hevc.captureRaster, (PixelSize{3840, 2160}));
    EXPECT_TRUE(hevc.refinesStillPictures());
    EXPECT_EQ(hevc.wireBitRate(), BitRate(40'000'000));
    const auto layered = hevc.layered(layer({2560, 1440}, false));
    ASSERT_TRUE(layered.tileLayer);
    // Layering replaces the capture raster of 3840x2160 with the layer's own, so that capture and
    // tile grid match.
    EXPECT_EQ(layered.captureRaster, (PixelSize{2560, 1440}));
    // A layer takes over the refining of still pictures unless it yields to the video, as in the
    // next check.
    EXPECT_FALSE(layered.refinesStillPictures());
    EXPECT_TRUE(hevc.layered(layer({2560, 1440}, true)).refinesStillPictures());
    // An absent layer means no change, not removal. Removal is withoutTileLayer(), which keeps the
    // capture raster the layer had set.
    EXPECT_EQ(layered.layered(std::nullopt), layered);
    EXPECT_EQ(layered.withoutTileLayer().captureRaster, (PixelSize{2560, 1440}));
    EXPECT_FALSE(layered.withoutTileLayer().tileLayer);

    const auto target = layered.compressionTarget();
    EXPECT_EQ(target.sourceRaster, (PixelSize{2560, 1440}));
    // The capture is 2560x1440 and the encoded raster 1920x1080, so the input has to be scaled.
    EXPECT_TRUE(target.scalesInput());
    EXPECT_FALSE(target.requiresHardware);
    EXPECT_EQ(target.tileGrid, TileGrid::make({2560, 1440}));
}

TEST(CompressionTargetTest, RetuningAndSourceRaster) {
    const auto a = CompressionTarget::make({1920, 1080}, tags, StreamEncoding::compressed(compressedProfile(CompressedCodec::hevc, 40)), true);
    EXPECT_EQ(a.sourceRaster, a.raster);
    EXPECT_FALSE(a.scalesInput());
    const auto b = CompressionTarget::make({1920, 1080}, tags, StreamEncoding::compressed(compressedProfile(CompressedCodec::hevc, 20)), true,
                                           PixelSize{3840, 2160});
    // Retuning allows a different bit rate, and here also a different source raster. A change of
    // codec or encoded raster rules it out, and a raw target does not qualify even against itself.
    EXPECT_TRUE(a.isRetuning(b));
    const auto otherCodec =
        CompressionTarget::make({1920, 1080}, tags, StreamEncoding::compressed(compressedProfile(CompressedCodec::h264, 40)), true);
    EXPECT_FALSE(a.isRetuning(otherCodec));
    const auto otherRaster =
        CompressionTarget::make({1280, 720}, tags, StreamEncoding::compressed(compressedProfile(CompressedCodec::hevc, 40)), true);
    EXPECT_FALSE(a.isRetuning(otherRaster));
    const auto raw = CompressionTarget::make({1920, 1080}, tags, StreamEncoding::raw(PixelLayout::bgra), true);
    EXPECT_FALSE(raw.isRetuning(raw));
    EXPECT_FALSE(raw.averageBitRate());
}

TEST(StreamRasterFitTest, FitTable) {
    struct Case {
        PixelSize size, bound, expected;
    };
    // Sizes shrink in proportion, are not enlarged, and round down to even sides of at least 2:
    // 4000x3 in 1000x1000 scales to 1000x0.75 and gives 1000x2. An odd bound rounds down too, so
    // 1001 allows 1000. If a size or bound has a side of 1, the whole result is 2x2, even where
    // that exceeds the bound.
    const Case cases[] = {
        {{3840, 2160}, {1920, 1200}, {1920, 1080}}, {{1000, 3000}, {1920, 1080}, {360, 1080}},
        {{1280, 720}, {1920, 1080}, {1280, 720}},   {{1, 720}, {1920, 1080}, {2, 2}},
        {{4000, 3}, {1000, 1000}, {1000, 2}},       {{1281, 721}, {1920, 1080}, {1280, 720}},
        {{3, 4000}, {1001, 1001}, {2, 1000}},       {{1920, 1080}, {1, 1080}, {2, 2}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StreamRasterFit::fit(c.size, c.bound), c.expected) << c.size.width << "x" << c.size.height;
    }
    // The bound takes the smaller value for each side separately and keeps no proportions:
    // min(3840, 1920) by min(1000, 1080).
    EXPECT_EQ(StreamRasterFit::bound({3840, 1000}, PixelSize{1920, 1080}), (PixelSize{1920, 1000}));
    EXPECT_EQ(StreamRasterFit::bound({3840, 1000}, std::nullopt), (PixelSize{3840, 1000}));
    EXPECT_FALSE(StreamRasterFit::isUsable({1, 100}));
    EXPECT_TRUE(StreamRasterFit::isUsable({2, 2}));
}

} // namespace
} // namespace ov::stream_profile_test
