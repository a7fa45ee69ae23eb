#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace ov {

/// Suspends the X server's screen saver and its display power management blanking through the
/// screen saver extension (version 1.1 and later), on a private connection to the display
/// `DISPLAY` names: while it is suspended, the screens neither blank nor go to sleep for want of
/// input.
///
/// Promises: suspensions are counted; the server is told at the first and at the last, and the
/// connection is open exactly while one is held (the server ends a suspension whose connection
/// closes). Callable from any thread. Where there is no X display or its screen saver extension is
/// older than 1.1, nothing is suspended and `suspend` says why; nothing throws.
class X11ScreenSaverSuspension {
public:
    /// The display `DISPLAY` names, or the one given.
    explicit X11ScreenSaverSuspension(std::optional<std::string> display = std::nullopt);
    ~X11ScreenSaverSuspension();
    X11ScreenSaverSuspension(const X11ScreenSaverSuspension&) = delete;
    X11ScreenSaverSuspension& operator=(const X11ScreenSaverSuspension&) = delete;

    /// One more suspension; none when held, else why not (nothing to resume then).
    std::optional<std::string> suspend();
    /// Ends one suspension; nothing when none is held.
    void resume();
    std::size_t heldCount() const;

private:
    struct Connection;

    const std::optional<std::string> display_;
    mutable std::mutex mutex_;
    std::unique_ptr<Connection> connection_;
    std::size_t held_ = 0;
};

} // namespace ov
