#include "video/encoder/SyntheticPicture.h"

#include "video/compressed/CompressedSampleBuilder.h"
#include "video/encoder/X264CompressionSession.h"

#include <algorithm>

namespace ov::video::SyntheticPicture {

std::shared_ptr<DisplaySurface> makeFlat(PixelSize raster) {
    auto surface = DisplaySurface::make(SurfacePixelFormat::nv12VideoRange, raster.width, raster.height).surface;
    if (!surface) {
        return nullptr;
    }
    for (std::size_t plane = 0; plane < 2; ++plane) {
        const auto bytes = surface->plane(plane);
        std::fill(bytes.bytes.begin(), bytes.bytes.end(), std::uint8_t{128});
    }
    return surface;
}

std::optional<CompressedFormatDescription> firstFormat(PixelSize raster, const std::shared_ptr<ClockService>& clock,
                                                      const std::shared_ptr<LogSink>& log) {
    if (!CompressionSettings::isEncodable(raster, CompressedCodec::h264)) {
        return std::nullopt;
    }
    auto picture = makeFlat(raster);
    if (!picture) {
        return std::nullopt;
    }
    CompressedEncoding encoding;
    encoding.codec = CompressedCodec::h264;
    encoding.averageBitRate = BitRate::megabitsPerSecond(20);
    encoding.frameRateLimit = FrameRate{60};
    std::optional<OutboundFrame> packaged;
    try {
        const auto settings =
            CompressionSettings::make(CompressionTarget::make(raster, ColourTags::desktop, StreamEncoding::compressed(encoding), false));
        // One picture encoded on this thread, with its output packaged as it comes out.
        X264CompressionSession session(settings, 60,
                                       [&](std::uint64_t, const EncodedPicture& encoded) {
                                           packaged = EncodedFramePackager::package(encoded, settings, CapturedFrame{}, EncodeRequest{},
                                                                                    clock->now())
                                                          .frame;
                                       });
        if (session.submit(*picture, 0, true, 1) != 0) {
            log->debug(LogCategory::compressedVideo, "The encoder refused the synthetic picture of " + settings.summary());
            return std::nullopt;
        }
    } catch (const FrameEncoderFailure&) {
        return std::nullopt;
    }
    const auto* encoded = packaged ? &*packaged : nullptr;
    if (encoded == nullptr) {
        return std::nullopt;
    }
    const auto& content = *encoded->header.content.as<wire::CompressedPicture>();
    auto format = CompressedSampleBuilder::makeFormat(CompressedCodec::h264, encoded->lease->firstSection(),
                                                      content.parameterSetCount, content.unitLengthSize, content.colour);
    if (const auto* made = std::get_if<std::shared_ptr<const CompressedFormatDescription>>(&format)) {
        return **made;
    }
    return std::nullopt;
}

} // namespace ov::video::SyntheticPicture
