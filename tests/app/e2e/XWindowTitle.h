#pragma once

#include <X11/Xlib.h>

#include <optional>
#include <string>
#include <vector>

namespace ov::e2e {

/// A window's title as the program set it: the UTF-8 one when there is one (a title beyond Latin-1,
/// such as one with a dash, has no other), else the classic name; none without either.
inline std::optional<std::string> windowTitle(Display* connection, Window window) {
    const Atom netName = XInternAtom(connection, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(connection, "UTF8_STRING", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(connection, window, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
            Success &&
        data != nullptr) {
        std::optional<std::string> title;
        if (type == utf8 && format == 8) {
            title = std::string(reinterpret_cast<const char*>(data), count);
        }
        XFree(data);
        if (title) {
            return title;
        }
    }
    char* name = nullptr;
    if (XFetchName(connection, window, &name) != 0 && name != nullptr) {
        std::string title(name);
        XFree(name);
        return title;
    }
    return std::nullopt;
}

/// The titles of every window on the screen that has one.
inline std::vector<std::string> windowTitles(const std::string& display) {
    std::vector<std::string> titles;
    Display* connection = XOpenDisplay(display.c_str());
    if (connection == nullptr) {
        return titles;
    }
    std::vector<Window> pending{DefaultRootWindow(connection)};
    while (!pending.empty() && pending.size() < 10'000) {
        const Window window = pending.back();
        pending.pop_back();
        if (const auto title = windowTitle(connection, window); title && !title->empty()) {
            titles.push_back(*title);
        }
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (XQueryTree(connection, window, &root, &parent, &children, &count) != 0 && children != nullptr) {
            pending.insert(pending.end(), children, children + count);
            XFree(children);
        }
    }
    XCloseDisplay(connection);
    return titles;
}

} // namespace ov::e2e
