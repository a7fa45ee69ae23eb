#pragma once

#include "core/display/DisplayPanel.h"
#include "core/display/PhysicalSize.h"
#include "rendering/panel/ScreenDescription.h"

#include <optional>
#include <span>
#include <string>

namespace ov::rendering {

/// The panel facts of one video surface, computed from a plain description of its screen and the
/// surface's frame; pure, so it runs without a window system. Every unusable input (an empty or
/// non-finite frame, a bad scale, counts beyond 2^31 - 1, a panel that is not usable) gives none.
namespace PanelFactsCalculator {

/// None when the frame or scale is unusable, or any count is out of range.
std::optional<DisplayPanel> panel(const ScreenDescription& screen, const ViewRect& surfaceFrame);
/// The native mode, else the default mode, else the largest one-pixel-per-point mode, else the
/// largest mode; none without a mode of positive size.
std::optional<PixelSize> nativePixelSize(std::span<const DisplayModeDescription> modes);
/// Width and height times the scale, rounded; none when either is not a valid count.
std::optional<PixelSize> pixels(double width, double height, double scale);
/// None unless both sides are finite and positive; a portrait surface gets the shorter side as width.
std::optional<PhysicalSize> physicalSize(double width, double height, bool portrait);
/// The current rate rounded when within 1...1000 Hz, else the screen's maximum frame rate when
/// within 1...1000, else 60 Hz.
RefreshRate refreshRate(const ScreenDescription& screen);

} // namespace PanelFactsCalculator

/// A short text for log lines: "native mode", "scaled mode, backing 3024×1900 px" or
/// "scaled mode, not pixel-exact".
std::string modeDescription(const DisplayPanel& panel);

} // namespace ov::rendering
