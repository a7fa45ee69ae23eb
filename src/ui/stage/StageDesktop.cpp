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
    if (*active == static_cast<std::uint32_t>(XCB_NONE)) {
        return ActiveHolder::nobody;
    }
    return isDesktopPart(c, *active) ? ActiveHolder::desktop : ActiveHolder::application;
}

bool activateAnotherProgram() {
    // The window that had the keyboard before the stage took it, when it is still there; without a
    // window manager nobody else knows it.
    if (returnKeyboardToAnotherProgram()) {
        return true;
    }
    xcb_connection_t* c = xcbcalls::connection();
    if (c == nullptr) {
        return false;
    }
    const xcb_window_t root = xcbcalls::root(c);
    const auto stacking = cardinals(c, root, xcbcalls::atom(c, "_NET_CLIENT_LIST_STACKING", true), XCB_ATOM_WINDOW);
    if (!stacking) {
        return false;
    }
    const auto current = cardinal(c, root, xcbcalls::atom(c, "_NET_CURRENT_DESKTOP", true), XCB_ATOM_CARDINAL);
    const xcb_atom_t desktopAtom = xcbcalls::atom(c, "_NET_WM_DESKTOP", true);
    const xcb_atom_t hidden = xcbcalls::atom(c, "_NET_WM_STATE_HIDDEN", true);
    // Bottom to top: the last fitting window is the topmost. A minimised one stays minimised.
    std::optional<xcb_window_t> chosen;
    for (const std::uint32_t window : *stacking) {
        if (isOurs(window) || isDesktopPart(c, window)) {
            continue;
        }
        const auto states = cardinals(c, window, xcbcalls::atom(c, "_NET_WM_STATE", true), XCB_ATOM_ATOM);
        if (hidden != XCB_ATOM_NONE && states && std::find(states->begin(), states->end(), hidden) != states->end()) {
            continue;
        }
        const auto desktop = cardinal(c, window, desktopAtom, XCB_ATOM_CARDINAL);
        if (current && desktop && *desktop != allDesktops && *desktop != *current) {
            continue;
        }
        chosen = window;
    }
    if (!chosen) {
        return false;
    }
    // From a pager-like tool: honoured as asked.
    constexpr std::uint32_t fromPager = 2;
    xcbwindows::askWindowManager(c, *chosen, xcbcalls::atom(c, "_NET_ACTIVE_WINDOW", true), fromPager, XCB_CURRENT_TIME);
    xcb_flush(c);
    return true;
}

} // namespace ov::ui::StageDesktop
