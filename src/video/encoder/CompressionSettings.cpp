#include "video/encoder/CompressionSettings.h"

#include "core/quality/H264LevelLimits.h"

#include <fmt/format.h>

namespace ov::video {

bool CompressionSettings::isEncodable(PixelSize raster, CompressedCodec codec) noexcept {
    const auto side = [](std::int64_t value) { return value >= 2 && value <= 16'384 && value % 2 == 0; };
    if (!side(raster.width) || !side(raster.height)) {
        return false;
    }
    return codec != CompressedCodec::h264 ||
           H264LevelLimits::macroblockCount(raster) <= H264LevelLimits::macroblockCount(H264LevelLimits::maximumSize);
}

CompressionSettings CompressionSettings::make(CompressedCodec codec, PixelSize raster, BitRate averageBitRate,
                                              FrameRate frameRate, bool usesLowLatencyRateControl, ColourTags colourTags,
                                              bool requiresHardware, std::optional<PixelSize> sourceRaster) {
    CompressionSettings settings{codec,      raster,           averageBitRate, frameRate, usesLowLatencyRateControl,
                                 colourTags, requiresHardware, sourceRaster.value_or(raster)};
    if (!isEncodable(raster, codec) || averageBitRate.bitsPerSecond() <= 0 || frameRate.framesPerSecond() <= 0 ||
        settings.sourceRaster.width < raster.width || settings.sourceRaster.height < raster.height) {
        throw FrameEncoderFailure::configurationRejected(invalidSettingsStatus);
    }
    return settings;
}

CompressionSettings CompressionSettings::make(const CompressionTarget& target) {
    const auto* encoding = target.encoding.compressedEncoding();
    if (encoding == nullptr) {
        throw FrameEncoderFailure::configurationRejected(invalidSettingsStatus);
    }
    return make(encoding->codec, target.raster, encoding->averageBitRate, encoding->frameRateLimit,
                encoding->requestsLowLatencyRateControl(), target.colourTags, target.requiresHardware, target.sourceRaster);
}

std::string CompressionSettings::summary() const {
    auto text = fmt::format("{} {}×{}", codec == CompressedCodec::h264 ? "H.264" : "HEVC", raster.width, raster.height);
    if (sourceRaster != raster) {
        text += fmt::format(" from {}×{}", sourceRaster.width, sourceRaster.height);
    }
    return text + fmt::format(", {:.1f} Mbit/s, {} fps", static_cast<double>(averageBitRate.bitsPerSecond()) / 1e6,
                              frameRate.framesPerSecond());
}

bool CompressionSettings::needsNewSession(const CompressionSettings& old) const noexcept {
    return codec != old.codec || raster != old.raster || usesLowLatencyRateControl != old.usesLowLatencyRateControl ||
           colourTags != old.colourTags || requiresHardware != old.requiresHardware;
}

std::optional<CompressionSettings> CompressionSettings::replacingAverageBitRate(BitRate rate) const {
    try {
        return make(codec, raster, rate, frameRate, usesLowLatencyRateControl, colourTags, requiresHardware, sourceRaster);
    } catch (const FrameEncoderFailure&) {
        return std::nullopt;
    }
}

} // namespace ov::video
