#include "ui/stage/StagePictureInPictureDesktop.h"

#include "ui/kit/XcbCalls.h"
#include "ui/kit/XcbWindows.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace ov::ui::StagePictureInPictureDesktop {

namespace {

using xcbcalls::FreeReply;
using xcbwindows::cardinals;
using xcbwindows::isDesktopPart;
using xcbwindows::isOurs;


bool contains(const std::optional<std::vector<std::uint32_t>>& list, std::uint32_t value) {
    return list && std::find(list->begin(), list->end(), value) != list->end();
}

std::optional<xcb_window_t> activeWindow(xcb_connection_t* c) {
    const auto active = cardinals(c, xcbcalls::root(c), xcbcalls::atom(c, "_NET_ACTIVE_WINDOW", true), XCB_ATOM_WINDOW);
    if (!active || active->empty() || active->front() == XCB_NONE) {
        return std::nullopt;
    }
    return active->front();
}

/// Whether a person can see the window now: the window manager still manages it, it is mapped,
/// and neither EWMH nor ICCCM says it is minimised.
bool isShown(xcb_connection_t* c, xcb_window_t window) {
    const auto managed = cardinals(c, xcbcalls::root(c), xcbcalls::atom(c, "_NET_CLIENT_LIST", true), XCB_ATOM_WINDOW);
    if (managed && !contains(managed, window)) {
        return false;
    }
    const auto cookie = xcb_get_window_attributes(c, window);
    std::unique_ptr<xcb_get_window_attributes_reply_t, FreeReply> attributes(
        xcb_get_window_attributes_reply(c, cookie, nullptr));
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) {
        return false;
    }
    const xcb_atom_t hidden = xcbcalls::atom(c, "_NET_WM_STATE_HIDDEN", true);
    if (hidden != XCB_ATOM_NONE &&
        contains(cardinals(c, window, xcbcalls::atom(c, "_NET_WM_STATE", true), XCB_ATOM_ATOM), hidden)) {
        return false;
    }
    const xcb_atom_t wmState = xcbcalls::atom(c, "WM_STATE", true);
    const auto icccm = cardinals(c, window, wmState, wmState);
    constexpr std::uint32_t iconicState = 3;
    return !(icccm && !icccm->empty() && icccm->front() == iconicState);
}

/// The source indication of a request: a pager-like tool, whose requests are honoured as asked.
constexpr std::uint32_t fromPager = 2;

} // namespace

void keepOnAllDesktops(QWidget& window, bool on) {
    xcb_connection_t* c = xcbcalls::connection();
    const QWindow* handle = window.windowHandle();
    // A window not made yet starts without either; Qt may make the window anew when its flags or
    // its translucency change, so the id is read at each call.
    if (c == nullptr || handle == nullptr || handle->handle() == nullptr) {
        return;
    }
    const auto id = static_cast<xcb_window_t>(handle->winId());
    const xcb_atom_t desktop = xcbcalls::atom(c, "_NET_WM_DESKTOP");
    const xcb_atom_t state = xcbcalls::atom(c, "_NET_WM_STATE");
    const xcb_atom_t sticky = xcbcalls::atom(c, "_NET_WM_STATE_STICKY");
    const bool managed =
        window.isVisible() && !window.windowFlags().testFlag(Qt::BypassWindowManagerHint) &&
        cardinals(c, xcbcalls::root(c), xcbcalls::atom(c, "_NET_SUPPORTING_WM_CHECK", true), XCB_ATOM_WINDOW);
    if (managed) {
        // A managed window's state is the window manager's to change, on request.
        std::uint32_t wanted = allDesktops;
        if (!on) {
            const auto shown =
                cardinals(c, xcbcalls::root(c), xcbcalls::atom(c, "_NET_CURRENT_DESKTOP", true), XCB_ATOM_CARDINAL);
            wanted = shown && !shown->empty() ? shown->front() : 0;
        }
        xcbwindows::askWindowManager(c, id, desktop, wanted, fromPager);
        constexpr std::uint32_t remove = 0;
        constexpr std::uint32_t add = 1;
        xcbwindows::askWindowManager(c, id, state, on ? add : remove, sticky, 0, fromPager);
    } else {
        // Read by a window manager when the window is mapped (Qt keeps the states it did not set),
        // and the window's own word on a desktop without one or for a window it does not manage.
        auto states = cardinals(c, id, state, XCB_ATOM_ATOM).value_or(std::vector<std::uint32_t>{});
        std::erase(states, sticky);
        if (on) {
            states.push_back(sticky);
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, desktop, XCB_ATOM_CARDINAL, 32, 1, &allDesktops);
        } else {
            xcb_delete_property(c, id, desktop);
        }
        if (states.empty()) {
            xcb_delete_property(c, id, state);
        } else {
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32,
                                static_cast<std::uint32_t>(states.size()), states.data());
        }
    }
    xcb_flush(c);
}

std::optional<std::uint32_t> keyboardHolder() {
    xcb_connection_t* c = xcbcalls::connection();
    if (c == nullptr) {
        return std::nullopt;
    }
    const auto active = activeWindow(c);
    if (!active || isOurs(*active) || isDesktopPart(c, *active)) {
        return std::nullopt;
    }
    return *active;
}

bool giveKeyboardBack(std::uint32_t window) {
    xcb_connection_t* c = xcbcalls::connection();
    if (c == nullptr) {
        return false;
    }
    const auto active = activeWindow(c);
    // It has the keyboard still, or a person gave it to another program meanwhile: theirs to keep.
    if (active && (*active == window || (!isOurs(*active) && !isDesktopPart(c, *active)))) {
        return false;
    }
    if (!isShown(c, window)) {
        return false;
    }
    xcbwindows::askWindowManager(c, window, xcbcalls::atom(c, "_NET_ACTIVE_WINDOW"), fromPager, XCB_CURRENT_TIME);
    xcb_flush(c);
    return true;
}

} // namespace ov::ui::StagePictureInPictureDesktop
