/*
 * Builds the settings of a compression session and checks them in one place. A target is unpacked
 * and passed to the longer `make`, and a changed bit rate goes through that same function, so both
 * meet the same checks. The rest derives things from settings or a tile grid: the log text, the
 * decision to reopen a session, and the largest invalidation a frame header must have room for.
 */
#include "video/encoder/CompressionSettings.h"

#include <fmt/format.h>

#include <limits>

namespace ov::video {

bool CompressionSettings::isEncodable(PixelSize raster, CompressedCodec codec) noexcept {
    const auto side = [](std::int64_t value) { return value >= 2 && value <= 16'384 && value % 2 == 0; };
    if (!side(raster.width) || !side(raster.height)) {
        return false;
    }
    // The limit is on the macroblock count, not on each side: a 2304×4096 portrait picture has 144
    // × 256 = 36,864 macroblocks and just fits, while 8192×8192 has 262,144 and is refused.
    return codec != CompressedCodec::h264 || H264LevelLimits::macroblockCount(raster) <= h264MacroblocksPerFrameLimit;
}

CompressionSettings CompressionSettings::make(CompressedCodec codec, PixelSize raster, BitRate averageBitRate,
                                              FrameRate frameRate, bool usesLowLatencyRateControl, ColourTags colourTags,
                                              bool requiresHardware, std::optional<PixelSize> sourceRaster,
                                              std::optional<wire::WireTileInvalidation> largestTileInvalidation) {
    // The values are matched to the members by position, so this list must follow their order of
    // declaration. Without a source raster the encoded raster stands in, and the size comparison
    // below then holds by itself.
    CompressionSettings settings{codec,      raster,           averageBitRate, frameRate, usesLowLatencyRateControl,
                                 colourTags, requiresHardware, sourceRaster.value_or(raster), std::move(largestTileInvalidation)};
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
                encoding->requestsLowLatencyRateControl(), target.colourTags, target.requiresHardware, target.sourceRaster,
                target.tileGrid ? largestInvalidation(*target.tileGrid) : std::nullopt);
}

std::optional<wire::WireTileInvalidation> CompressionSettings::largestInvalidation(const TileGrid& grid) {
    constexpr std::int64_t largestSide = std::numeric_limits<std::uint16_t>::max();
    const auto columns = grid.columns();
    const auto rows = grid.rows();
    // Checking the sides before anything else keeps the 16-bit casts below from cutting a value
    // short.
    if (columns < 0 || rows < 0 || columns > largestSide || rows > largestSide) {
        return std::nullopt;
    }
    const auto tiles = columns * rows; // at most 65,535², no overflow
    auto invalidation = wire::WireTileInvalidation::everyTile(static_cast<std::uint16_t>(columns), static_cast<std::uint16_t>(rows));
    // Rounds up to whole bytes: 13 tiles take (13 + 7) / 8 = 2 bytes and 7,072 take 884. A grid
    // with no tiles gets a bitmap that is present but has no bytes.
    if (tiles <= largestInvalidationBitmapTiles) {
        invalidation.bitmap.emplace(static_cast<std::size_t>((tiles + 7) / 8), std::uint8_t{0});
    }
    return invalidation;
}

std::string CompressionSettings::summary() const {
    auto text = fmt::format("{} {}×{}", codec == CompressedCodec::h264 ? "H.264" : "HEVC", raster.width, raster.height);
    if (sourceRaster != raster) {
        text += fmt::format(" from {}×{}", sourceRaster.width, sourceRaster.height);
    }
    // The shortest decimal that reads back as the rate, always with a fractional part: 3.0, 2.5, 1.234567.
    auto megabits = fmt::format("{}", static_cast<double>(averageBitRate.bitsPerSecond()) / 1e6);
    // 3,000,000 bit/s formats as "3" and becomes "3.0". A tiny rate such as 1 bit/s formats with
    // an exponent and is left as it is.
    if (megabits.find_first_of(".e") == std::string::npos) {
        megabits += ".0";
    }
    return text + fmt::format(", {} Mbit/s, {} fps", megabits, frameRate.framesPerSecond());
}

// Bit rate and frame rate are left out because `liveProperties` can set them on a running session.
// A different `sourceRaster` or `largestTileInvalidation` does not count either.
bool CompressionSettings::needsNewSession(const CompressionSettings& old) const noexcept {
    return codec != old.codec || raster != old.raster || usesLowLatencyRateControl != old.usesLowLatencyRateControl ||
           colourTags != old.colourTags || requiresHardware != old.requiresHardware;
}

std::optional<CompressionSettings> CompressionSettings::replacingAverageBitRate(BitRate rate) const {
    try {
        // Going through `make` repeats the checks, so a rate of zero or less gives no settings
        // instead of an exception. This object is not changed.
        return make(codec, raster, rate, frameRate, usesLowLatencyRateControl, colourTags, requiresHardware, sourceRaster,
                    largestTileInvalidation);
    } catch (const FrameEncoderFailure&) {
        return std::nullopt;
    }
}

} // namespace ov::video
