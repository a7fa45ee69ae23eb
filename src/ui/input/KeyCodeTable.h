#pragma once

#include "core/input/KeyUsage.h"

#include <cstdint>
#include <optional>

namespace ov::ui {

/// Which key of the keyboard a key event of this machine's window system names, as the USB HID
/// usage that the keyboard-and-mouse messages carry. The physical key decides, not the layout:
/// the computer applies its own layout, as it would to a keyboard plugged into it.
namespace KeyCodeTable {

/// The key of an X11 key code (the kernel's evdev code plus 8, which Qt reports as the native scan
/// code on X11 and Wayland); none for codes no keyboard key has.
std::optional<KeyUsage> fromX11KeyCode(std::uint32_t keyCode) noexcept;

/// The key of a Qt key value, for events without a scan code (synthetic events, platforms that do
/// not report one): printable keys by the US layout, named keys by name; none otherwise.
std::optional<KeyUsage> fromQtKey(int key);

} // namespace KeyCodeTable

} // namespace ov::ui
