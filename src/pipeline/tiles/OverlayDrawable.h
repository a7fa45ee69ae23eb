#pragma once

#include "core/blockvideo/PixelRect.h"
#include "core/display/PixelSize.h"
#include "core/format/TileGrid.h"

#include <cstdint>
#include <optional>

namespace ov {

/// The surface at which one computer's tiles are drawn on the stage: the grid's raster scaled down
/// (never up) to fit the stage tile, at least 1 × 1, 4 bytes a pixel.
struct OverlayDrawable {
    static constexpr std::int64_t bytesPerPixel = 4;

    TileGrid grid;
    PixelSize size;

    /// None when a side of the stage tile is zero or less.
    static std::optional<OverlayDrawable> make(const TileGrid& grid, PixelSize stageTile) noexcept;

    std::int64_t byteCount() const noexcept;
    /// A region's rectangle in drawn pixels; neighbouring regions overlap by at most one drawn
    /// pixel and never leave a gap.
    PixelRect rect(std::int64_t region) const noexcept;

    friend bool operator==(const OverlayDrawable&, const OverlayDrawable&) = default;
};

} // namespace ov
