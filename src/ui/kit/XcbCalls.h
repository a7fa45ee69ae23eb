#pragma once

// The few xcb calls the windows make of the X server Qt is connected to: the connection, the root
// window and atoms. Off X11 (Wayland, the offscreen platform) there is no connection.

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace ov::ui::xcbcalls {

/// Frees an xcb reply, which xcb allocates with malloc.
struct FreeReply {
    void operator()(void* reply) const noexcept { std::free(reply); }
};

/// Qt's own connection to the X server; none off X11.
inline xcb_connection_t* connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

inline xcb_window_t root(xcb_connection_t* c) {
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    return screens.rem > 0 ? screens.data->root : static_cast<xcb_window_t>(XCB_NONE);
}

/// The atom of `name`; with `onlyIfExists` none where no client made it yet (a property nobody set
/// cannot be there).
inline xcb_atom_t atom(xcb_connection_t* c, std::string_view name, bool onlyIfExists = false) {
    const auto cookie =
        xcb_intern_atom(c, onlyIfExists ? 1 : 0, static_cast<std::uint16_t>(name.size()), name.data());
    std::unique_ptr<xcb_intern_atom_reply_t, FreeReply> reply(xcb_intern_atom_reply(c, cookie, nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

} // namespace ov::ui::xcbcalls
