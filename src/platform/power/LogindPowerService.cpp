#include "platform/power/LogindPowerService.h"

#include "core/logging/LogSink.h"
#include "platform/bus/OpenBus.h"
#include "platform/power/DesktopScreenLockWatch.h"
#include "platform/power/DesktopScreenSaverInhibitor.h"
#include "platform/power/DesktopSleepInhibitor.h"
#include "platform/power/ScreenSleepProbe.h"
#include "platform/power/LogindServiceBus.h"
#include "platform/power/X11ScreenSaverSuspension.h"
#include "platform/security/QueueExecutor.h"

#include <fmt/format.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstring>
#include <variant>
#include <future>
#include <vector>

namespace ov {

using namespace logind_bus;

namespace {

/// Whether a failed call never reached its service: nobody owns the name, or no answer came.
bool isUnreached(int result, const sd_bus_error& error) {
    for (const char* name : {SD_BUS_ERROR_SERVICE_UNKNOWN, SD_BUS_ERROR_NAME_HAS_NO_OWNER, SD_BUS_ERROR_NO_REPLY,
                             SD_BUS_ERROR_DISCONNECTED, SD_BUS_ERROR_TIMEOUT}) {
        if (sd_bus_error_has_name(&error, name)) {
            return true;
        }
    }
    return result == -ETIMEDOUT || result == -ENOTCONN || result == -ECONNRESET;
}

} // namespace

std::shared_ptr<LogindPowerService> LogindPowerService::make(LogSink& log, LogindOptions options) {
    return std::shared_ptr<LogindPowerService>(new LogindPowerService(log, std::move(options)));
}

LogindPowerService::LogindPowerService(LogSink& log, LogindOptions options)
    : log_(log), options_(std::move(options)), events_(BroadcastReplay::nothing(), StreamBuffering::unbounded()) {
    if (options_.watchesScreens) {
        screenSaver_ = std::make_unique<X11ScreenSaverSuspension>();
    }
    desktopScreenSaver_ =
        std::make_unique<DesktopScreenSaverInhibitor>(options_.appName, options_.sessionBusAddress, &log_);
    desktopSleep_ = std::make_unique<DesktopSleepInhibitor>(options_.appName, options_.sessionBusAddress, &log_);
    PowerActivityCalls calls;
    calls.inhibit = [this](const std::string& what, const std::string& why) {
        const std::lock_guard lock(callsMutex_);
        return inhibit(what.c_str(), why.c_str(), "block");
    };
    calls.release = [](int descriptor) { close(descriptor); };
    calls.inhibitDesktop = [desktop = desktopSleep_.get()](std::uint32_t flags, const std::string& why) {
        return desktop->inhibit(flags, why);
    };
    calls.releaseDesktop = [desktop = desktopSleep_.get()](std::uint64_t hold) { desktop->release(hold); };
    if (screenSaver_) {
        calls.suspendScreenSaver = [saver = screenSaver_.get()] { return saver->suspend(); };
        calls.resumeScreenSaver = [saver = screenSaver_.get()] { saver->resume(); };
    }
    calls.inhibitScreenSaver = [saver = desktopScreenSaver_.get()](const std::string& why) {
        auto inhibition = saver->inhibit(why);
        return ScreenSaverCookie{inhibition.cookie, std::move(inhibition.failure), inhibition.unanswered,
                                 inhibition.awaited};
    };
    calls.uninhibitScreenSaver = [saver = desktopScreenSaver_.get()](std::uint32_t cookie) { saver->uninhibit(cookie); };
    calls.forgetScreenSaver = [saver = desktopScreenSaver_.get()](std::uint64_t awaited) { saver->forget(awaited); };
    // Every hold is a call to logind or a desktop service that may take its time, or none: they are
    // made on a thread of their own, never on the thread of whoever begins or ends an activity.
    callLane_ = std::make_unique<QueueExecutor>("ov-power-calls");
    activities_ = std::make_unique<PowerActivityRegistry>(
        options_.appName, log_, std::move(calls),
        [lane = callLane_.get()](std::function<void()> work) { lane->enqueue(std::move(work)); });
    if (options_.watchesScreens) {
        screens_ = ScreenSleepProbe::open();
        if (!screens_) {
            log_.info(LogCategory::power, "whether the screens sleep is not known: no X display with power management");
        } else if (const auto asleep = screens_->screensAsleep()) {
            facts_ = LogindPowerFacts([&] {
                auto console = facts_.console();
                console.isMainDisplayAsleep = *asleep;
                return console;
            }());
        }
    }
    // Opening a connection asks nothing of logind; the activities' calls find it there from the first.
    openCallBus();
    // logind is asked on the service's own thread, so a logind that never answers holds up no start:
    // the facts are filled in as its answers come, and meanwhile are those of a machine without it.
    wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    nextScreenPoll_ = std::chrono::steady_clock::now() + options_.screenPoll;
    if (options_.watchesScreenSaverLock) {
        screenLock_ = std::make_unique<DesktopScreenLockWatch>(
            options_.sessionBusAddress, log_, [this](bool active) { take({LogindSignal::ScreenSaverActive{active}}); });
    }
    thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
    std::unique_lock lock(startMutex_);
    if (!started_.wait_for(lock, options_.startWait, [this] { return hasStarted_; })) {
        log_.info(LogCategory::power,
                  fmt::format("systemd-logind has not answered within {} ms of the start: this session counts as on "
                              "the console and awake until it does",
                              options_.startWait.count()));
    }
}

LogindPowerService::~LogindPowerService() {
    screenLock_.reset();
    if (thread_.joinable()) {
        thread_.request_stop();
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = write(wake_, &one, sizeof one);
        thread_.join();
    }
    if (wake_ >= 0) {
        close(wake_);
    }
    // The call under way is let finish (within its own time limit), the queued ones are dropped;
    // then closing an inhibitor's descriptor is what releases it: the registry closes those it holds.
    callLane_.reset();
    activities_.reset();
    if (sleepDelay_) {
        close(*sleepDelay_);
    }
    sd_bus_flush_close_unref(calls_);
    events_.finish();
}

void LogindPowerService::withoutLogind(const std::string& why) {
    log_.info(LogCategory::power, "sleep, lock and console facts are not followed (" + why +
                                      "): this session counts as on the console and awake");
}

std::unique_ptr<LogindPowerService::Bus> LogindPowerService::openSignalBus() {
    auto bus = std::make_unique<Bus>();
    int result = openBus(options_.busAddress, DefaultBus::system, &bus->bus);
    if (result < 0) {
        withoutLogind(fmt::format("no system bus: {}", std::strerror(-result)));
        return nullptr;
    }
    sd_bus_set_method_call_timeout(bus->bus, busCallTimeoutMicroseconds);
    // Heard before logind's owner is asked for, so that no change of hands is missed after it: a
    // logind that restarts (a package upgrade does it) owns its name from another process.
    const auto rule = fmt::format("type='signal',sender='{0}',path='/org/freedesktop/DBus',interface='{0}',"
                                  "member='NameOwnerChanged',arg0='{1}'",
                                  busDriver, logindName);
    result = sd_bus_add_match(bus->bus, &bus->ownerSlot, rule.c_str(), &Signals::onNameOwnerChanged, this);
    if (result < 0) {
        withoutLogind(fmt::format("the system bus does not say who runs systemd-logind: {}", std::strerror(-result)));
        return nullptr;
    }
    return bus;
}

std::optional<std::string> LogindPowerService::logindOwner(Bus& bus, std::string& failure) {
    BusError error;
    BusMessage reply;
    int found = sd_bus_call_method(bus.bus, busDriver, "/org/freedesktop/DBus", busDriver, "GetNameOwner",
                                   &error.value, &reply.value, "s", logindName);
    const char* owner = nullptr;
    if (found >= 0) {
        found = sd_bus_message_read(reply.value, "s", &owner);
    }
    if (found < 0 || owner == nullptr) {
        failure = busFailure(found, error.value);
        return std::nullopt;
    }
    return std::string(owner);
}

void LogindPowerService::openCallBus() {
    const std::lock_guard lock(callsMutex_);
    if (calls_ != nullptr) {
        return;
    }
    if (openBus(options_.busAddress, DefaultBus::system, &calls_) >= 0) {
        sd_bus_set_method_call_timeout(calls_, busCallTimeoutMicroseconds);
    } else {
        sd_bus_flush_close_unref(calls_);
        calls_ = nullptr;
    }
}

bool LogindPowerService::followManager(Bus& bus) {
    int result = bus.match(managerPath, managerInterface, "PrepareForSleep", &Signals::onPrepareForSleep, this);
    if (result >= 0) {
        result = bus.match(managerPath, managerInterface, "PrepareForShutdown", &Signals::onPrepareForShutdown, this);
    }
    if (result >= 0) {
        result = bus.match(managerPath, managerInterface, "PrepareForShutdownWithMetadata",
                           &Signals::onPrepareForShutdownWithMetadata, this);
    }
    if (result < 0) {
        withoutLogind(fmt::format("its signals cannot be followed: {}", std::strerror(-result)));
        return false;
    }
    return true;
}

std::optional<LogindPowerService::SessionReading> LogindPowerService::followSession(Bus& bus) {
    // The session this program runs in, else the user's graphical session.
    int result = 0;
    {
        BusError error;
        BusMessage reply;
        result = sd_bus_call_method(bus.bus, logindName, managerPath, managerInterface, "GetSession", &error.value,
                                    &reply.value, "s", "auto");
        const char* path = nullptr;
        if (result >= 0) {
            result = sd_bus_message_read(reply.value, "o", &path);
        }
        if (result < 0 || path == nullptr) {
            log_.info(LogCategory::power, "no login session of this program (" + busFailure(result, error.value) +
                                              "): lock and console facts are not followed, sleep is");
            return std::nullopt;
        }
        bus.session = path;
    }
    const char* session = bus.session.c_str();
    result = bus.match(session, sessionInterface, "Lock", &Signals::onLockAsked, this);
    if (result >= 0) {
        result = bus.match(session, sessionInterface, "Unlock", &Signals::onLockAsked, this);
    }
    if (result >= 0) {
        result = bus.match(session, "org.freedesktop.DBus.Properties", "PropertiesChanged",
                           &Signals::onPropertiesChanged, this);
    }
    if (result >= 0) {
        result = bus.match(managerPath, managerInterface, "SessionRemoved", &Signals::onSessionRemoved, this);
    }
    SessionReading reading;
    BusError error;
    int value = 0;
    if (result >= 0) {
        result = sd_bus_get_property_trivial(bus.bus, logindName, session, sessionInterface, "Active", &error.value,
                                             'b', &value);
    }
    if (result < 0) {
        log_.info(LogCategory::power, "the login session's state cannot be read (" + busFailure(result, error.value) +
                                          "): lock and console facts are not followed, sleep is");
        bus.session.clear();
        return std::nullopt;
    }
    reading.isActive = value != 0;
    // A logind without the lock hint (an older or trimmed build) still tells the console; the lock
    // is then what the desktop's screen saver says, where one answers.
    BusError hintError;
    if (sd_bus_get_property_trivial(bus.bus, logindName, session, sessionInterface, "LockedHint", &hintError.value,
                                    'b', &value) >= 0) {
        reading.isLocked = value != 0;
    } else if (!std::exchange(hasSaidNoLockHint_, true)) {
        log_.info(LogCategory::power, "the login session has no lock hint (" + busFailure(-EIO, hintError.value) +
                                          "): the screen lock is what the desktop's screen saver says, where one "
                                          "answers on the session bus");
    }
    return reading;
}

bool LogindPowerService::follow(Bus& bus, std::string owner, bool isRestart) {
    bus.forgetOwner();
    bus.owner = std::move(owner);
    // A logind that was not there at the start is asked for the activities' holds from now on.
    openCallBus();
    holdSleepDelay(isRestart);
    if (!followManager(bus)) {
        return false;
    }
    if (const auto reading = followSession(bus)) {
        // Told as logind's own signals are: what differs from what was reported meanwhile is an event.
        take({LogindSignal::Active{reading->isActive}});
        if (reading->isLocked) {
            take({LogindSignal::LockedHint{*reading->isLocked}});
        }
        followsSession_ = true;
        if (!isRestart) {
            log_.info(LogCategory::power, "following sleep, lock and console facts of login session " + bus.session);
        }
    }
    return true;
}

void LogindPowerService::connect(const std::stop_token& stop) {
    auto bus = openSignalBus();
    if (!bus) {
        // Nobody to ask: the activities say so at once rather than after a call's limit.
        const std::lock_guard lock(callsMutex_);
        sd_bus_flush_close_unref(std::exchange(calls_, nullptr));
        return;
    }
    std::string failure;
    const auto owner = logindOwner(*bus, failure);
    if (!owner) {
        withoutLogind("systemd-logind is not running: " + failure);
        {
            const std::lock_guard lock(callsMutex_);
            sd_bus_flush_close_unref(std::exchange(calls_, nullptr));
        }
        // Kept: a logind that starts later is followed from then on.
        bus_ = std::move(bus);
        return;
    }
    if (stop.stop_requested() || !follow(*bus, *owner, false)) {
        return;
    }
    bus_ = std::move(bus);
}

void LogindPowerService::followOwnerChange() {
    auto owner = *std::exchange(bus_->newOwner, std::nullopt);
    if (owner == bus_->owner) {
        return;
    }
    if (owner.empty()) {
        // Until it is back, the facts stay as it last told them.
        log_.debug(LogCategory::power, "systemd-logind left the system bus: its facts stay as last told");
        bus_->forgetOwner();
        return;
    }
    // Said once its signals are heard: what the new owner tells after this line is followed.
    const auto line = fmt::format("systemd-logind is now run by {}: the login session, the sleep delay and the lock "
                                  "are read again and its signals followed anew",
                                  owner);
    if (!follow(*bus_, std::move(owner), true)) {
        bus_->forgetOwner();
        return;
    }
    log_.info(LogCategory::power, line);
}

void LogindPowerService::run(std::stop_token stop) {
    connect(stop);
    {
        const std::lock_guard lock(startMutex_);
        hasStarted_ = true;
    }
    started_.notify_all();
    while (!stop.stop_requested()) {
        if (bus_) {
            processBus();
        }
        if (bus_ && bus_->newOwner) {
            followOwnerChange();
        }
        int timeout = -1;
        const auto now = std::chrono::steady_clock::now();
        if (screens_) {
            if (now >= nextScreenPoll_) {
                pollScreens();
                nextScreenPoll_ = now + options_.screenPoll;
            }
            timeout = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(nextScreenPoll_ - now).count() + 1);
        }
        std::vector<pollfd> fds{{wake_, POLLIN, 0}};
        if (bus_) {
            fds.push_back({sd_bus_get_fd(bus_->bus), static_cast<short>(sd_bus_get_events(bus_->bus)), 0});
            std::uint64_t until = 0;
            if (sd_bus_get_timeout(bus_->bus, &until) > 0 && until != UINT64_MAX) {
                timespec monotonic{};
                clock_gettime(CLOCK_MONOTONIC, &monotonic);
                const std::uint64_t nowMicros = static_cast<std::uint64_t>(monotonic.tv_sec) * 1'000'000U +
                                                static_cast<std::uint64_t>(monotonic.tv_nsec) / 1000U;
                const auto wait = until > nowMicros ? static_cast<int>((until - nowMicros + 999) / 1000) : 0;
                timeout = timeout < 0 ? wait : std::min(timeout, wait);
            }
        }
        poll(fds.data(), fds.size(), timeout);
        if ((fds[0].revents & POLLIN) != 0) {
            std::uint64_t drained = 0;
            [[maybe_unused]] const auto read = ::read(wake_, &drained, sizeof drained);
        }
    }
}

void LogindPowerService::processBus() {
    for (;;) {
        const int processed = sd_bus_process(bus_->bus, nullptr);
        if (processed > 0) {
            continue;
        }
        if (processed < 0) {
            // The facts stay as they were last known; nothing more will change them.
            log_.warning(LogCategory::power,
                         fmt::format("the connection to systemd-logind was lost: {}", std::strerror(-processed)));
            bus_.reset();
        }
        return;
    }
}

void LogindPowerService::pollScreens() {
    if (const auto asleep = screens_->screensAsleep()) {
        take({LogindSignal::ScreensAsleep{*asleep}});
    }
}


std::string LogindPowerService::eventLine(const LogindSignal& signal, PowerEvent event) {
    const char* source = "systemd-logind: ";
    if (std::holds_alternative<LogindSignal::ScreensAsleep>(signal.value)) {
        source = "X server DPMS: ";
    } else if (std::holds_alternative<LogindSignal::ScreenSaverActive>(signal.value)) {
        source = "the desktop's screen saver: ";
    }
    return source + std::string(toToken(event));
}

void LogindPowerService::take(const LogindSignal& signal) {
    // Two threads tell: logind's and the screen saver's watch. Each change is published in the
    // order it was folded in.
    const std::lock_guard telling(takeMutex_);
    std::optional<PowerEvent> event;
    {
        const std::lock_guard lock(mutex_);
        event = facts_.take(signal);
    }
    if (event) {
        // Sleep and wake explain what every session is told next, so a person reading the log
        // sees them; the lock and console changes the registry writes itself.
        const bool sleepsOrWakes = *event == PowerEvent::systemWillSleep || *event == PowerEvent::systemDidWake ||
                                   *event == PowerEvent::screensDidSleep || *event == PowerEvent::screensDidWake;
        log_.record(LogEntry{sleepsOrWakes ? LogLevel::info : LogLevel::debug, LogCategory::power,
                             eventLine(signal, *event)});
        events_.publish(*event);
    }
}


asio::awaitable<ConsoleState> LogindPowerService::consoleState() {
    const std::lock_guard lock(mutex_);
    co_return facts_.console();
}

AsyncQueue<PowerEvent> LogindPowerService::events() { return events_.makeStream(); }

InhibitorGrant LogindPowerService::inhibit(const char* what, const char* why, const char* mode) {
    // Called with `callsMutex_` held.
    InhibitorGrant grant;
    if (calls_ == nullptr) {
        grant.failure = "no system bus, or systemd-logind is not running";
        grant.isReached = false;
        return grant;
    }
    BusError error;
    BusMessage reply;
    int result = sd_bus_call_method(calls_, logindName, managerPath, managerInterface, "Inhibit", &error.value,
                                    &reply.value, "ssss", what, options_.appName.c_str(), why, mode);
    int descriptor = -1;
    if (result >= 0) {
        result = sd_bus_message_read(reply.value, "h", &descriptor);
    }
    // The reply owns the descriptor it carries: keep a copy of our own.
    const int kept = result >= 0 ? fcntl(descriptor, F_DUPFD_CLOEXEC, 3) : -1;
    if (kept < 0) {
        grant.failure = result < 0 ? busFailure(result, error.value) : std::string(std::strerror(errno));
        grant.isReached = result >= 0 || !isUnreached(result, error.value);
        return grant;
    }
    grant.descriptor = kept;
    return grant;
}

std::optional<SessionEnding> LogindPowerService::scheduledShutdown() {
    const std::lock_guard lock(callsMutex_);
    if (calls_ == nullptr) {
        return std::nullopt;
    }
    BusMessage reply;
    const char* type = nullptr;
    std::uint64_t when = 0;
    if (sd_bus_get_property(calls_, logindName, managerPath, managerInterface, "ScheduledShutdown", nullptr,
                            &reply.value, "(st)") < 0 ||
        sd_bus_message_read(reply.value, "(st)", &type, &when) < 0 || type == nullptr) {
        return std::nullopt;
    }
    return sessionEndingOfShutdownType(type);
}

void LogindPowerService::holdSleepDelay(bool renew) {
    const std::lock_guard lock(callsMutex_);
    if (sleepDelay_ && !renew) {
        return;
    }
    // Renewed, the new delay is held before the old one is let go: a logind that kept the old one
    // across its restart holds one of ours at every moment, and one that lost it holds the new one.
    auto grant = inhibit("sleep:shutdown", "saying goodbye to the Computers first", "delay");
    if (grant.descriptor) {
        if (sleepDelay_) {
            close(*sleepDelay_);
        }
        sleepDelay_ = grant.descriptor;
    } else if (!std::exchange(hasSaidDelayRefused_, true)) {
        log_.warning(LogCategory::power, inhibitorFailureLine(grant, "sleep:shutdown", "delay"));
    }
}

void LogindPowerService::releaseSleepDelay() {
    const std::lock_guard lock(callsMutex_);
    if (sleepDelay_) {
        close(*sleepDelay_);
        sleepDelay_.reset();
    }
}

void LogindPowerService::finishCalls() {
    std::promise<void> done;
    auto finished = done.get_future();
    callLane_->enqueue([&done] { done.set_value(); });
    finished.wait();
}

asio::awaitable<PowerActivityToken> LogindPowerService::beginActivity(PowerActivityKind kind) {
    co_return activities_->begin(kind);
}

asio::awaitable<void> LogindPowerService::endActivity(PowerActivityToken token) {
    activities_->end(token);
    co_return;
}

std::optional<SessionEnding> LogindPowerService::sessionEnding() const {
    const std::lock_guard lock(mutex_);
    return facts_.ending();
}

asio::awaitable<void> LogindPowerService::sleepMayProceed() {
    // Only a sleep that was announced waits; the delay is taken again once the machine woke.
    bool isSleeping = false;
    {
        const std::lock_guard lock(mutex_);
        isSleeping = facts_.console().isSystemAsleep;
    }
    if (isSleeping) {
        releaseSleepDelay();
    }
    co_return;
}

asio::awaitable<void> LogindPowerService::lightPanel() {
    if (screens_) {
        screens_->lightScreens();
    }
    co_return;
}

} // namespace ov
