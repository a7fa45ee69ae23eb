#pragma once

#include "core/analytics/AccountFilesAnalytics.h"
#include "core/analytics/AnalyticsEvent.h"
#include "core/concurrency/Task.h"

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <functional>
#include <memory>
#include <optional>

namespace ov {

class KioskPreferences;
class LogSink;
class ScreenLockSetting;
class SessionLogOut;
class SystemEventSource;

/// Looks after the program while it runs inside the Display account: once per start it hides the
/// ordinary desktop (kiosk preferences and wallpaper), turns the account's screen lock off and
/// records how the start went; it puts the wallpaper back after every change of the screens, and
/// logs the account out on request. Failures are logged (category `app`) and never reach the
/// user. Every operation is called on the one executor given at construction (the main queue).
class DisplayAccountSession final : public std::enable_shared_from_this<DisplayAccountSession> {
public:
    struct Ports {
        std::shared_ptr<KioskPreferences> kiosk;
        std::shared_ptr<ScreenLockSetting> screenLock;
        std::shared_ptr<SessionLogOut> logOut;
    };
    struct Launch {
        /// The Display account's autostart entry started this process.
        bool launchedByAgent = false;
        /// Marks this launch as ended cleanly (before a log-out ends the process).
        std::function<asio::awaitable<void>()> markCleanExit;
    };

    DisplayAccountSession(asio::any_io_executor main, Ports ports, Launch launch, std::shared_ptr<SystemEventSource> systemEvents,
                          std::function<void(const AnalyticsEvent&)> record, std::shared_ptr<LogSink> log);

    /// Starts the preparation once; later calls do nothing.
    void start();
    /// True when the session manager accepted the log-out.
    asio::awaitable<bool> logOut(DisplayAccountLogOutOrigin origin);

private:
    asio::awaitable<void> prepare();
    asio::awaitable<ScreenLockState> turnOffScreenLock();

    asio::any_io_executor main_;
    Ports ports_;
    Launch launch_;
    std::shared_ptr<SystemEventSource> systemEvents_;
    std::function<void(const AnalyticsEvent&)> record_;
    std::shared_ptr<LogSink> log_;
    std::optional<Task<void>> preparation_;
};

} // namespace ov
