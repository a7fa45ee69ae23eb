#pragma once

#include "core/common/HashCombine.h"
#include "core/display/BackingScale.h"
#include "core/display/PhysicalSize.h"
#include "core/display/PixelSize.h"
#include "core/display/PointSize.h"
#include "core/format/FormatOffer.h"
#include "core/time/RefreshRate.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace ov {

/// The display's panel and the stage surface on which one computer's picture is shown. A pure value:
/// the lack of a panel is an absent optional panel, never one with zero sizes, and every consumer
/// asks `isUsable` before trusting the sizes.
struct DisplayPanel {
    /// The smallest side, in pixels and points, of a usable surface.
    static constexpr std::int64_t smallestUsableSide = 2;

    PixelSize nativePixelSize;
    PixelSize surfacePixelSize;
    PointSize surfaceSize;
    PointSize desktopSize;
    std::int64_t notchPixelHeight = 0;
    BackingScale scale;
    bool isNativeModeActive = true;
    RefreshRate refreshRate;
    std::optional<PhysicalSize> physicalSize;
    std::optional<PixelSize> surfaceBackingPixelSize;

    DisplayPanel() = default;
    /// An absent `desktopSize` means the surface's own size.
    DisplayPanel(PixelSize nativePixelSize, PixelSize surfacePixelSize, PointSize surfaceSize, BackingScale scale,
                 bool isNativeModeActive, RefreshRate refreshRate, std::optional<PhysicalSize> physicalSize = std::nullopt,
                 std::optional<PointSize> desktopSize = std::nullopt, std::int64_t notchPixelHeight = 0,
                 std::optional<PixelSize> surfaceBackingPixelSize = std::nullopt)
        : nativePixelSize(nativePixelSize), surfacePixelSize(surfacePixelSize), surfaceSize(surfaceSize),
          desktopSize(desktopSize.value_or(surfaceSize)), notchPixelHeight(notchPixelHeight), scale(scale),
          isNativeModeActive(isNativeModeActive), refreshRate(refreshRate), physicalSize(physicalSize),
          surfaceBackingPixelSize(surfaceBackingPixelSize) {}

    bool isUsable() const noexcept;
    /// A square surface is not portrait.
    bool isPortrait() const noexcept { return surfacePixelSize.width < surfacePixelSize.height; }

    /// The offers turned to a portrait surface: landscape maximum sizes are swapped and lose their
    /// hardware-decode promise. On a landscape or square surface the offers come back unchanged.
    std::vector<FormatOffer> oriented(const std::vector<FormatOffer>& offers) const;

    /// Whether a raster a computer announced may be shown here: it fits the native raster, or the
    /// scaled mode's backing store, in either orientation. Empty rasters are refused.
    bool admitsAnnouncedRaster(PixelSize raster) const noexcept;

    /// The backing store's pixel size in a scaled mode, when known and not degenerate.
    std::optional<PixelSize> scaledBackingPixelSize() const noexcept;

    /// The largest stream raster for this panel, limited by `bound` when given; the backing size is
    /// used only when the bound does not cut it and `admitsBacking` accepts it.
    PixelSize streamBound(std::optional<PixelSize> bound,
                          const std::function<bool(PixelSize)>& admitsBacking = nullptr) const;

    /// Whether showing the streamed raster in the scaled mode costs sharpness.
    bool losesSharpnessToScaledMode(std::optional<PixelSize> streaming) const noexcept;

    friend bool operator==(const DisplayPanel&, const DisplayPanel&) = default;
};

} // namespace ov

template <>
struct std::hash<ov::DisplayPanel> {
    std::size_t operator()(const ov::DisplayPanel& panel) const noexcept {
        std::size_t seed = ov::hashValues(panel.nativePixelSize, panel.surfacePixelSize, panel.surfaceSize,
                                          panel.desktopSize, panel.notchPixelHeight, panel.scale,
                                          panel.isNativeModeActive, panel.refreshRate);
        ov::hashCombine(seed, panel.physicalSize ? std::hash<ov::PhysicalSize>{}(*panel.physicalSize) : 0);
        ov::hashCombine(seed, panel.surfaceBackingPixelSize
                                  ? std::hash<ov::PixelSize>{}(*panel.surfaceBackingPixelSize)
                                  : 0);
        return seed;
    }
};
