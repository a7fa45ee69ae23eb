#pragma once

#include <memory>
#include <mutex>
#include <optional>

namespace ov {

/// Whether the screens sleep, from the X server's display power management (DPMS), and a way to
/// light them again. Where there is no X display or it has no power management (Wayland, a
/// headless machine), whether the screens sleep is not known and lighting them does nothing.
///
/// Promises: callable from any thread (one private connection to the X server, used under a lock).
class ScreenSleepProbe {
public:
    /// Opens the X display `DISPLAY` names; none when there is none or it has no power management.
    static std::unique_ptr<ScreenSleepProbe> open();
    ~ScreenSleepProbe();
    ScreenSleepProbe(const ScreenSleepProbe&) = delete;
    ScreenSleepProbe& operator=(const ScreenSleepProbe&) = delete;

    /// True while power management has put the screens in standby, suspend or off; none when the
    /// server could not be asked.
    std::optional<bool> screensAsleep();
    /// Counts as user activity: the screen saver restarts its wait and sleeping screens light.
    void lightScreens();

private:
    struct Display;
    explicit ScreenSleepProbe(Display* display) : display_(display) {}

    std::mutex mutex_;
    Display* display_;
};

} // namespace ov
