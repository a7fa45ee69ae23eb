/*
 * Works out from a screen description and a surface's frame how many native pixels the surface
 * covers, together with its point size, physical size, refresh rate and the rows lost to the
 * notch. The panel method drives the rest: it finds the native size, turns it to the screen's
 * orientation, cuts off the notch and scales the surface's points to native pixels. Sizes that
 * can't be represented lead to no panel, while a missing mode list, physical size or refresh rate
 * has a fallback or is left out.
 */
#include "rendering/panel/PanelFactsCalculator.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ov::rendering {

namespace {

constexpr double largestCount = 2'147'483'647.0;

/// Rounded half away from zero; none when not finite or outside 0...2^31 - 1.
std::optional<std::int64_t> validCount(double value) {
    // Rounding comes before the range check, so -0.4 counts as 0 while -0.5 becomes -1 and is
    // refused. Infinities and NaN pass through the rounding and are caught by the finite test.
    const double rounded = std::round(value);
    if (!std::isfinite(rounded) || rounded < 0 || rounded > largestCount) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(rounded);
}

bool isPositiveFinite(double value) { return std::isfinite(value) && value > 0; }

} // namespace

// Points times scale, rounded on each side: 1440 by 900 at scale 2 gives 2880 by 1800. One side
// out of range voids both.
std::optional<PixelSize> PanelFactsCalculator::pixels(double width, double height, double scale) {
    const auto w = validCount(width * scale);
    const auto h = validCount(height * scale);
    if (!w || !h) {
        return std::nullopt;
    }
    return PixelSize{*w, *h};
}

std::optional<PixelSize> PanelFactsCalculator::nativePixelSize(std::span<const DisplayModeDescription> modes) {
    std::vector<const DisplayModeDescription*> kept;
    for (const auto& mode : modes) {
        if (mode.pixelSize.width > 0 && mode.pixelSize.height > 0) {
            kept.push_back(&mode);
        }
    }
    // The flag is the outer loop, so a native mode late in the list still beats a default mode at
    // its start. Among modes with the same flag the first wins.
    for (const std::uint32_t flag : {DisplayModeDescription::nativeModeFlag, DisplayModeDescription::defaultModeFlag}) {
        for (const auto* mode : kept) {
            if ((mode->ioFlags & flag) != 0) {
                return mode->pixelSize;
            }
        }
    }
    std::vector<const DisplayModeDescription*> onePerPoint;
    for (const auto* mode : kept) {
        // Scaled modes can have more pixels than the panel, so those with one pixel per point are
        // preferred. A mode of 3840 pixels over 1920 points loses to one of 2560 over 2560. Only
        // widths are compared.
        if (mode->pixelSize.width == mode->pointSize.width) {
            onePerPoint.push_back(mode);
        }
    }
    const auto& candidates = onePerPoint.empty() ? kept : onePerPoint;
    const DisplayModeDescription* best = nullptr;
    for (const auto* mode : candidates) {
        // The strict comparison keeps the earlier of two modes with equal pixel counts.
        if (best == nullptr || mode->pixelSize.pixelCount() > best->pixelSize.pixelCount()) {
            best = mode;
        }
    }
    if (best == nullptr) {
        return std::nullopt;
    }
    return best->pixelSize;
}

std::optional<PhysicalSize> PanelFactsCalculator::physicalSize(double width, double height, bool portrait) {
    if (!isPositiveFinite(width) || !isPositiveFinite(height)) {
        return std::nullopt;
    }
    // The reported order of the sides doesn't matter: 344 by 194 becomes 194 by 344 for a portrait
    // screen.
    const double shorter = std::min(width, height);
    const double longer = std::max(width, height);
    return portrait ? PhysicalSize{shorter, longer} : PhysicalSize{longer, shorter};
}

RefreshRate PanelFactsCalculator::refreshRate(const ScreenDescription& screen) {
    const double current = screen.currentRefreshRate;
    if (std::isfinite(current)) {
        // A rate of 59.94 becomes 60. Zero, or a value such as 0.4 that rounds to zero, falls
        // through to the screen's maximum, and if that is out of range too, to 60 Hz.
        const double rounded = std::round(current);
        if (rounded >= 1 && rounded <= 1000) {
            return RefreshRate(static_cast<std::int64_t>(rounded));
        }
    }
    if (screen.maximumFramesPerSecond >= 1 && screen.maximumFramesPerSecond <= 1000) {
        return RefreshRate(screen.maximumFramesPerSecond);
    }
    return RefreshRate::sixtyHertz;
}

std::optional<DisplayPanel> PanelFactsCalculator::panel(const ScreenDescription& screen, const ViewRect& surfaceFrame) {
    const ViewRect s = screen.frame.standardized();
    const ViewRect f = surfaceFrame.standardized();
    // The later steps divide by the screen's width and height, so both must be positive. The
    // surface may be empty here; its sizes are checked again when rounded.
    if (!isPositiveFinite(s.width) || !isPositiveFinite(s.height) || !std::isfinite(f.width) ||
        !std::isfinite(f.height) || !std::isfinite(f.minY()) || !isPositiveFinite(screen.backingScale)) {
        return std::nullopt;
    }
    const double scale = screen.backingScale;
    const auto screenPixels = pixels(s.width, s.height, scale);
    if (!screenPixels) {
        return std::nullopt;
    }
    // Without a usable mode, the screen's current backing size stands in for the native one.
    PixelSize native = nativePixelSize(screen.modes).value_or(*screenPixels);
    const bool screenIsPortrait = s.height > s.width;
    {
        // Modes may list their sides in the other orientation, so the native size is turned to
        // match the screen's frame before anything is scaled by it.
        const std::int64_t longer = std::max(native.width, native.height);
        const std::int64_t shorter = std::min(native.width, native.height);
        native = screenIsPortrait ? PixelSize{shorter, longer} : PixelSize{longer, shorter};
    }
    const double natW = static_cast<double>(native.width);
    const double natH = static_cast<double>(native.height);

    const double notch = std::isfinite(screen.safeAreaTopInset) ? std::clamp(screen.safeAreaTopInset, 0.0, s.height) : 0.0;
    // The top edge is maxY here, as y grows upwards in these frames. On a screen 982 high with a
    // notch of 32, the band runs from 950 to 982: a full-screen surface overlaps it by 32, one
    // whose top is at 950 by 0.
    const double overlap = std::max(0.0, std::min(s.maxY(), f.maxY()) - std::max(f.minY(), s.maxY() - notch));

    const auto pointWidth = validCount(std::min(s.width, f.width));
    const auto pointHeight = validCount(std::min(s.height - notch, f.height - overlap));
    if (!pointWidth || !pointHeight) {
        return std::nullopt;
    }
    // Scales by the share of the screen covered: 756 of 1512 points on a panel 3024 pixels wide
    // gives 1512 pixels.
    const auto pixelWidth = validCount(natW * static_cast<double>(*pointWidth) / s.width);
    const auto pixelHeight = validCount(natH * static_cast<double>(*pointHeight) / s.height);
    const auto notchPixels = validCount(notch * natH / s.height);
    const auto desktopWidth = validCount(s.width);
    const auto desktopHeight = validCount(s.height - notch);
    if (!pixelWidth || !pixelHeight || !notchPixels || !desktopWidth || !desktopHeight) {
        return std::nullopt;
    }
    // With 1964 native rows over 982 points, a notch of 32 points takes 64 rows and leaves 1900.
    // Notch and surface heights are rounded separately, so the minimum below keeps the surface
    // within the rows that are left.
    const std::int64_t nativeBelowNotch = std::max<std::int64_t>(native.height - *notchPixels, 0);
    const PixelSize surfacePixels{std::min(*pixelWidth, native.width), std::min(*pixelHeight, nativeBelowNotch)};

    std::optional<PhysicalSize> physical;
    // The surface gets the same share of the panel's millimetres as of its native pixels. The
    // checks for positive native sides guard the divisions by them.
    if (const auto whole = physicalSize(screen.physicalWidthInMillimetres, screen.physicalHeightInMillimetres,
                                        screenIsPortrait);
        whole && native.width > 0 && native.height > 0) {
        physical = PhysicalSize{static_cast<double>(surfacePixels.width) * whole->widthInMillimetres / natW,
                                static_cast<double>(surfacePixels.height) * whole->heightInMillimetres / natH};
    }
    // Compared after the native size was turned, so a portrait screen isn't taken for a scaled one
    // merely because its modes are listed as landscape.
    const bool nativeActive = *screenPixels == native;
    std::optional<PixelSize> backing;
    if (!nativeActive) {
        // Needed just for scaled modes, where the surface's backing pixels differ from the native
        // pixels it covers.
        backing = pixels(static_cast<double>(*pointWidth), static_cast<double>(*pointHeight), scale);
    }
    DisplayPanel result(PixelSize{native.width, nativeBelowNotch}, surfacePixels, PointSize{*pointWidth, *pointHeight},
                        BackingScale{scale}, nativeActive, refreshRate(screen), physical,
                        PointSize{*desktopWidth, *desktopHeight}, *notchPixels, backing);
    if (!result.isUsable()) {
        return std::nullopt;
    }
    return result;
}

std::string modeDescription(const DisplayPanel& panel) {
    if (panel.isNativeModeActive) {
        return "native mode";
    }
    // A backing that is missing or under 2 pixels on either side gets the last description
    // instead.
    if (const auto& backing = panel.surfaceBackingPixelSize; backing && backing->width >= 2 && backing->height >= 2) {
        return "scaled mode, backing " + backing->description();
    }
    return "scaled mode, not pixel-exact";
}

} // namespace ov::rendering
