#include "ui/kit/XcbWindows.h"

#include "ui/kit/XcbCalls.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstring>
#include <memory>

namespace ov::ui::xcbwindows {

std::optional<std::vector<std::uint32_t>> cardinals(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property,
                                                    xcb_atom_t type) {
    if (property == XCB_ATOM_NONE) {
        return std::nullopt;
    }
    const auto cookie = xcb_get_property(c, 0, window, property, type, 0, 4096);
    std::unique_ptr<xcb_get_property_reply_t, xcbcalls::FreeReply> reply(xcb_get_property_reply(c, cookie, nullptr));
    if (!reply || reply->type == XCB_ATOM_NONE || reply->format != 32) {
        return std::nullopt;
    }
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    return std::vector<std::uint32_t>(values, values + count);
}

std::optional<std::uint32_t> cardinal(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
    const auto values = cardinals(c, window, property, type);
    if (!values || values->empty()) {
        return std::nullopt;
    }
    return values->front();
}

bool isOurs(xcb_window_t window) {
    for (QWindow* ours : QGuiApplication::allWindows()) {
        if (ours->handle() != nullptr && static_cast<xcb_window_t>(ours->winId()) == window) {
            return true;
        }
    }
    return false;
}

bool isDesktopPart(xcb_connection_t* c, xcb_window_t window) {
    const auto types = cardinals(c, window, xcbcalls::atom(c, "_NET_WM_WINDOW_TYPE", true), XCB_ATOM_ATOM);
    if (!types) {
        return false;
    }
    for (const char* name : {"_NET_WM_WINDOW_TYPE_DOCK", "_NET_WM_WINDOW_TYPE_DESKTOP",
                             "_NET_WM_WINDOW_TYPE_NOTIFICATION", "_NET_WM_WINDOW_TYPE_TOOLTIP",
                             "_NET_WM_WINDOW_TYPE_POPUP_MENU", "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU"}) {
        const xcb_atom_t wanted = xcbcalls::atom(c, name, true);
        if (wanted != XCB_ATOM_NONE && std::find(types->begin(), types->end(), wanted) != types->end()) {
            return true;
        }
    }
    return false;
}

std::optional<xcb_window_t> windowOf(const QWidget& window) {
    const QWindow* handle = window.windowHandle();
    if (handle == nullptr || handle->handle() == nullptr) {
        return std::nullopt;
    }
    return static_cast<xcb_window_t>(handle->winId());
}

std::optional<xcb_window_t> windowProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property) {
    const auto cookie = xcb_get_property(c, 0, window, property, XCB_ATOM_WINDOW, 0, 1);
    std::unique_ptr<xcb_get_property_reply_t, xcbcalls::FreeReply> reply(xcb_get_property_reply(c, cookie, nullptr));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4) {
        return std::nullopt;
    }
    return *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
}

bool windowManagerRuns(xcb_connection_t* c) {
    const xcb_atom_t check = xcbcalls::atom(c, "_NET_SUPPORTING_WM_CHECK");
    const auto named = windowProperty(c, xcbcalls::root(c), check);
    return named && windowProperty(c, *named, check) == named;
}

xcb_window_t topLevelOf(xcb_connection_t* c, xcb_window_t window) {
    const xcb_window_t root = xcbcalls::root(c);
    xcb_window_t current = window;
    // Deep enough for any window manager's frames; a tree that deep is not one.
    for (int depth = 0; depth < 16; ++depth) {
        std::unique_ptr<xcb_query_tree_reply_t, xcbcalls::FreeReply> tree(
            xcb_query_tree_reply(c, xcb_query_tree(c, current), nullptr));
        if (!tree || tree->parent == root || tree->parent == XCB_NONE) {
            return current;
        }
        current = tree->parent;
    }
    return current;
}

std::vector<xcb_window_t> stackingOrder(xcb_connection_t* c) {
    std::unique_ptr<xcb_query_tree_reply_t, xcbcalls::FreeReply> tree(
        xcb_query_tree_reply(c, xcb_query_tree(c, xcbcalls::root(c)), nullptr));
    if (!tree) {
        return {};
    }
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    return {children, children + xcb_query_tree_children_length(tree.get())};
}

std::optional<xcb_window_t> focusedWindow(xcb_connection_t* c) {
    std::unique_ptr<xcb_get_input_focus_reply_t, xcbcalls::FreeReply> reply(
        xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    if (!reply || reply->focus == XCB_NONE || reply->focus == XCB_INPUT_FOCUS_POINTER_ROOT ||
        reply->focus == xcbcalls::root(c)) {
        return std::nullopt;
    }
    return reply->focus;
}

void askWindowManager(xcb_connection_t* c, xcb_window_t window, xcb_atom_t type, std::uint32_t d0, std::uint32_t d1,
                      std::uint32_t d2, std::uint32_t d3) {
    xcb_client_message_event_t message;
    std::memset(&message, 0, sizeof message);
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = type;
    message.data.data32[0] = d0;
    message.data.data32[1] = d1;
    message.data.data32[2] = d2;
    message.data.data32[3] = d3;
    xcb_send_event(c, 0, xcbcalls::root(c), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
}

std::optional<xcb_window_t> topManagedWindow(xcb_connection_t* c, xcb_window_t besides) {
    const xcb_window_t root = xcbcalls::root(c);
    const auto stacking = cardinals(c, root, xcbcalls::atom(c, "_NET_CLIENT_LIST_STACKING", true), XCB_ATOM_WINDOW);
    if (!stacking) {
        return std::nullopt;
    }
    const auto current = cardinal(c, root, xcbcalls::atom(c, "_NET_CURRENT_DESKTOP", true), XCB_ATOM_CARDINAL);
    const xcb_atom_t desktopAtom = xcbcalls::atom(c, "_NET_WM_DESKTOP", true);
    const xcb_atom_t stateAtom = xcbcalls::atom(c, "_NET_WM_STATE", true);
    const xcb_atom_t hidden = xcbcalls::atom(c, "_NET_WM_STATE_HIDDEN", true);
    // Top to bottom: the first that fits is the top-most. A minimised one stays minimised.
    for (auto it = stacking->rbegin(); it != stacking->rend(); ++it) {
        const xcb_window_t window = *it;
        if (window == besides || isDesktopPart(c, window)) {
            continue;
        }
        std::unique_ptr<xcb_get_window_attributes_reply_t, xcbcalls::FreeReply> attributes(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) {
            continue;
        }
        const auto states = cardinals(c, window, stateAtom, XCB_ATOM_ATOM);
        if (hidden != XCB_ATOM_NONE && states && std::find(states->begin(), states->end(), hidden) != states->end()) {
            continue;
        }
        const auto desktop = cardinal(c, window, desktopAtom, XCB_ATOM_CARDINAL);
        if (current && desktop && *desktop != allDesktops && *desktop != *current) {
            continue;
        }
        return window;
    }
    return std::nullopt;
}

std::optional<xcb_timestamp_t> serverTimeNow() {
    // A connection of its own: on Qt's the answer would be read by Qt's event reader, not here.
    // The time comes with the notice of a change to a property of a window nobody sees.
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> own(xcb_connect(nullptr, nullptr), &xcb_disconnect);
    if (!own || xcb_connection_has_error(own.get()) != 0) {
        return std::nullopt;
    }
    xcb_connection_t* c = own.get();
    const xcb_window_t window = xcb_generate_id(c);
    const std::uint32_t events[] = {XCB_EVENT_MASK_PROPERTY_CHANGE};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, xcbcalls::root(c), -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, events);
    xcb_change_property(c, XCB_PROP_MODE_APPEND, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_flush(c);
    std::optional<xcb_timestamp_t> time;
    while (!time) {
        std::unique_ptr<xcb_generic_event_t, xcbcalls::FreeReply> event(xcb_wait_for_event(c));
        if (!event) {
            break;
        }
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            time = reinterpret_cast<const xcb_property_notify_event_t*>(event.get())->time;
        }
    }
    return time;
}

} // namespace ov::ui::xcbwindows
