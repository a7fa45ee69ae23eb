#pragma once

#include "core/concurrency/Broadcast.h"
#include "platform/power/LogindPowerFacts.h"
#include "platform/power/PowerActivityRegistry.h"
#include "ports/power/PowerService.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

struct sd_bus;

namespace ov {

class DesktopScreenLockWatch;
class DesktopScreenSaverInhibitor;
class DesktopSleepInhibitor;
class LogSink;
class QueueExecutor;
class ScreenSleepProbe;
class X11ScreenSaverSuspension;

/// Where the power port looks for its facts.
struct LogindOptions {
    /// The program's name: the holds are listed under it.
    std::string appName = "Orvane";
    /// The D-Bus bus systemd-logind is on; none for the system bus.
    std::optional<std::string> busAddress;
    /// The session bus the desktop's services (its portal, session manager and screen saver) are
    /// on; none for the user's.
    std::optional<std::string> sessionBusAddress;
    /// Whether the X server is used: asked whether the screens sleep (and how often), and its
    /// screen saver suspended during sessions.
    bool watchesScreens = true;
    std::chrono::milliseconds screenPoll{2000};
    /// Whether the lock is also what the desktop's screen saver says on the session bus.
    bool watchesScreenSaverLock = true;
    /// How long the start waits for logind's first answers (the session, its lock and console
    /// state, the sleep delay) before it goes on without them; they are taken when they come.
    std::chrono::milliseconds startWait{2000};
};

/// The power port on Linux: systemd-logind's sleep and shutdown announcements and this program's
/// login session's lock and console (active) state, over D-Bus; the screens' sleep through the X
/// server's power management where there is one. The screen is locked while the session's
/// LockedHint says so, or the desktop's screen saver on the session bus says it is active
/// (`DesktopScreenLockWatch`), for the lockers that set no hint.
///
/// logind is followed from one process to the next: when its name passes to another (logind
/// restarted), the new one is asked again for the session, its lock and console state and the
/// sleep delay, and heard from then on, which the log says once; a logind that was not running at
/// the start is followed once it runs.
///
/// Holds: the activities are kept by a `PowerActivityRegistry` (logind's idle inhibitor for every
/// kind, with the lid switch for `reachable`; the desktop asked not to suspend through its portal,
/// else GNOME's session manager, and for `session` not to go idle either; the X screen saver
/// suspended and the desktop's screen saver inhibited for `session`), each until its token ends.
/// A "sleep:shutdown" inhibitor in delay mode is held from the start: an announced sleep or
/// shutdown waits (within logind's own limit) until `sleepMayProceed`, or until the process ends;
/// it is taken again when the machine has woken.
///
/// The session's end: a shutdown logind announces (PrepareForShutdownWithMetadata, which says
/// whether it restarts, else PrepareForShutdown with the type of the ScheduledShutdown when one is
/// scheduled) and the end of this program's login session (SessionRemoved for it, or its State
/// becoming "closing") are each reported once as `willPowerOff`, and `sessionEnding` says which
/// it was from the moment the event is published.
///
/// Nobody waits for a service: `beginActivity` and `endActivity` return at once, and the holds are
/// asked for and let go on a thread of the service's own, one call at a time with its own time
/// limit (2 s), in the order the activities began and ended. A desktop service that takes calls and
/// never answers delays only the holds that come after it, never a caller; it is said once in the log.
///
/// The start asks logind nothing on its caller's thread: the questions it begins with are asked on
/// the service's own thread, and `make` returns once they are answered or `startWait` has passed.
/// Until they are answered the facts are those of a machine without logind (on the console,
/// unlocked, awake); what the answers change is published as events.
///
/// Promises: never fails the program. Without a bus, logind or a session of ours, it says so once
/// in the log and reports the session on the console, unlocked and awake (sleep and shutdown are
/// still followed when only the session is missing). Only signals sent by the process that owns
/// logind's name are heard. Events reach every stream in the order logind sent them. A hold logind
/// refuses is still granted (its token ends nothing), and the log says so once.
class LogindPowerService final : public PowerService {
public:
    /// `log` outlives the service (its bus thread ends before the service does).
    static std::shared_ptr<LogindPowerService> make(LogSink& log, LogindOptions options = {});
    ~LogindPowerService() override;
    LogindPowerService(const LogindPowerService&) = delete;
    LogindPowerService& operator=(const LogindPowerService&) = delete;

    AsyncQueue<PowerEvent> events() override;
    asio::awaitable<ConsoleState> consoleState() override;
    asio::awaitable<PowerActivityToken> beginActivity(PowerActivityKind kind) override;
    asio::awaitable<void> endActivity(PowerActivityToken token) override;
    asio::awaitable<void> lightPanel() override;
    asio::awaitable<void> sleepMayProceed() override;

    /// The log line of an event, named by the source that told it: the screens' sleep comes from
    /// the X server's power management, the rest from systemd-logind.
    static std::string eventLine(const LogindSignal& signal, PowerEvent event);

    /// Waits until the holds asked for and let go so far have been answered or given up on; for
    /// tests, never from the service's own threads.
    void finishCalls();

    /// Whether a logind session of this program is followed. Any thread.
    bool followsSession() const noexcept { return followsSession_.load(); }
    /// How the session ends, as logind told it; none while nothing ends. Any thread.
    std::optional<SessionEnding> sessionEnding() const;

private:
    struct Bus;
    LogindPowerService(LogSink& log, LogindOptions options);
    /// On the service's thread: connects to logind, its signals heard on a bus of their own, the
    /// sleep delay taken on the calls connection, and this program's login session followed where
    /// there is one. Says in the log what is not followed.
    void connect(const std::stop_token& stop);
    void withoutLogind(const std::string& why);
    /// The bus that hears logind, hearing who owns logind's name from the start; none (said)
    /// without a bus.
    std::unique_ptr<Bus> openSignalBus();
    /// The unique name of the process that runs logind; none with `failure` said where none does.
    static std::optional<std::string> logindOwner(Bus& bus, std::string& failure);
    /// The calls connection, where none is open; none where it cannot be opened.
    void openCallBus();
    /// Follows logind as run by `owner`: the sleep delay held (`isRestart`: held anew), its signals
    /// heard from that process alone, this program's session read and followed. False (said) where
    /// its signals cannot be followed.
    bool follow(Bus& bus, std::string owner, bool isRestart);
    /// On the service's thread: logind's name passed to another process, or to none.
    void followOwnerChange();
    /// Follows the sleep and shutdown signals; false (said) where they cannot be.
    bool followManager(Bus& bus);
    /// The session's state as read when it is followed; the lock hint is none where logind has none.
    struct SessionReading {
        bool isActive = true;
        std::optional<bool> isLocked;
    };
    /// Follows this program's login session (lock, properties, removal) and reads where it stands;
    /// none (said) where the session cannot be followed: sleep still is.
    std::optional<SessionReading> followSession(Bus& bus);
    void run(std::stop_token stop);
    void processBus();
    void pollScreens();

    // The bus's signal handlers.
    struct Signals;
    friend struct Signals;
    void take(const LogindSignal& signal);
    /// Asks logind for an inhibitor on the calls connection (with `callsMutex_` held).
    InhibitorGrant inhibit(const char* what, const char* why, const char* mode);
    /// The kind of the shutdown logind announced without one: the scheduled shutdown's type.
    std::optional<SessionEnding> scheduledShutdown();
    /// Holds the sleep delay where it is not held, or (`renew`) anew.
    void holdSleepDelay(bool renew = false);
    void releaseSleepDelay();

    LogSink& log_;
    const LogindOptions options_;
    /// Held while a signal is folded in and its event published; taken before `mutex_`.
    std::mutex takeMutex_;
    mutable std::mutex mutex_;
    LogindPowerFacts facts_;
    Broadcast<PowerEvent> events_;
    std::unique_ptr<ScreenSleepProbe> screens_;
    // The service's thread's only.
    std::unique_ptr<Bus> bus_;
    std::atomic<bool> followsSession_ = false;
    // Whether the start's questions were answered or given up on.
    std::mutex startMutex_;
    std::condition_variable started_;
    bool hasStarted_ = false;
    std::chrono::steady_clock::time_point nextScreenPoll_;
    int wake_ = -1;
    bool hasSaidDelayRefused_ = false;
    bool hasSaidNoLockHint_ = false;
    // Inhibitor calls go over a connection of their own, so the bus thread's connection is
    // touched by that thread only.
    std::mutex callsMutex_;
    sd_bus* calls_ = nullptr;
    /// The delay inhibitor while held.
    std::optional<int> sleepDelay_;
    std::unique_ptr<X11ScreenSaverSuspension> screenSaver_;
    std::unique_ptr<DesktopScreenSaverInhibitor> desktopScreenSaver_;
    std::unique_ptr<DesktopSleepInhibitor> desktopSleep_;
    /// Tells the service from a thread of its own; ended first.
    std::unique_ptr<DesktopScreenLockWatch> screenLock_;
    /// The thread the activities' calls are made on; stopped before the activities are released.
    std::unique_ptr<QueueExecutor> callLane_;
    /// The activities; made once the calls connection is, released before it.
    std::unique_ptr<PowerActivityRegistry> activities_;
    std::jthread thread_;
};

} // namespace ov
