#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

namespace ov {

/// Puts the screens to sleep through the X server's display power management (DPMS), on one
/// private connection to the display `DISPLAY` names.
///
/// The X server forces a power level only while power management is enabled. Where the person had
/// it disabled, sleeping the screens enables it, and the sleeper gives the setting back: it
/// watches the screens (on a thread of its own, every `lightPoll`) and disables power management
/// again as soon as they are lit, by a person's input, a wake call or anything else, and at the
/// latest when it is destroyed. A setting the person had enabled is never touched.
///
/// Promises: callable from any thread (the connection is used under a lock); opened lazily on the
/// first call and reopened on a later call when it could not be opened, so a display that comes
/// later is found. Where there is no X display or no DPMS, the answer says so; nothing throws.
class X11ScreenSleeper {
public:
    enum class Outcome { slept, noDisplay, noPowerManagement, refused };

    /// How often the screens are looked at while power management waits to be given back.
    static constexpr std::chrono::milliseconds lightPoll{500};

    /// The display `DISPLAY` names, or the one given.
    explicit X11ScreenSleeper(std::optional<std::string> display = std::nullopt);
    /// Gives power management back as the person had it, lit or not.
    ~X11ScreenSleeper();
    X11ScreenSleeper(const X11ScreenSleeper&) = delete;
    X11ScreenSleeper& operator=(const X11ScreenSleeper&) = delete;

    /// Turns the screens off now; power management that the person had turned off is turned on
    /// for this until the screens light again (its own time-outs are left as they are).
    Outcome sleepNow();

private:
    struct Connection;
    bool connect();
    /// Until the screens are lit (or the sleeper goes), then gives power management back.
    void watchForLight(const std::stop_token& stop);
    /// Disables power management again where this sleeper enabled it; with `mutex_` held.
    void giveBack();

    const std::optional<std::string> display_;
    std::mutex mutex_;
    std::unique_ptr<Connection> connection_;
    /// Power management was disabled before this sleeper enabled it.
    bool owesDisable_ = false;
    /// A watch runs, or is just leaving once it gave the setting back.
    bool isWatching_ = false;
    std::condition_variable_any stopped_;
    // Last: stopped and joined before the rest goes.
    std::jthread watch_;
};

} // namespace ov
