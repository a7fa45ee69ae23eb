#pragma once

#include "platform/bus/BusHandles.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace ov {

class LogSink;

/// Whether the desktop's screen saver says the screen is locked, for the lockers that do not set
/// the login session's LockedHint: org.freedesktop.ScreenSaver (KDE Plasma, Xfce, light-locker)
/// and GNOME's org.gnome.ScreenSaver on the user's session bus, each asked `GetActive` when it
/// is there (at the start, and whenever its name passes to another process) and followed through
/// its `ActiveChanged`, heard only from the process that owns its name.
///
/// Promises: the questions are asked on a thread of the watch's own, one at a time, each within the
/// bus's 2 s limit, and nothing is started for them: a screen saver that never answers holds up
/// only the watch, whose last answer stands meanwhile. `changed` is told on that thread whenever
/// what the screen savers say together changes (active where one of them is active; not active at
/// first and once a screen saver left the bus). The first answer of each screen saver, and one
/// that did not come in time, are said once in the log. Without a session bus the watch says so
/// once and tells nothing. Nothing throws.
class DesktopScreenLockWatch {
public:
    using Changed = std::function<void(bool active)>;

    /// The user's session bus, or the one at `busAddress`. `log` and `changed` outlive the watch
    /// (its thread ends first).
    DesktopScreenLockWatch(std::optional<std::string> busAddress, LogSink& log, Changed changed);
    ~DesktopScreenLockWatch();
    DesktopScreenLockWatch(const DesktopScreenLockWatch&) = delete;
    DesktopScreenLockWatch& operator=(const DesktopScreenLockWatch&) = delete;

private:
    struct Saver {
        const char* name;
        const char* path;
        /// The unique name of the process that owns the saver's name; empty while none does.
        std::string owner;
        /// The owner the name passed to, where that was heard and not yet followed.
        std::optional<std::string> newOwner;
        bool isActive = false;
        bool hasSaidAnswer = false;
        bool hasSaidSilence = false;
    };
    void run(const std::stop_token& stop);
    /// Follows the saver's name passing to `owner` ("" for none): asks the new owner whether it is active.
    void follow(Saver& saver, std::string owner);
    void ask(Saver& saver);
    void tell();
    static int onOwnerChanged(sd_bus_message* message, void* self, sd_bus_error* error);
    static int onActiveChanged(sd_bus_message* message, void* self, sd_bus_error* error);

    const std::optional<std::string> address_;
    LogSink& log_;
    const Changed changed_;
    // The watch's thread's only.
    OwnedBus bus_;
    std::array<Saver, 2> savers_;
    bool told_ = false;
    int wake_ = -1;
    std::jthread thread_;
};

} // namespace ov
