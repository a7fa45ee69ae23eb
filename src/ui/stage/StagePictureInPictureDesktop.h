#pragma once

#include <cstdint>
#include <optional>

class QWidget;

namespace ov::ui {

/// The small floating window's manners on the X11 desktop, through the window manager's EWMH
/// properties. Off X11 (Qt's offscreen platform, Wayland without XWayland) each does nothing and
/// answers none. Main thread only.
namespace StagePictureInPictureDesktop {

/// The desktop number that stands for every desktop (`_NET_WM_DESKTOP`).
inline constexpr std::uint32_t allDesktops = 0xFFFFFFFF;

/// Keeps `window` on every desktop (sticky, desktop 0xFFFFFFFF) or, with `on` false, on the
/// current one only: written on the window itself while it is not mapped, no window manager runs
/// or the window bypasses it, asked of the window manager while it manages the window. Nothing for a window not made yet.
void keepOnAllDesktops(QWidget& window, bool on);

/// The window that holds the keyboard now when it is an ordinary window of another program
/// (`_NET_ACTIVE_WINDOW`); none when nobody, this program or a part of the desktop holds it.
std::optional<std::uint32_t> keyboardHolder();

/// Gives the keyboard back to `window`, which held it before: only while this program or nobody
/// holds it now, and only when that window is still shown (managed, mapped and not minimised), so
/// that no window a person put away comes back. False when nothing was asked.
bool giveKeyboardBack(std::uint32_t window);

} // namespace StagePictureInPictureDesktop

} // namespace ov::ui
