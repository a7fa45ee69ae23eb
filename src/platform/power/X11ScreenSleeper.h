#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace ov {

/// Puts the screens to sleep through the X server's display power management (DPMS), on one
/// private connection to the display `DISPLAY` names.
///
/// Promises: callable from any thread (the connection is used under a lock); opened lazily on the
/// first call and reopened on a later call when it could not be opened, so a display that comes
/// later is found. Where there is no X display or no DPMS, the answer says so; nothing throws.
class X11ScreenSleeper {
public:
    enum class Outcome { slept, noDisplay, noPowerManagement, refused };

    /// The display `DISPLAY` names, or the one given.
    explicit X11ScreenSleeper(std::optional<std::string> display = std::nullopt);
    ~X11ScreenSleeper();
    X11ScreenSleeper(const X11ScreenSleeper&) = delete;
    X11ScreenSleeper& operator=(const X11ScreenSleeper&) = delete;

    /// Turns the screens off now. Power management that the user had turned off is turned on for
    /// this (its own time-outs are left as they are): the X server cannot force a level otherwise.
    Outcome sleepNow();

private:
    struct Connection;
    bool connect();

    const std::optional<std::string> display_;
    std::mutex mutex_;
    std::unique_ptr<Connection> connection_;
};

} // namespace ov
