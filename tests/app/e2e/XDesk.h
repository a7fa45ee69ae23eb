#pragma once

#include "app/e2e/XWindowTitle.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

namespace ov::e2e {

/// The X server's keyboard and pointer and the program's windows, as a person sees and uses them
/// on a test's virtual screen.
class XDesk {
public:
    struct Place {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        Window window = 0;
    };

    explicit XDesk(const std::string& display) : connection_(XOpenDisplay(display.c_str())) {
        // A window may go while the tree is walked (a program that quit, a menu): Xlib's own
        // handler would end the test's process over it.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    ~XDesk() {
        if (connection_ != nullptr) {
            XCloseDisplay(connection_);
        }
    }
    XDesk(const XDesk&) = delete;
    XDesk& operator=(const XDesk&) = delete;

    bool isOpen() const { return connection_ != nullptr; }
    /// Clicks with `button` (1 the left, 3 the right) at the place on the screen.
    void clickAt(int x, int y, unsigned button = 1) {
        XTestFakeMotionEvent(connection_, -1, x, y, CurrentTime);
        settle();
        XTestFakeButtonEvent(connection_, button, True, CurrentTime);
        settle();
        XTestFakeButtonEvent(connection_, button, False, CurrentTime);
        settle();
    }
    /// Presses the keys in order and lets them go in the reverse order.
    void press(std::initializer_list<KeySym> chord) {
        for (const KeySym symbol : chord) {
            XTestFakeKeyEvent(connection_, XKeysymToKeycode(connection_, symbol), True, CurrentTime);
            settle();
        }
        for (auto symbol = std::rbegin(chord); symbol != std::rend(chord); ++symbol) {
            XTestFakeKeyEvent(connection_, XKeysymToKeycode(connection_, *symbol), False, CurrentTime);
            settle();
        }
    }
    /// The viewable window titled `title`, in the screen's coordinates.
    std::optional<Place> windowTitled(const std::string& title) {
        return search(DefaultRootWindow(connection_), [&](const std::string& name) { return name == title; });
    }
    /// The viewable window whose title begins with `start`.
    std::optional<Place> windowTitleStarting(const std::string& start) {
        return search(DefaultRootWindow(connection_), [&](const std::string& name) { return name.starts_with(start); });
    }
    /// The viewable dialog window (a question or an alert) titled `title`: the program titles its
    /// questions with its own name, as its stage window may be.
    std::optional<Place> dialogTitled(const std::string& title) {
        return search(DefaultRootWindow(connection_), [&](const std::string& name) { return name == title; },
                      [&](Window window) { return isDialog(window); });
    }
    /// The window titled `title` once it is viewable, for at most `timeout`.
    std::optional<Place> awaitWindow(const std::string& title, std::chrono::milliseconds timeout) {
        const auto until = std::chrono::steady_clock::now() + timeout;
        auto found = windowTitled(title);
        while (!found && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            found = windowTitled(title);
        }
        return found;
    }

private:
    std::optional<Place> search(Window window, const std::function<bool(const std::string&)>& matches,
                                const std::function<bool(Window)>& kind = {}) {
        if (const auto name = titleOf(window)) {
            const bool found = matches(*name) && (!kind || kind(window));
            XWindowAttributes attributes{};
            if (found && XGetWindowAttributes(connection_, window, &attributes) != 0 &&
                attributes.map_state == IsViewable) {
                int x = 0;
                int y = 0;
                Window child = 0;
                XTranslateCoordinates(connection_, window, DefaultRootWindow(connection_), 0, 0, &x, &y, &child);
                return Place{x, y, attributes.width, attributes.height, window};
            }
        }
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (XQueryTree(connection_, window, &root, &parent, &children, &count) == 0) {
            return std::nullopt;
        }
        std::optional<Place> found;
        for (unsigned index = 0; index < count && !found; ++index) {
            found = search(children[index], matches, kind);
        }
        if (children != nullptr) {
            XFree(children);
        }
        return found;
    }
    std::optional<std::string> titleOf(Window window) { return windowTitle(connection_, window); }
    /// Whether the window says it is a dialog (`_NET_WM_WINDOW_TYPE_DIALOG`).
    bool isDialog(Window window) {
        const Atom typeProperty = XInternAtom(connection_, "_NET_WM_WINDOW_TYPE", False);
        const Atom dialog = XInternAtom(connection_, "_NET_WM_WINDOW_TYPE_DIALOG", False);
        Atom actualType = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long remaining = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(connection_, window, typeProperty, 0, 16, False, XA_ATOM, &actualType, &format, &count,
                               &remaining, &data) != Success ||
            data == nullptr) {
            return false;
        }
        bool found = false;
        if (format == 32) {
            const auto* types = reinterpret_cast<const Atom*>(data);
            for (unsigned long index = 0; index < count && !found; ++index) {
                found = types[index] == dialog;
            }
        }
        XFree(data);
        return found;
    }
    void settle() {
        XSync(connection_, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
    }

    Display* connection_;
};

} // namespace ov::e2e
