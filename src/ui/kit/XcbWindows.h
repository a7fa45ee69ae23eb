#pragma once

// What the stage's windows read of other windows on the X server Qt is connected to: their 32-bit
// properties, whether one is this program's own or a part of the desktop. Main thread only.

#include <xcb/xcb.h>

class QWidget;

#include <cstdint>
#include <optional>
#include <vector>

namespace ov::ui::xcbwindows {

/// The desktop number that stands for every desktop (`_NET_WM_DESKTOP`).
inline constexpr std::uint32_t allDesktops = 0xFFFFFFFF;

/// The 32-bit values of a window's property; none when the property is absent or of another kind.
std::optional<std::vector<std::uint32_t>> cardinals(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property,
                                                    xcb_atom_t type);

/// The first of them; none when there is none.
std::optional<std::uint32_t> cardinal(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type);

/// Whether the window is one of this program's own.
bool isOurs(xcb_window_t window);

/// Whether the window's type names a part of the desktop (a panel, a dock, a notification, a menu)
/// rather than a program's window.
bool isDesktopPart(xcb_connection_t* c, xcb_window_t window);

/// The X window of a top-level widget; none off X11 or before the window exists.
std::optional<xcb_window_t> windowOf(const QWidget& window);

/// A property of `window` that names one window; none when it is absent.
std::optional<xcb_window_t> windowProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property);

/// Whether a window manager runs: the root names its check window, and that window names itself
/// (a manager that ended leaves the root's property behind, naming a window that is gone).
bool windowManagerRuns(xcb_connection_t* c);

/// The window right below the root that holds `window` (itself when it is one): a window
/// manager's frame, or the window itself without one.
xcb_window_t topLevelOf(xcb_connection_t* c, xcb_window_t window);

/// The root's children, bottom to top: the X server's stacking order.
std::vector<xcb_window_t> stackingOrder(xcb_connection_t* c);

/// The window the X server gives the keyboard to; none when the focus is on no window (none, the
/// pointer's root or the root itself).
std::optional<xcb_window_t> focusedWindow(xcb_connection_t* c);

/// Sends the window manager a request about `window` of kind `type`, as a client message to the
/// root window with up to four 32-bit values (the EWMH and ICCCM requests).
void askWindowManager(xcb_connection_t* c, xcb_window_t window, xcb_atom_t type, std::uint32_t d0,
                      std::uint32_t d1 = 0, std::uint32_t d2 = 0, std::uint32_t d3 = 0);

/// The top-most window the window manager manages and shows on the current desktop (not minimised,
/// not a panel or dock), `besides` left out, from its stacking list; none without such a list or
/// window.
std::optional<xcb_window_t> topManagedWindow(xcb_connection_t* c, xcb_window_t besides = XCB_NONE);

/// The X server's time now (as a client's request for the keyboard is dated), read over a
/// connection of its own to the display Qt uses; none when it cannot be read.
std::optional<xcb_timestamp_t> serverTimeNow();

} // namespace ov::ui::xcbwindows
