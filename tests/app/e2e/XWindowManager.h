#pragma once

// The window managers the screen tests run the program under, as people's desktops run them:
// openbox, xfwm4 (Xfce's) and mutter (GNOME's, in its X11 mode). xfwm4 and mutter each get a
// session bus of their own, as a desktop session gives them (their settings and services live
// there), so that neither autolaunches a bus that outlives the test; each runs in a process group
// of its own, which ends with it.

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace ov::e2e {

enum class WindowManagerKind { none, openbox, xfwm4, mutter };

/// The manager's program, as it is found on the path ("openbox"); empty for none.
const char* programOf(WindowManagerKind kind);
/// The Debian package it comes in.
const char* packageOf(WindowManagerKind kind);
/// Its name in a test's name and output: "Openbox", "Xfwm4", "Mutter", "" for none.
const char* nameOf(WindowManagerKind kind);

/// Starts `arguments` (the program's path first) as a program of the person's desktop on
/// `display`, its output dropped, in a process group of its own when `ownGroup`; its process, or
/// -1 when it did not start.
pid_t startOnDisplay(const std::string& display, std::vector<std::string> arguments, bool ownGroup);

class XWindowManager {
public:
    XWindowManager() = default;
    XWindowManager(const XWindowManager&) = delete;
    XWindowManager& operator=(const XWindowManager&) = delete;
    ~XWindowManager() { stop(); }

    /// Starts `kind` on `display` and waits (up to `timeout`) until it has taken the screen: its
    /// check window named on the root (_NET_SUPPORTING_WM_CHECK). False when it could not be
    /// started or did not take the screen in time. None: nothing, true.
    bool start(WindowManagerKind kind, const std::string& display,
               std::chrono::milliseconds timeout = std::chrono::seconds(20));
    /// Starts the program at `path` (openbox) on `display`, as it is, without waiting for it.
    bool start(const std::string& path, const std::string& display);
    /// Ends the manager and everything it started, and waits for it; its windows stay, unmanaged.
    void stop();

private:
    pid_t pid_ = -1;
};

} // namespace ov::e2e
