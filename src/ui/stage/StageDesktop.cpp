/*
 * Reads the window manager's properties over X11 to tell whether a window is on the current
 * desktop and what kind of window is active. Both functions give up with no answer as soon as the
 * connection or a property is missing, so a caller can tell "no" from "not known".
 */
#include "ui/stage/StageDesktop.h"

#include "ui/kit/WindowFront.h"
#include "ui/kit/XcbCalls.h"
#include "ui/kit/XcbWindows.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace ov::ui::StageDesktop {

using xcbwindows::allDesktops;
using xcbwindows::cardinal;
using xcbwindows::cardinals;
using xcbwindows::isDesktopPart;
using xcbwindows::isOurs;

std::optional<bool> isOnCurrentDesktop(const QWidget& window) {
    xcb_connection_t* c = xcbcalls::connection();
    const QWindow* handle = window.windowHandle();
    // The platform window is checked before winId() is asked for, because winId() would create one
    // that does not exist yet.
    if (c == nullptr || handle == nullptr || handle->handle() == nullptr) {
        return std::nullopt;
    }
    const auto current =
        cardinal(c, xcbcalls::root(c), xcbcalls::atom(c, "_NET_CURRENT_DESKTOP", true), XCB_ATOM_CARDINAL);
    const auto own = cardinal(c, static_cast<xcb_window_t>(handle->winId()), xcbcalls::atom(c, "_NET_WM_DESKTOP", true),
                              XCB_ATOM_CARDINAL);
    if (!current || !own) {
        return std::nullopt;
    }
    return *own == allDesktops || *own == *current;
}

std::optional<ActiveHolder> activeHolder() {
    xcb_connection_t* c = xcbcalls::connection();
    if (c == nullptr) {
        return std::nullopt;
    }
    const auto active = cardinal(c, xcbcalls::root(c), xcbcalls::atom(c, "_NET_ACTIVE_WINDOW", true), XCB_ATOM_WINDOW);
    if (!active) {
        return std::nullopt;
    }
    // A property that is there but names no window means that nobody is active; a missing
    // property, handled above, means that nothing is known.
    if (*active == static_cast<std::uint32_t>(XCB_NONE)) {
        return ActiveHolder::nobody;
    }
    return isDesktopPart(c, *active) ? ActiveHolder::desktop : ActiveHolder::application;
}

} // namespace ov::ui::StageDesktop
