#pragma once

#include <optional>

class QWidget;

namespace ov::ui {

/// What the X11 desktop says about the stage windows, through the window manager's EWMH
/// properties. Each answer is "unknown" (none) where there is no X server (Qt's offscreen
/// platform, a Wayland session without XWayland) or the window manager does not keep the property;
/// callers then take the answer that changes nothing. Main thread only.
namespace StageDesktop {

/// Whether the window is on the desktop shown now (`_NET_WM_DESKTOP` against
/// `_NET_CURRENT_DESKTOP`; a window on all desktops is on it).
std::optional<bool> isOnCurrentDesktop(const QWidget& window);

/// Who holds the keyboard after the program lost it (`_NET_ACTIVE_WINDOW`).
enum class ActiveHolder {
    nobody,      ///< no window is active
    desktop,     ///< a panel, dock, desktop or notification window of the desktop itself
    application, ///< an ordinary window of another program: the person chose it
};
std::optional<ActiveHolder> activeHolder();

} // namespace StageDesktop

} // namespace ov::ui
