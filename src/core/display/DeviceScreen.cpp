/*
 * Works out which part of a device's screen is free of the camera housing and describes it as a
 * picture area or a display panel. `housingFree` finds the housing's edge from device, model and
 * orientation and cuts that edge's safe-area inset from the screen bounds. `pictureArea` and
 * `panel` both intersect the view with that rectangle and round the result to even pixels, so they
 * agree on the surface for the same input. Unusable screens, empty overlaps and sizes out of range
 * give no result.
 */
#include "core/display/DeviceScreen.h"

#include <algorithm>
#include <cmath>

namespace ov {

namespace {

bool contains(const auto& models, std::string_view model) {
    return std::find(models.begin(), models.end(), model) != models.end();
}

/// Both sides at `scale` in pixels, rounded down to even; none for sizes too small or too large.
std::optional<PixelSize> evenPixels(double width, double height, double scale) {
    // The small slack keeps a product that lands just under a whole number from losing a pixel:
    // 2531.9995 still truncates to 2532.
    const double w = width * scale + 0.001;
    const double h = height * scale + 0.001;
    constexpr double limit = 2'147'483'647.0;
    // Tested before the casts, which are undefined for NaN, infinity and values beyond the integer
    // range.
    if (!std::isfinite(w) || !std::isfinite(h) || w >= limit || h >= limit) {
        return std::nullopt;
    }
    const auto wholeWidth = static_cast<std::int64_t>(std::trunc(w));
    const auto wholeHeight = static_cast<std::int64_t>(std::trunc(h));
    // A single pixel would round down to zero, so the smallest side returned is 2.
    if (wholeWidth <= 1 || wholeHeight <= 1) {
        return std::nullopt;
    }
    return PixelSize{wholeWidth - wholeWidth % 2, wholeHeight - wholeHeight % 2};
}

bool isPositiveFinite(double value) { return std::isfinite(value) && value > 0; }

// The callers divide by `nativeScale` later, so it must be positive and finite along with the
// sides.
bool hasUsableScreen(const DeviceScreen& screen) {
    return isPositiveFinite(screen.width) && isPositiveFinite(screen.height) && isPositiveFinite(screen.nativeScale);
}

} // namespace

std::optional<HousingEdge> housingEdge(DeviceKind device, std::string_view model, InterfaceOrientation orientation) {
    if (device != DeviceKind::iPhone || contains(iPhonesWithoutHousing, model)) {
        return std::nullopt;
    }
    // The housing sits at the top in portrait and moves with the turn of the interface, so
    // `landscapeLeft` has it on the right.
    switch (orientation) {
    case InterfaceOrientation::portrait: return HousingEdge::top;
    case InterfaceOrientation::portraitUpsideDown: return HousingEdge::bottom;
    case InterfaceOrientation::landscapeLeft: return HousingEdge::right;
    case InterfaceOrientation::landscapeRight: return HousingEdge::left;
    }
    return std::nullopt;
}

StageRect removingHousing(HousingEdge edge, double depth, const StageRect& r) noexcept {
    switch (edge) {
    case HousingEdge::top: {
        // The depth is limited to the side, so the height ends at zero at worst. Cutting the top
        // or left also moves the origin: a depth of 59 on 393 by 852 leaves y at 59 and a height
        // of 793.
        const double d = std::min(depth, r.height);
        return {r.x, r.y + d, r.width, r.height - d};
    }
    case HousingEdge::bottom: return {r.x, r.y, r.width, r.height - std::min(depth, r.height)};
    case HousingEdge::left: {
        const double d = std::min(depth, r.width);
        return {r.x + d, r.y, r.width - d, r.height};
    }
    case HousingEdge::right: return {r.x, r.y, r.width - std::min(depth, r.width), r.height};
    }
    return r;
}

std::optional<double> PanelDensity::pixelsPerInch(DeviceKind device, std::string_view model, double scale) {
    switch (device) {
    case DeviceKind::computer: return std::nullopt;
    case DeviceKind::iPad: return contains(iPadMiniModels, model) ? 326.0 : 264.0;
    // For an iPhone the scale decides, not the model; for an iPad the scale is ignored.
    case DeviceKind::iPhone: return scale >= 3.0 ? 460.0 : 326.0;
    }
    return std::nullopt;
}

std::optional<PhysicalSize> PanelDensity::physicalSize(PixelSize pixels, double pixelsPerInch) {
    if (!isPositiveFinite(pixelsPerInch)) {
        return std::nullopt;
    }
    // Pixels to inches to millimetres: 2556 pixels at 460 per inch are about 141.1 mm.
    const double width = static_cast<double>(pixels.width) / pixelsPerInch * 25.4;
    const double height = static_cast<double>(pixels.height) / pixelsPerInch * 25.4;
    if (!isPositiveFinite(width) || !isPositiveFinite(height)) {
        return std::nullopt;
    }
    return PhysicalSize{width, height};
}

StageRect DevicePanelFacts::housingFree(const DeviceScreen& screen) {
    const auto edge = housingEdge(screen.device, screen.modelIdentifier, screen.orientation);
    if (!edge) {
        return screen.bounds();
    }
    // Only the inset on the housing's edge counts, so the other safe-area insets stay part of the
    // usable area.
    double inset = 0;
    switch (*edge) {
    case HousingEdge::top: inset = screen.safeArea.top; break;
    case HousingEdge::bottom: inset = screen.safeArea.bottom; break;
    case HousingEdge::left: inset = screen.safeArea.left; break;
    case HousingEdge::right: inset = screen.safeArea.right; break;
    }
    // A negative inset would enlarge the rectangle past the screen, so it counts as no inset, as
    // does one that is not finite.
    if (!std::isfinite(inset) || inset < 0) {
        inset = 0;
    }
    return removingHousing(*edge, inset, screen.bounds());
}

std::optional<DevicePanelFacts::PictureArea> DevicePanelFacts::pictureArea(const StageRect& view,
                                                                          const DeviceScreen& screen) {
    if (!hasUsableScreen(screen)) {
        return std::nullopt;
    }
    const auto area = view.intersection(housingFree(screen));
    if (!area) {
        return std::nullopt;
    }
    const auto pixels = evenPixels(area->width, area->height, screen.nativeScale);
    if (!pixels) {
        return std::nullopt;
    }
    // The sides are converted back from the even pixels so that the rectangle matches them: 393
    // points at scale 3 are 1179 pixels, cut to 1178, or about 392.67 points. The origin stays, so
    // the trimmed strip lies at the far edges.
    return PictureArea{StageRect{area->x, area->y, static_cast<double>(pixels->width) / screen.nativeScale,
                                 static_cast<double>(pixels->height) / screen.nativeScale},
                       *pixels};
}

std::optional<DisplayPanel> DevicePanelFacts::panel(const StageRect& view, const DeviceScreen& screen) {
    if (!hasUsableScreen(screen)) {
        return std::nullopt;
    }
    const auto area = view.intersection(housingFree(screen));
    if (!area) {
        return std::nullopt;
    }
    // The surface leaves out the housing, while the native size covers the whole view.
    const auto surfacePixels = evenPixels(area->width, area->height, screen.nativeScale);
    const auto nativePixels = evenPixels(view.width, view.height, screen.nativeScale);
    if (!surfacePixels || !nativePixels) {
        return std::nullopt;
    }
    // Rounded from the even pixels, so the points follow the trimmed surface: 1178 / 3 = 392.67
    // gives 393.
    const PointSize surfacePoints{
        static_cast<std::int64_t>(std::round(static_cast<double>(surfacePixels->width) / screen.nativeScale)),
        static_cast<std::int64_t>(std::round(static_cast<double>(surfacePixels->height) / screen.nativeScale))};
    const double desktopWidth = std::trunc(view.width + 0.001);
    const double desktopHeight = std::trunc(view.height + 0.001);
    // The bound lies a little below the largest 64-bit integer, which keeps the casts below
    // defined.
    if (!std::isfinite(desktopWidth) || !std::isfinite(desktopHeight) || std::abs(desktopWidth) >= 9.0e18 ||
        std::abs(desktopHeight) >= 9.0e18) {
        return std::nullopt;
    }
    const PointSize desktopPoints{static_cast<std::int64_t>(desktopWidth), static_cast<std::int64_t>(desktopHeight)};
    // A rate outside 1 to 1000, such as an unreported 0, becomes 60.
    const RefreshRate refresh(screen.maximumFramesPerSecond >= 1 && screen.maximumFramesPerSecond <= 1000
                                  ? screen.maximumFramesPerSecond
                                  : 60);
    std::optional<PhysicalSize> physical;
    // The densities describe built-in panels, so another screen gets no physical size. The size is
    // computed from the surface pixels and so leaves out the housing.
    if (screen.isBuiltIn && (screen.device == DeviceKind::iPad || screen.device == DeviceKind::iPhone)) {
        if (const auto ppi = PanelDensity::pixelsPerInch(screen.device, screen.modelIdentifier, screen.scale)) {
            physical = PanelDensity::physicalSize(*surfacePixels, *ppi);
        }
    }
    DisplayPanel panel(*nativePixels, *surfacePixels, surfacePoints, BackingScale{screen.nativeScale}, true, refresh,
                       physical, desktopPoints, 0, std::nullopt);
    // The assembled panel must pass the same test that `CanvasSizing::desktop` applies before
    // using one.
    if (!panel.isUsable()) {
        return std::nullopt;
    }
    return panel;
}

} // namespace ov
