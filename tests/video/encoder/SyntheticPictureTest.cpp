#include "video/encoder/SyntheticPicture.h"

#include "core/logging/testing/RecordingLogSink.h"
#include "video/compressed/AnnexB.h"
#include "video/encoder/CompressionSessionFactory.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace ov::video::synthetic_picture_test {
namespace {

/// One row of a plane, `length` bytes from its start.
std::vector<std::uint8_t> rowOf(const DisplaySurface& surface, std::size_t plane, std::size_t row, std::size_t length) {
    const auto* start = surface.baseAddressOfPlane(plane) + row * surface.bytesPerRowOfPlane(plane);
    return {start, start + length};
}

std::vector<std::uint8_t> rotatedLeft(std::vector<std::uint8_t> bytes, std::size_t by) {
    std::rotate(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(by % bytes.size()), bytes.end());
    return bytes;
}

bool everyByteIs(const DisplaySurface& surface, std::size_t plane, std::uint8_t value) {
    const auto bytes = surface.plane(plane).bytes;
    return std::all_of(bytes.begin(), bytes.end(), [value](std::uint8_t byte) { return byte == value; });
}

TEST(SyntheticPictureTest, TheFlatPictureIsMidGreyToTheEndOfEveryRow) {
    const auto picture = SyntheticPicture::makeFlat({64, 64});
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->pixelFormat(), SurfacePixelFormat::nv12VideoRange);
    EXPECT_EQ(picture->size(), (PixelSize{64, 64}));
    EXPECT_FALSE(picture->isInUse()) << "unlocked once filled";
    EXPECT_TRUE(everyByteIs(*picture, 0, 128));
    EXPECT_TRUE(everyByteIs(*picture, 1, 128));
}

TEST(SyntheticPictureTest, TheMovingPictureShiftsItsStripesEightPixelsAFrameAndSwitchesItsChromaEvery32Rows) {
    constexpr std::size_t width = 250; // rows padded beyond the width
    const auto first = SyntheticPicture::make({static_cast<std::int64_t>(width), 144}, 0);
    const auto second = SyntheticPicture::make({static_cast<std::int64_t>(width), 144}, 1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(first->isInUse());

    const auto pattern = rowOf(*first, 0, 0, width);
    // Byte i is dark when i mod 13 > 1 and (i / 7) mod 5 ≠ 0: 0, 1 and 2 are bright, 7 dark.
    EXPECT_EQ(pattern[0], 235);
    EXPECT_EQ(pattern[2], 235);
    EXPECT_EQ(pattern[7], 16);
    EXPECT_EQ(pattern[13], 235);
    EXPECT_EQ(pattern[35], 235);
    EXPECT_EQ(std::count(pattern.begin(), pattern.end(), 16) + std::count(pattern.begin(), pattern.end(), 235),
              static_cast<std::ptrdiff_t>(width));
    EXPECT_EQ(rowOf(*first, 0, 1, width), pattern) << "rows come in pairs";
    EXPECT_EQ(rowOf(*first, 0, 2, width), rotatedLeft(pattern, 37));
    EXPECT_EQ(rowOf(*first, 0, 143, width), rotatedLeft(pattern, 71 * 37));
    for (const std::size_t row : {0u, 1u, 2u, 77u}) {
        EXPECT_EQ(rowOf(*second, 0, row, width), rotatedLeft(rowOf(*first, 0, row, width), 8)) << "row " << row;
    }

    struct Band {
        std::int64_t frame;
        std::size_t chromaRow;
        std::uint8_t value;
    };
    const Band bands[] = {{0, 0, 128}, {0, 31, 128}, {0, 32, 112}, {0, 63, 112}, {40, 0, 112}, {40, 24, 128}, {-1, 0, 112}};
    for (const auto& band : bands) {
        const auto picture = SyntheticPicture::make({static_cast<std::int64_t>(width), 144}, band.frame);
        EXPECT_EQ(rowOf(*picture, 1, band.chromaRow, picture->bytesPerRowOfPlane(1)),
                  std::vector<std::uint8_t>(picture->bytesPerRowOfPlane(1), band.value))
            << "frame " << band.frame << ", chroma row " << band.chromaRow;
    }
}

TEST(SyntheticPictureTest, TheHalvesPictureStepsItsLeftHalfWithTheFrameIndex) {
    struct Case {
        std::int64_t frame;
        std::uint8_t left;
    };
    const Case cases[] = {{0, 40}, {15, 175}, {16, 40}, {17, 49}};
    for (const auto& c : cases) {
        const auto picture = SyntheticPicture::makeHalves({101, 20}, c.frame);
        ASSERT_NE(picture, nullptr);
        const auto stride = picture->bytesPerRowOfPlane(0);
        for (const std::size_t row : {0u, 19u}) {
            auto expected = std::vector<std::uint8_t>(50, c.left);
            expected.resize(stride, 200);
            EXPECT_EQ(rowOf(*picture, 0, row, stride), expected) << "frame " << c.frame << ", row " << row;
        }
        EXPECT_TRUE(everyByteIs(*picture, 1, 128));
    }
}

TEST(SyntheticPictureTest, PicturesThatCannotBeMadeAreNone) {
    for (const auto raster : {PixelSize{0, 64}, PixelSize{64, -2}, PixelSize{20'000, 16}}) {
        EXPECT_EQ(SyntheticPicture::makeFlat(raster), nullptr);
        EXPECT_EQ(SyntheticPicture::make(raster, 0), nullptr);
        EXPECT_EQ(SyntheticPicture::makeHalves(raster, 0), nullptr);
    }
}

/// libavcodec's H.264 decoder, fed whole access units in start-code form.
class ReferenceDecoder {
public:
    ReferenceDecoder() {
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
        context_ = codec != nullptr ? avcodec_alloc_context3(codec) : nullptr;
        if (context_ != nullptr) {
            context_->thread_count = 1;
            context_->flags |= AV_CODEC_FLAG_LOW_DELAY;
            if (avcodec_open2(context_, codec, nullptr) < 0) {
                avcodec_free_context(&context_);
            }
        }
        packet_ = av_packet_alloc();
        frame_ = av_frame_alloc();
    }
    ~ReferenceDecoder() {
        av_frame_free(&frame_);
        av_packet_free(&packet_);
        avcodec_free_context(&context_);
    }
    ReferenceDecoder(const ReferenceDecoder&) = delete;
    ReferenceDecoder& operator=(const ReferenceDecoder&) = delete;

    bool isOpen() const { return context_ != nullptr; }

    /// Decodes every access unit and answers the luma planes of the pictures, `width` bytes a row.
    std::vector<std::vector<std::uint8_t>> lumaOf(const std::vector<std::vector<std::uint8_t>>& accessUnits) {
        std::vector<std::vector<std::uint8_t>> pictures;
        for (const auto& unit : accessUnits) {
            auto annexB = AnnexB::fromLengthPrefixed(unit, 4);
            packet_->data = annexB.data();
            packet_->size = static_cast<int>(annexB.size());
            avcodec_send_packet(context_, packet_);
            receive(pictures);
        }
        avcodec_send_packet(context_, nullptr);
        receive(pictures);
        return pictures;
    }

private:
    void receive(std::vector<std::vector<std::uint8_t>>& pictures) {
        while (avcodec_receive_frame(context_, frame_) == 0) {
            std::vector<std::uint8_t> luma;
            for (int row = 0; row < frame_->height; ++row) {
                const auto* start = frame_->data[0] + static_cast<std::ptrdiff_t>(row) * frame_->linesize[0];
                luma.insert(luma.end(), start, start + frame_->width);
            }
            pictures.push_back(std::move(luma));
            av_frame_unref(frame_);
        }
    }

    AVCodecContext* context_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
};

/// The picture's luma, `width` bytes a row.
std::vector<std::uint8_t> lumaOf(const DisplaySurface& picture) {
    std::vector<std::uint8_t> luma;
    for (std::size_t row = 0; row < picture.heightOfPlane(0); ++row) {
        const auto bytes = rowOf(picture, 0, row, static_cast<std::size_t>(picture.width()));
        luma.insert(luma.end(), bytes.begin(), bytes.end());
    }
    return luma;
}

double meanDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    double total = 0;
    for (std::size_t index = 0; index < a.size(); ++index) {
        total += std::abs(static_cast<int>(a[index]) - static_cast<int>(b[index]));
    }
    return total / static_cast<double>(a.size());
}

/// Encodes the pictures as consecutive frames of one session without a router; answers each
/// frame's length-prefixed units.
std::vector<std::vector<std::uint8_t>> encodedFrames(const std::vector<std::shared_ptr<DisplaySurface>>& pictures,
                                                     PixelSize raster) {
    const auto settings = CompressionSettings::make(CompressedCodec::h264, raster, BitRate::megabitsPerSecond(20),
                                                    FrameRate{30}, true, ColourTags::desktop, false);
    RecordingLogSink log;
    auto made = CompressionSessionFactory::make(settings, false, log);
    std::vector<std::vector<std::uint8_t>> frames;
    for (std::size_t index = 0; index < pictures.size(); ++index) {
        const auto status = made.session->submitWithOutputHandler(
            *pictures[index], static_cast<std::int64_t>(index) * 33'333'333, false,
            [&frames](std::int32_t status, std::uint32_t, const EncodedSample* sample) {
                if (status == 0 && sample != nullptr) {
                    const auto units = sample->picture.lengthPrefixedUnits;
                    frames.emplace_back(units.begin(), units.end());
                }
            });
        EXPECT_EQ(status, 0);
    }
    made.session->completeFrames();
    return frames;
}

TEST(SyntheticPictureTest, EncodedTestPicturesDecodeBackToWhatTheEncoderWasGiven) {
    ReferenceDecoder decoder;
    if (!decoder.isOpen()) {
        GTEST_SKIP() << "libavcodec has no H.264 decoder here";
    }
    constexpr PixelSize raster{320, 240};
    std::vector<std::shared_ptr<DisplaySurface>> moving;
    std::vector<std::shared_ptr<DisplaySurface>> halves;
    for (std::int64_t frame = 0; frame < 6; ++frame) {
        moving.push_back(SyntheticPicture::make(raster, frame));
        halves.push_back(SyntheticPicture::makeHalves(raster, frame * 3));
    }

    const auto decodedMoving = decoder.lumaOf(encodedFrames(moving, raster));
    ASSERT_EQ(decodedMoving.size(), moving.size());
    for (std::size_t frame = 0; frame < moving.size(); ++frame) {
        const auto source = lumaOf(*moving[frame]);
        EXPECT_LT(meanDifference(decodedMoving[frame], source), 3.0) << "frame " << frame;
        if (frame > 0) {
            // The stripes moved: the decoded frame is its own picture, not the one before.
            EXPECT_GT(meanDifference(decodedMoving[frame], lumaOf(*moving[frame - 1])), 20.0) << "frame " << frame;
        }
    }

    ReferenceDecoder halvesDecoder;
    const auto decodedHalves = halvesDecoder.lumaOf(encodedFrames(halves, raster));
    ASSERT_EQ(decodedHalves.size(), halves.size());
    for (std::size_t frame = 0; frame < halves.size(); ++frame) {
        const double left = static_cast<double>((frame * 3 % 16) * 9 + 40);
        // Away from the edge between the halves, each half reads back as its own grey.
        const auto& luma = decodedHalves[frame];
        double leftTotal = 0;
        double rightTotal = 0;
        for (std::size_t row = 0; row < 240; ++row) {
            for (std::size_t column = 0; column < 150; ++column) {
                leftTotal += luma[row * 320 + column];
                rightTotal += luma[row * 320 + 170 + column];
            }
        }
        EXPECT_NEAR(leftTotal / (240 * 150), left, 1.5) << "frame " << frame;
        EXPECT_NEAR(rightTotal / (240 * 150), 200, 1.5) << "frame " << frame;
    }
}

} // namespace
} // namespace ov::video::synthetic_picture_test
