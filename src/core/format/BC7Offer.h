#pragma once

#include "core/common/HashCombine.h"
#include "core/display/PixelSize.h"
#include "core/format/TileVocabulary.h"
#include "core/time/BitRate.h"

#include <cstdint>

namespace ov {

/// What a display can compose of block video: the largest raster it composes in time, at which
/// BC7 decode ceiling, and in which modes.
struct BC7Offer {
    PixelSize largestRaster;
    std::int64_t tileSide = 64;
    TileCompression compression = TileCompression::lz4;
    bool layer = false;
    bool full = false;
    BitRate ceiling;

    TilePresentation presentation() const noexcept {
        return layer ? TilePresentation::overlay : TilePresentation::picture;
    }
    /// Worth sending: 64-pixel tiles, some mode offered and a non-empty raster.
    bool isUsable() const noexcept {
        return tileSide == 64 && (layer || full) && largestRaster.width > 0 && largestRaster.height > 0;
    }
    /// The largest raster holds `size` in either orientation.
    bool admits(PixelSize size) const noexcept {
        return (largestRaster.width >= size.width && largestRaster.height >= size.height) ||
               (largestRaster.height >= size.width && largestRaster.width >= size.height);
    }

    friend bool operator==(const BC7Offer&, const BC7Offer&) = default;
};

} // namespace ov

template <>
struct std::hash<ov::BC7Offer> {
    std::size_t operator()(const ov::BC7Offer& o) const noexcept {
        return ov::hashValues(o.largestRaster, o.tileSide, o.compression, o.layer, o.full, o.ceiling);
    }
};
