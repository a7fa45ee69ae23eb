#pragma once

#include "core/time/TimeSpan.h"

#include <cstdint>

namespace ov {

/// The computer's measured BC7 encode times.
struct TileEncoderFigures {
    TimeSpan typedMedian;
    TimeSpan typedPercentile95;
    TimeSpan fullBetterAtReference;

    /// A typed update is 64 tiles.
    TimeSpan typedTimePerTile() const noexcept { return TimeSpan(typedMedian.nanoseconds() / 64); }
    /// The reference raster, 5120 x 2880, has 3,600 tiles.
    TimeSpan betterTimePerTile() const noexcept { return TimeSpan(fullBetterAtReference.nanoseconds() / 3'600); }

    friend bool operator==(const TileEncoderFigures&, const TileEncoderFigures&) = default;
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
