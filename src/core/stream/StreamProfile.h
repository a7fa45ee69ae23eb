#pragma once

#include "core/common/HashCombine.h"
#include "core/display/PixelSize.h"
#include "core/format/CodecKind.h"
#include "core/format/ColourTags.h"
#include "core/format/PixelLayout.h"
#include "core/format/TileGrid.h"
#include "core/format/TileLayerProfile.h"
#include "core/quality/QualityLevel.h"
#include "core/settings/SettingValueTypes.h"
#include "core/time/BitRate.h"
#include "core/time/FrameRate.h"
#include "core/time/TimeSpan.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <variant>

namespace ov {

/// A display's manual stream settings.
struct StreamOverrides {
    ColourMode colour = ColourMode::standard;
    FrameRateCap frameRateCap = FrameRateCap::sixty;
    BitRateLimit bitRateLimit = BitRateLimit::automatic();
    bool usesLowLatencyRateControl = true;
    CompressedCodec preferredCodec = CompressedCodec::hevc;

    static StreamOverrides standard() { return {}; }
    bool operator==(const StreamOverrides&) const = default;
};

/// Re-encoding a picture that stopped changing at a higher rate.
struct StillRefinement {
    BitRate bitRate;
    TimeSpan stillness;
    std::int64_t frameCount = 0;
    bool operator==(const StillRefinement&) const = default;
};

struct CompressedEncoding {
    CompressedCodec codec = CompressedCodec::hevc;
    BitRate averageBitRate;
    FrameRate frameRateLimit;
    bool usesLowLatencyRateControl = false;
    std::optional<StillRefinement> refinement;

    bool requestsLowLatencyRateControl() const noexcept {
        return usesLowLatencyRateControl && codec == CompressedCodec::h264;
    }
    std::int64_t encodesInFlight() const noexcept {
        return usesLowLatencyRateControl && codec == CompressedCodec::hevc ? 2 : 1;
    }
    bool operator==(const CompressedEncoding&) const = default;
};

/// Uncompressed pixels in a layout, or a compressed encoding.
struct StreamEncoding {
    std::variant<PixelLayout, CompressedEncoding> value;

    static StreamEncoding raw(PixelLayout layout) { return {layout}; }
    static StreamEncoding compressed(CompressedEncoding encoding) { return {std::move(encoding)}; }

    const CompressedEncoding* compressedEncoding() const noexcept { return std::get_if<CompressedEncoding>(&value); }
    bool isRaw() const noexcept { return std::holds_alternative<PixelLayout>(value); }
    CodecKind codec() const noexcept;
    /// The raw layout; NV12 video range for every compressed encoding.
    PixelLayout pixelLayout() const noexcept;
    std::int64_t maximumFramesInFlight() const noexcept { return isRaw() ? 1 : 3; }

    bool operator==(const StreamEncoding&) const = default;
};

/// What an encoder is asked to produce.
struct CompressionTarget {
    PixelSize raster;
    ColourTags colourTags;
    StreamEncoding encoding;
    bool requiresHardware = false;
    PixelSize sourceRaster;
    std::optional<TileGrid> tileGrid;

    /// An absent source raster is the raster itself.
    static CompressionTarget make(PixelSize raster, ColourTags colourTags, StreamEncoding encoding, bool requiresHardware,
                                  std::optional<PixelSize> sourceRaster = std::nullopt,
                                  std::optional<TileGrid> tileGrid = std::nullopt);

    bool scalesInput() const noexcept { return sourceRaster != raster; }
    std::optional<BitRate> averageBitRate() const noexcept;
    /// Both compressed and equal in everything one encoder cannot change on the fly: the pair
    /// describes a retune (bit rate, frame-rate limit, refinement, source or tiles may differ).
    bool isRetuning(const CompressionTarget& other) const noexcept;

    bool operator==(const CompressionTarget&) const = default;
};

/// The complete shape of one picture stream.
struct StreamProfile {
    QualityLevel level = QualityLevel::low;
    PixelSize raster;
    ColourTags colourTags;
    StreamEncoding encoding;
    PixelSize captureRaster;
    std::optional<TileLayerProfile> tileLayer;

    /// The capture raster follows a given tile layer's grid, else the given capture raster, else
    /// the raster; a raw encoding never keeps a tile layer.
    static StreamProfile make(QualityLevel level, PixelSize raster, ColourTags colourTags, StreamEncoding encoding,
                              std::optional<PixelSize> captureRaster = std::nullopt,
                              std::optional<TileLayerProfile> tileLayer = std::nullopt);

    StreamProfile layered(const std::optional<TileLayerProfile>& layer) const;
    StreamProfile withoutTileLayer() const;
    bool refinesStillPictures() const noexcept { return !tileLayer || tileLayer->yieldsToVideo(); }
    PixelLayout pixelLayout() const noexcept { return encoding.pixelLayout(); }
    std::optional<FrameRate> frameRateLimit() const noexcept;
    FrameRate frameRate() const noexcept;
    std::optional<BitRate> averageBitRate() const noexcept;
    /// The compressed average rate; for raw, the raw frame bytes × 8 × 60, saturating.
    BitRate wireBitRate() const noexcept;
    CompressionTarget compressionTarget() const;

    bool operator==(const StreamProfile&) const = default;
};

struct StreamRasterFit {
    static constexpr bool isUsable(PixelSize size) noexcept { return size.width > 1 && size.height > 1; }
    static PixelSize bound(PixelSize raster, std::optional<PixelSize> bound) noexcept;
    /// The raster scaled to fit inside the bound, sides even; 2 × 2 for degenerate input.
    static PixelSize fit(PixelSize size, PixelSize bound) noexcept;
};

} // namespace ov

template <>
struct std::hash<ov::StreamEncoding> {
    std::size_t operator()(const ov::StreamEncoding& encoding) const noexcept;
};
template <>
struct std::hash<ov::StreamProfile> {
    std::size_t operator()(const ov::StreamProfile& profile) const noexcept;
};
template <>
struct std::hash<ov::CompressionTarget> {
    std::size_t operator()(const ov::CompressionTarget& target) const noexcept;
};
