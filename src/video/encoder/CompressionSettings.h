#pragma once

#include "core/display/PixelSize.h"
#include "core/format/CodecKind.h"
#include "core/format/ColourTags.h"
#include "core/stream/StreamProfile.h"
#include "core/time/BitRate.h"
#include "core/time/FrameRate.h"
#include "ports/encoding/EncodeRecords.h"

#include <cstdint>
#include <optional>
#include <string>

namespace ov::video {

/// The encoder's status for invalid settings, unreadable parameter sets and unwritable headers.
constexpr std::int32_t invalidSettingsStatus = -12902;

/// The validated description of one compression session: what the camera encoder is asked to
/// produce, reduced to what the encoder library needs.
struct CompressionSettings {
    CompressedCodec codec = CompressedCodec::h264;
    PixelSize raster;
    BitRate averageBitRate;
    FrameRate frameRate;
    bool usesLowLatencyRateControl = false;
    ColourTags colourTags;
    bool requiresHardware = false;
    PixelSize sourceRaster;

    /// Even sides within 2…16,384; for H.264 at most the macroblocks of 4096 × 2304.
    static bool isEncodable(PixelSize raster, CompressedCodec codec) noexcept;
    /// Throws `FrameEncoderFailure::configurationRejected(-12902)` for settings that cannot be encoded.
    static CompressionSettings make(CompressedCodec codec, PixelSize raster, BitRate averageBitRate, FrameRate frameRate,
                                    bool usesLowLatencyRateControl, ColourTags colourTags, bool requiresHardware,
                                    std::optional<PixelSize> sourceRaster = std::nullopt);
    static CompressionSettings make(const CompressionTarget& target);

    /// "H.264 1280×720 from 1920×1080, 3.0 Mbit/s, 30 fps"
    std::string summary() const;
    bool needsNewSession(const CompressionSettings& old) const noexcept;
    std::optional<CompressionSettings> replacingAverageBitRate(BitRate rate) const;

    friend bool operator==(const CompressionSettings&, const CompressionSettings&) = default;
};

} // namespace ov::video
