#pragma once

// Another program on the test's screen, the one a person works in: an ordinary titled window on an
// X connection of its own, which the window manager manages, stacks and focuses as any program's;
// or a real terminal (xterm), which the window manager maps and focuses as a person's terminal.

#include "app/e2e/XWindowManager.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ov::e2e {

class XOtherProgram {
public:
    explicit XOtherProgram(const std::string& display) : connection_(XOpenDisplay(display.c_str())) {}
    ~XOtherProgram() {
        if (connection_ != nullptr) {
            XCloseDisplay(connection_);
        }
    }
    XOtherProgram(const XOtherProgram&) = delete;
    XOtherProgram& operator=(const XOtherProgram&) = delete;

    bool isOpen() const { return connection_ != nullptr; }

    /// Maps a light window titled `title` at `x`, `y` that takes the keyboard when clicked and counts
    /// the keys it receives.
    Window open(const std::string& title, int x, int y, int width, int height) {
        const int screen = DefaultScreen(connection_);
        window_ = XCreateSimpleWindow(connection_, RootWindow(connection_, screen), x, y,
                                      static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                                      BlackPixel(connection_, screen), WhitePixel(connection_, screen));
        XStoreName(connection_, window_, title.c_str());
        const Atom utf8 = XInternAtom(connection_, "UTF8_STRING", False);
        XChangeProperty(connection_, window_, XInternAtom(connection_, "_NET_WM_NAME", False), utf8, 8,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(title.c_str()),
                        static_cast<int>(title.size()));
        XWMHints hints{};
        hints.flags = InputHint | StateHint;
        hints.input = True;
        hints.initial_state = NormalState;
        XSetWMHints(connection_, window_, &hints);
        // Placed where it asks, as a program that remembers its place is.
        XSizeHints size{};
        size.flags = USPosition | USSize;
        size.x = x;
        size.y = y;
        size.width = width;
        size.height = height;
        XSetWMNormalHints(connection_, window_, &size);
        // The keys it receives are counted, as a terminal's shell would read them.
        XSelectInput(connection_, window_, KeyPressMask);
        XMapRaised(connection_, window_);
        XSync(connection_, False);
        return window_;
    }

    Window window() const { return window_; }

    /// The keys pressed in the window since the last call.
    int keysPressed() {
        XSync(connection_, False);
        int keys = 0;
        while (XPending(connection_) > 0) {
            XEvent event{};
            XNextEvent(connection_, &event);
            keys += event.type == KeyPress && event.xkey.window == window_ ? 1 : 0;
        }
        return keys;
    }

    /// Asks for the window to be lowered to the bottom, then raised to the top, as a program does
    /// that sends itself back and brings itself forward; the keyboard stays where it is.
    void lowerAndRaise() {
        XLowerWindow(connection_, window_);
        XSync(connection_, False);
        usleep(500'000);
        XRaiseWindow(connection_, window_);
        XSync(connection_, False);
    }

    /// Closes the window.
    void close() {
        XDestroyWindow(connection_, window_);
        XSync(connection_, False);
        window_ = 0;
    }

private:
    Display* connection_;
    Window window_ = 0;
};

/// A terminal (xterm, running `cat`, which reads the keys typed into it) on the test's screen, which
/// it opens with its own X connection and which the window manager maps and focuses as it maps any
/// new program's window; ended with the test.
class XTerminal {
public:
    XTerminal() = default;
    XTerminal(const XTerminal&) = delete;
    XTerminal& operator=(const XTerminal&) = delete;
    ~XTerminal() { close(); }

    /// Starts `xterm` (its path) on `display`, titled `title`, at `x`, `y`; false when it did not
    /// start. Its window is found by its process (`pid`) once mapped.
    bool open(const std::string& xterm, const std::string& display, const std::string& title, int x, int y) {
        std::string geometry = "80x24+" + std::to_string(x) + "+" + std::to_string(y);
        pid_ = startOnDisplay(display, {xterm, "-title", title, "-geometry", geometry, "-e", "cat"}, false);
        return pid_ > 0;
    }

    pid_t pid() const { return pid_; }

    void close() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
};

} // namespace ov::e2e
