#include "video/encoder/X264FrameEncoder.h"

#include "core/logging/testing/RecordingLogSink.h"
#include "video/compressed/AnnexB.h"
#include "video/support/FFmpegStreams.h"
#include "video/support/VideoTestSupport.h"
#include "video/surface/DisplaySurface.h"
#include "wire/media/CameraFrame.h"

#include <gtest/gtest.h>

#include <fstream>

namespace ov::video {
namespace {

using videotest::FFmpegStreams;

CapturedFrame capturedPicture(std::int64_t width, std::int64_t height, int index) {
    auto surface = DisplaySurface::make(SurfacePixelFormat::nv12VideoRange, width, height).surface;
    const auto luma = surface->plane(0);
    for (std::int64_t row = 0; row < height; ++row) {
        for (std::int64_t column = 0; column < width; ++column) {
            luma.bytes[static_cast<std::size_t>(row) * luma.stride + static_cast<std::size_t>(column)] =
                static_cast<std::uint8_t>(16 + ((column + index * 7) ^ row) % 200);
        }
    }
    const auto chroma = surface->plane(1);
    std::fill(chroma.bytes.begin(), chroma.bytes.end(), std::uint8_t{128});
    CapturedFrame frame;
    frame.lease = std::make_shared<FrameLease>(surface);
    frame.sequence = FrameSequenceNumber(static_cast<std::uint64_t>(index));
    frame.generation = CaptureGeneration(3);
    frame.colourTags = ColourTags::desktop;
    return frame;
}

CompressionTarget cameraTarget(PixelSize raster, ColourTags colour) {
    CompressedEncoding encoding;
    encoding.codec = CompressedCodec::h264;
    encoding.averageBitRate = BitRate::megabitsPerSecond(4);
    encoding.frameRateLimit = FrameRate{30};
    return CompressionTarget::make(raster, colour, StreamEncoding::compressed(encoding), false);
}

TEST(X264FrameEncoderTest, OutputReadsAsHighProfileWithoutBFramesWithParameterSetsOnKeyFramesAndTheTargetsColour) {
    auto log = std::make_shared<RecordingLogSink>();
    X264FrameEncoder encoder(std::make_shared<videotest::StillClock>(77), log);
    const ColourTags colour{ColourPrimaries::bt709, TransferFunction::bt709, YCbCrMatrix::bt709};
    encoder.prepare(cameraTarget({640, 360}, colour), {}, nullptr);
    EXPECT_TRUE(log->contains("Compression session ready: H.264 640×360, 4.0 Mbit/s, 30 fps"));

    std::vector<std::uint8_t> annexB;
    std::vector<bool> keyFrames;
    for (int index = 0; index < 12; ++index) {
        EncodeRequest request;
        request.standsAlone = index == 0 || index == 7;
        auto outcome = encoder.encode(capturedPicture(640, 360, index), request);
        ASSERT_FALSE(outcome.isInProgress());
        const auto& answer = std::get<EncodeAnswer>(outcome.value);
        const auto* frame = std::get_if<OutboundFrame>(&answer.value);
        ASSERT_NE(frame, nullptr) << index;
        const auto& picture = *frame->header.content.as<wire::CompressedPicture>();
        EXPECT_EQ(frame->header.sequence, static_cast<std::uint64_t>(index));
        EXPECT_EQ(frame->header.captureGeneration, 3u);
        EXPECT_EQ(frame->header.stamps.packed, 77u);
        EXPECT_EQ(picture.colour.chromaLocation, wire::WireChromaLocation::left);
        EXPECT_NO_THROW(frame->header.validateAsCameraFrame());
        keyFrames.push_back(frame->header.standsAlone());
        EXPECT_EQ(frame->header.flags.contains(wire::FrameFlags::carriesParameterSets()), frame->header.standsAlone());
        if (frame->header.standsAlone()) {
            ASSERT_EQ(picture.parameterSetCount, 2);
            for (const auto& range : wire::ParameterSetSection::ranges(frame->lease->firstSection(), 2)) {
                AnnexB::appendWithStartCode(annexB, frame->lease->firstSection().subspan(range.offset, range.length));
            }
        } else {
            EXPECT_EQ(picture.parameterSetsLength, 0u);
        }
        const auto unit = AnnexB::fromLengthPrefixed(frame->lease->secondSection(), picture.unitLengthSize);
        ASSERT_FALSE(unit.empty());
        annexB.insert(annexB.end(), unit.begin(), unit.end());
    }
    EXPECT_TRUE(keyFrames[0]);
    EXPECT_TRUE(keyFrames[7]);
    EXPECT_EQ(std::count(keyFrames.begin(), keyFrames.end(), true), 2);

    const auto file = FFmpegStreams::folder() / "camera.264";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(annexB.data()), static_cast<std::streamsize>(annexB.size()));
    const auto report = FFmpegStreams::folder() / "camera.txt";
    if (std::system(("ffprobe -v quiet -show_entries stream=profile,has_b_frames,color_primaries,color_transfer,color_space,width,height"
                     ":frame=key_frame,pict_type -of default=nw=1 " + file.string() + " > " + report.string()).c_str()) != 0) {
        GTEST_SKIP() << "ffprobe is not available";
    }
    const auto bytes = FFmpegStreams::read(report);
    const std::string text(bytes.begin(), bytes.end());
    for (const auto* expected : {"profile=High", "has_b_frames=0", "color_primaries=bt709", "color_transfer=bt709",
                                 "color_space=bt709", "width=640", "height=360"}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected << " not in\n" << text;
    }
    EXPECT_EQ(text.find("pict_type=B"), std::string::npos);
    // Frames 0 and 7 are the key frames, and only they.
    std::vector<int> keys;
    std::size_t at = 0;
    int index = 0;
    while ((at = text.find("key_frame=", at)) != std::string::npos) {
        if (text[at + 10] == '1') {
            keys.push_back(index);
        }
        ++index;
        ++at;
    }
    EXPECT_EQ(keys, (std::vector<int>{0, 7}));
}

TEST(X264FrameEncoderTest, PicturesThatDoNotMatchAreDroppedWithTheirReason) {
    X264FrameEncoder encoder(std::make_shared<videotest::StillClock>(), std::make_shared<RecordingLogSink>());
    const auto reasonOf = [&](const CapturedFrame& frame) {
        const auto outcome = encoder.encode(frame, EncodeRequest{});
        const auto& answer = std::get<EncodeAnswer>(outcome.value);
        const auto* dropped = std::get_if<EncodeAnswer::Dropped>(&answer.value);
        return dropped ? std::optional(dropped->reason.which) : std::nullopt;
    };
    EXPECT_EQ(reasonOf(capturedPicture(64, 64, 0)), EncodeDropReason::Case::notPrepared);
    encoder.prepare(cameraTarget({64, 64}, ColourTags::desktop), {}, nullptr);
    EXPECT_EQ(reasonOf(capturedPicture(128, 64, 0)), EncodeDropReason::Case::sizeMismatch);
    CapturedFrame bgra;
    bgra.lease = std::make_shared<FrameLease>(DisplaySurface::make(SurfacePixelFormat::bgra, 64, 64).surface);
    EXPECT_EQ(reasonOf(bgra), EncodeDropReason::Case::unsupportedPixelFormat);
    EXPECT_EQ(reasonOf(capturedPicture(64, 64, 0)), std::nullopt);
    EXPECT_TRUE(encoder.changeAverageBitRate(BitRate::megabitsPerSecond(2)));
    EXPECT_FALSE(encoder.changeAverageBitRate(BitRate(0)));
    EXPECT_THROW(encoder.prepare(cameraTarget({63, 64}, ColourTags::desktop), {}, nullptr), FrameEncoderFailure);
}

TEST(CompressionSettingsTest, SummariesAndSessionChanges) {
    const auto settings = CompressionSettings::make(CompressedCodec::h264, {1280, 720}, BitRate::megabitsPerSecond(3),
                                                    FrameRate{30}, false, ColourTags::desktop, false, PixelSize{1920, 1080});
    EXPECT_EQ(settings.summary(), "H.264 1280×720 from 1920×1080, 3.0 Mbit/s, 30 fps");
    auto faster = *settings.replacingAverageBitRate(BitRate::megabitsPerSecond(5));
    EXPECT_FALSE(faster.needsNewSession(settings));
    faster.colourTags = ColourTags::untagged;
    EXPECT_TRUE(faster.needsNewSession(settings));
    EXPECT_FALSE(CompressionSettings::isEncodable({4096, 2306}, CompressedCodec::h264));
    EXPECT_TRUE(CompressionSettings::isEncodable({4096, 2306}, CompressedCodec::hevc));
    EXPECT_THROW(CompressionSettings::make(CompressedCodec::h264, {1280, 720}, BitRate::megabitsPerSecond(3), FrameRate{30},
                                           false, {}, false, PixelSize{640, 720}),
                 FrameEncoderFailure);
}

} // namespace
} // namespace ov::video
