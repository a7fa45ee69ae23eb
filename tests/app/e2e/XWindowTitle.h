#pragma once

#include <X11/Xlib.h>

#include <optional>
#include <string>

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

} // namespace ov::e2e
