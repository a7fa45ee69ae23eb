#pragma once

#include "core/blockvideo/GpuClass.h"
#include "core/display/PixelSize.h"
#include "core/time/Saturating.h"
#include "core/time/TimeSpan.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <variant>

namespace ov {

/// The computer's measured BC7 encode times.
struct TileEncoderFigures {
    TimeSpan typedMedian;
    TimeSpan typedPercentile95;
    TimeSpan fullBetterAtReference;

    static constexpr PixelSize referenceRaster{5120, 2880};
    static constexpr std::int64_t typedTileCount = 64;

    /// A typed update is 64 tiles.
    TimeSpan typedTimePerTile() const noexcept { return TimeSpan(typedMedian.nanoseconds() / 64); }
    /// The reference raster, 5120 x 2880, has 3,600 tiles.
    TimeSpan betterTimePerTile() const noexcept { return TimeSpan(fullBetterAtReference.nanoseconds() / 3'600); }

    /// The better-tier encode of a whole raster, scaled from the reference raster by pixel count.
    TimeSpan fullBetter(PixelSize raster) const noexcept {
        const double pixels = raster.isEmpty() ? 0.0 : static_cast<double>(raster.pixelCount());
        const double reference = static_cast<double>(referenceRaster.width * referenceRaster.height);
        return TimeSpan(saturatingInt64(
            std::round(static_cast<double>(fullBetterAtReference.nanoseconds()) * pixels / reference)));
    }

    friend bool operator==(const TileEncoderFigures&, const TileEncoderFigures&) = default;
};

/// What the computer's tile-encoder probe found: figures, or why it could not measure.
struct TileEncoderProbeAnswer {
    struct UnsupportedGpu {
        GpuClass gpu;
        friend bool operator==(const UnsupportedGpu&, const UnsupportedGpu&) = default;
    };
    struct NoDevice {
        friend bool operator==(const NoDevice&, const NoDevice&) = default;
    };
    struct Transient {
        friend bool operator==(const Transient&, const Transient&) = default;
    };
    std::variant<TileEncoderFigures, UnsupportedGpu, NoDevice, Transient> value;

    friend bool operator==(const TileEncoderProbeAnswer&, const TileEncoderProbeAnswer&) = default;
};

/// The time of a scaled encode and the time the scaling added to it.
struct ScaledEncodeTiming {
    TimeSpan scaled;
    TimeSpan added;

    friend bool operator==(const ScaledEncodeTiming&, const ScaledEncodeTiming&) = default;
};

/// The computer's measurement of encoding the video at a scaled raster: its timing, or none when it
/// failed.
struct ScaledEncodeCost {
    std::optional<ScaledEncodeTiming> timed;

    static ScaledEncodeCost failed() noexcept { return {}; }
    friend bool operator==(const ScaledEncodeCost&, const ScaledEncodeCost&) = default;
};

/// The encoder's figures for a tile shown by its BC7 blocks and by the video picture; the video is preferred
/// when its figure is the lower.
struct TileFidelity {
    std::uint32_t bc7 = 0;
    std::uint32_t video = 0;

    bool prefersVideo() const noexcept { return video < bc7; }
    friend bool operator==(const TileFidelity&, const TileFidelity&) = default;
};

} // namespace ov
