#pragma once

#include "core/common/EnumTokens.h"
#include "core/common/HashCombine.h"
#include "core/display/DisplayPanel.h"
#include "core/display/PhysicalSize.h"
#include "core/display/PixelSize.h"
#include "core/input/StageRect.h"
#include "core/link/LinkKind.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ov {

/// Insets from a screen's edges, in points.
struct PointInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;

    static const PointInsets zero;
    bool operator==(const PointInsets&) const = default;
};
inline constexpr PointInsets PointInsets::zero{};

enum class InterfaceOrientation { portrait, portraitUpsideDown, landscapeLeft, landscapeRight };
template <>
struct EnumTokens<InterfaceOrientation> {
    static constexpr std::array<std::string_view, 4> tokens{"portrait", "portraitUpsideDown", "landscapeLeft",
                                                            "landscapeRight"};
};

/// A touch device's screen as the device reports it.
struct DeviceScreen {
    DeviceKind device = DeviceKind::iPad;
    std::string modelIdentifier;
    double width = 0;
    double height = 0;
    PointInsets safeArea;
    double nativeScale = 0;
    double scale = 0;
    std::int64_t maximumFramesPerSecond = 0;
    InterfaceOrientation orientation = InterfaceOrientation::portrait;
    bool isBuiltIn = true;

    StageRect bounds() const noexcept { return StageRect{0, 0, width, height}; }
    bool operator==(const DeviceScreen&) const = default;
};

/// The screen edge at which an iPhone's camera housing lies in the current orientation.
enum class HousingEdge { top, bottom, left, right };
template <>
struct EnumTokens<HousingEdge> {
    static constexpr std::array<std::string_view, 4> tokens{"top", "bottom", "left", "right"};
};

/// iPhone models without a camera housing at a screen edge.
inline constexpr std::array<std::string_view, 2> iPhonesWithoutHousing{"iPhone12,8", "iPhone14,6"};

std::optional<HousingEdge> housingEdge(DeviceKind device, std::string_view model, InterfaceOrientation orientation);
/// The rectangle without a strip of `depth` (limited to the rectangle's side) at `edge`.
StageRect removingHousing(HousingEdge edge, double depth, const StageRect& rect) noexcept;

struct PanelDensity {
    PanelDensity() = delete;

    /// iPad models whose panels count at 326 pixels per inch.
    static constexpr std::array<std::string_view, 6> iPadMiniModels{"iPad11,1", "iPad11,2", "iPad14,1",
                                                                    "iPad14,2", "iPad16,1", "iPad16,2"};

    static std::optional<double> pixelsPerInch(DeviceKind device, std::string_view model, double scale);
    static std::optional<PhysicalSize> physicalSize(PixelSize pixels, double pixelsPerInch);
};

struct DeviceMemoryBudget {
    DeviceMemoryBudget() = delete;
    /// The byte budget of uncompressed picture surfaces on an iPhone display.
    static constexpr std::int64_t iPhoneRawSurfaceBytes = 100'000'000;
};

/// What a touch device would state to a computer about the view in which it shows the picture.
struct DevicePanelFacts {
    DevicePanelFacts() = delete;

    struct PictureArea {
        StageRect frame;
        PixelSize pixels;
        bool operator==(const PictureArea&) const = default;
    };

    /// The screen without the camera housing's strip.
    static StageRect housingFree(const DeviceScreen& screen);
    static std::optional<PictureArea> pictureArea(const StageRect& view, const DeviceScreen& screen);
    static std::optional<DisplayPanel> panel(const StageRect& view, const DeviceScreen& screen);
};

} // namespace ov

template <>
struct std::hash<ov::PointInsets> {
    std::size_t operator()(const ov::PointInsets& i) const noexcept {
        return ov::hashValues(i.top, i.left, i.bottom, i.right);
    }
};
template <>
struct std::hash<ov::DeviceScreen> {
    std::size_t operator()(const ov::DeviceScreen& s) const noexcept {
        return ov::hashValues(s.device, s.modelIdentifier, s.width, s.height, s.safeArea, s.nativeScale, s.scale,
                              s.maximumFramesPerSecond, s.orientation, s.isBuiltIn);
    }
};
template <>
struct std::hash<ov::DevicePanelFacts::PictureArea> {
    std::size_t operator()(const ov::DevicePanelFacts::PictureArea& a) const noexcept {
        return ov::hashValues(a.frame, a.pixels);
    }
};
