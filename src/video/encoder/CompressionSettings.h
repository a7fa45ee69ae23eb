#pragma once

#include "core/display/PixelSize.h"
#include "core/format/CodecKind.h"
#include "core/format/ColourTags.h"
#include "core/format/TileGrid.h"
#include "core/quality/H264LevelLimits.h"
#include "core/stream/StreamProfile.h"
#include "core/time/BitRate.h"
#include "core/time/FrameRate.h"
#include "ports/encoding/EncodeRecords.h"
#include "wire/media/FrameHeader.h"

#include <cstdint>
#include <optional>
#include <string>

namespace ov::video {

/// The encoder's status for invalid settings, unreadable parameter sets and unwritable headers.
constexpr std::int32_t invalidSettingsStatus = -12902;

/// The validated description of one compression session: what the camera encoder is asked to
/// produce, reduced to what the encoder library needs.
struct CompressionSettings {
    /// The 16-pixel macroblocks of the largest H.264 picture (4096 × 2304: 256 × 144).
    static constexpr std::int64_t h264MacroblocksPerFrameLimit =
        ((H264LevelLimits::maximumSize.width + H264LevelLimits::macroblockSide - 1) / H264LevelLimits::macroblockSide) *
        ((H264LevelLimits::maximumSize.height + H264LevelLimits::macroblockSide - 1) / H264LevelLimits::macroblockSide);
    /// Tile grids of at most this many tiles get a bitmap in their largest invalidation (884 bytes).
    static constexpr std::int64_t largestInvalidationBitmapTiles = 7'072;

    CompressedCodec codec = CompressedCodec::h264;
    PixelSize raster;
    BitRate averageBitRate;
    FrameRate frameRate;
    bool usesLowLatencyRateControl = false;
    ColourTags colourTags;
    bool requiresHardware = false;
    /// The size of the pictures handed to the encoder; never smaller than `raster` in either side.
    PixelSize sourceRaster;
    /// The largest tile invalidation a frame header of this stream can carry; none without a tile grid.
    std::optional<wire::WireTileInvalidation> largestTileInvalidation;

    /// Even sides within 2…16,384; for H.264 at most `h264MacroblocksPerFrameLimit` macroblocks.
    static bool isEncodable(PixelSize raster, CompressedCodec codec) noexcept;
    /// Throws `FrameEncoderFailure::configurationRejected(-12902)` for settings that cannot be encoded.
    static CompressionSettings make(CompressedCodec codec, PixelSize raster, BitRate averageBitRate, FrameRate frameRate,
                                    bool usesLowLatencyRateControl, ColourTags colourTags, bool requiresHardware,
                                    std::optional<PixelSize> sourceRaster = std::nullopt,
                                    std::optional<wire::WireTileInvalidation> largestTileInvalidation = std::nullopt);
    /// The settings of a compressed target (low latency only for H.264; the largest invalidation of
    /// its tile grid); a raw target, or one that fails the checks above, throws the same failure.
    static CompressionSettings make(const CompressionTarget& target);
    /// The grid's columns and rows with a bitmap of zero bytes, one bit per tile, for grids of at most
    /// `largestInvalidationBitmapTiles` tiles, and no bitmap (the whole picture) for larger ones; none
    /// when a side does not fit 16 bits.
    static std::optional<wire::WireTileInvalidation> largestInvalidation(const TileGrid& grid);

    /// "H.264 1280×720 from 1920×1080, 3.0 Mbit/s, 30 fps"
    std::string summary() const;
    bool needsNewSession(const CompressionSettings& old) const noexcept;
    std::optional<CompressionSettings> replacingAverageBitRate(BitRate rate) const;

    friend bool operator==(const CompressionSettings&, const CompressionSettings&) = default;
};

} // namespace ov::video
