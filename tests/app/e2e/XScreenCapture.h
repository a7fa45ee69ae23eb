#pragma once

#include "rendering/support/XvfbScreen.h"

#include <optional>
#include <string>

namespace ov::e2e {

/// The whole screen of `display` as the X server holds it: the root window's pixels read in one
/// request. (`xwd -root` is no honest witness once windows carry colormaps of their own, as Qt's do:
/// it then reads the screen window by window and gives a window the window manager has framed
/// black.) None when the display cannot be opened or read.
std::optional<xvfbtest::Screenshot> captureScreen(const std::string& display);

} // namespace ov::e2e
