#pragma once

#include "core/display/PixelSize.h"
#include "core/display/PointSize.h"
#include "rendering/geometry/ViewRect.h"

#include <cstdint>
#include <vector>

namespace ov::rendering {

/// One display mode of a screen: its size in pixels and in points, and the two flags that matter.
struct DisplayModeDescription {
    static constexpr std::uint32_t defaultModeFlag = 0x0000'0004;
    static constexpr std::uint32_t nativeModeFlag = 0x0200'0000;

    PixelSize pixelSize;
    PointSize pointSize;
    std::uint32_t ioFlags = 0;

    bool operator==(const DisplayModeDescription&) const = default;
};

/// What the panel calculation needs of a screen, read once from the window system. Frames are in
/// global points with y growing upwards (the reader turns the window system's own coordinates), so
/// that the notch band lies at the top, at the frame's largest y.
struct ScreenDescription {
    ViewRect frame;
    double safeAreaTopInset = 0;
    double backingScale = 1;
    std::vector<DisplayModeDescription> modes;
    /// Hertz; 0 when unknown.
    double currentRefreshRate = 0;
    /// 0 when unknown.
    std::int64_t maximumFramesPerSecond = 0;
    /// Width and height of the panel in millimetres; 0 by 0 when unknown.
    double physicalWidthInMillimetres = 0;
    double physicalHeightInMillimetres = 0;

    bool operator==(const ScreenDescription&) const = default;
};

} // namespace ov::rendering
