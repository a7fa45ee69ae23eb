#include "platform/power/LogindPowerService.h"

#include "platform/bus/OpenBus.h"
#include "core/logging/LogSink.h"
#include "platform/power/DesktopScreenSaverInhibitor.h"
#include "platform/power/DesktopSleepInhibitor.h"
#include "platform/power/ScreenSleepProbe.h"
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

namespace {

constexpr const char* logindName = "org.freedesktop.login1";
constexpr const char* managerPath = "/org/freedesktop/login1";
constexpr const char* managerInterface = "org.freedesktop.login1.Manager";
constexpr const char* sessionInterface = "org.freedesktop.login1.Session";

std::string busFailure(int result, const sd_bus_error& error) {
    if (error.message != nullptr) {
        return error.message;
    }
    return std::strerror(-result);
}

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

/// An error that frees itself.
struct BusError {
    sd_bus_error value{}; // SD_BUS_ERROR_NULL
    ~BusError() { sd_bus_error_free(&value); }
};

/// A message that frees itself.
struct BusMessage {
    sd_bus_message* value = nullptr;
    ~BusMessage() { sd_bus_message_unref(value); }
};

} // namespace

struct LogindPowerService::Bus {
    sd_bus* bus = nullptr;
    /// The unique name of the process that owns logind's name: the only sender heard.
    std::string owner;
    std::string session;
    std::vector<sd_bus_slot*> slots;

    /// Hears `member` of `interface` at `path` from logind alone, `handler` given `service`.
    int match(const char* path, const char* interface, const char* member, sd_bus_message_handler_t handler,
              LogindPowerService* service) {
        sd_bus_slot* slot = nullptr;
        const int added = sd_bus_match_signal(bus, &slot, owner.c_str(), path, interface, member, handler, service);
        if (added >= 0) {
            slots.push_back(slot);
        }
        return added;
    }

    ~Bus() {
        for (auto* slot : slots) {
            sd_bus_slot_unref(slot);
        }
        sd_bus_flush_close_unref(bus);
    }
};

struct LogindPowerService::Signals {
    static bool isFromLogind(const LogindPowerService& service, sd_bus_message* message) {
        const char* sender = sd_bus_message_get_sender(message);
        return service.bus_ && sender != nullptr && service.bus_->owner == sender;
    }
    static int onPrepareForSleep(sd_bus_message* message, void* self, sd_bus_error* error);
    static int onPrepareForShutdown(sd_bus_message* message, void* self, sd_bus_error* error);
    static int onPrepareForShutdownWithMetadata(sd_bus_message* message, void* self, sd_bus_error* error);
    static int onSessionRemoved(sd_bus_message* message, void* self, sd_bus_error* error);
    static int onLockAsked(sd_bus_message* message, void* self, sd_bus_error* error);
    static int onPropertiesChanged(sd_bus_message* message, void* self, sd_bus_error* error);
};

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
    const int result = openBus(options_.busAddress, DefaultBus::system, &bus->bus);
    if (result < 0) {
        withoutLogind(fmt::format("no system bus: {}", std::strerror(-result)));
        return nullptr;
    }
    sd_bus_set_method_call_timeout(bus->bus, busCallTimeoutMicroseconds);
    BusError error;
    BusMessage reply;
    int found = sd_bus_call_method(bus->bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                   "GetNameOwner", &error.value, &reply.value, "s", logindName);
    const char* owner = nullptr;
    if (found >= 0) {
        found = sd_bus_message_read(reply.value, "s", &owner);
    }
    if (found < 0 || owner == nullptr) {
        withoutLogind("systemd-logind is not running: " + busFailure(found, error.value));
        return nullptr;
    }
    bus->owner = owner;
    return bus;
}

void LogindPowerService::openCallBus() {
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

std::optional<ConsoleState> LogindPowerService::followSession(Bus& bus) {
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
    ConsoleState console;
    for (const auto& [property, flag] : {std::pair{"Active", &console.isOnConsole},
                                         std::pair{"LockedHint", &console.isScreenLocked}}) {
        BusError error;
        int value = 0;
        if (result >= 0) {
            result = sd_bus_get_property_trivial(bus.bus, logindName, session, sessionInterface, property, &error.value,
                                                 'b', &value);
        }
        if (result < 0) {
            log_.info(LogCategory::power, "the login session's state cannot be read (" +
                                              busFailure(result, error.value) +
                                              "): lock and console facts are not followed, sleep is");
            bus.session.clear();
            return std::nullopt;
        }
        *flag = value != 0;
    }
    return console;
}

void LogindPowerService::connect(const std::stop_token& stop) {
    auto bus = openSignalBus();
    if (!bus) {
        // Nobody to ask: the activities say so at once rather than after a call's limit.
        const std::lock_guard lock(callsMutex_);
        sd_bus_flush_close_unref(std::exchange(calls_, nullptr));
        return;
    }
    if (stop.stop_requested()) {
        return;
    }
    holdSleepDelay();
    if (stop.stop_requested() || !followManager(*bus)) {
        return;
    }
    if (const auto console = followSession(*bus)) {
        // Told as logind's own signals are: what differs from what was reported meanwhile is an event.
        take({LogindSignal::Active{console->isOnConsole}});
        take({LogindSignal::LockedHint{console->isScreenLocked}});
        followsSession_ = true;
        log_.info(LogCategory::power, "following sleep, lock and console facts of login session " + bus->session);
    }
    bus_ = std::move(bus);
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
    const bool isScreens = std::holds_alternative<LogindSignal::ScreensAsleep>(signal.value);
    return std::string(isScreens ? "X server DPMS: " : "systemd-logind: ") + std::string(toToken(event));
}

void LogindPowerService::take(const LogindSignal& signal) {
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


int LogindPowerService::Signals::onPrepareForSleep(sd_bus_message* message, void* self, sd_bus_error*) {
    auto& service = *static_cast<LogindPowerService*>(self);
    int starting = 0;
    if (isFromLogind(service, message) && sd_bus_message_read(message, "b", &starting) >= 0) {
        // Awake again: the next sleep waits for its goodbyes too, and the delay is held again
        // before anyone hears of the wake.
        if (starting == 0) {
            service.holdSleepDelay();
        }
        service.take({LogindSignal::PrepareForSleep{starting != 0}});
    }
    return 0;
}

int LogindPowerService::Signals::onPrepareForShutdown(sd_bus_message* message, void* self, sd_bus_error*) {
    auto& service = *static_cast<LogindPowerService*>(self);
    int starting = 0;
    if (!isFromLogind(service, message) || sd_bus_message_read(message, "b", &starting) < 0) {
        return 0;
    }
    // A logind that says the kind announces it first: this second announcement adds nothing.
    bool isAnnounced = false;
    {
        const std::lock_guard lock(service.mutex_);
        isAnnounced = service.facts_.isShuttingDown();
    }
    if (starting != 0 && isAnnounced) {
        return 0;
    }
    service.take({LogindSignal::PrepareForShutdown{starting != 0, starting != 0 ? service.scheduledShutdown()
                                                                                : std::nullopt}});
    return 0;
}

int LogindPowerService::Signals::onPrepareForShutdownWithMetadata(sd_bus_message* message, void* self,
                                                                  sd_bus_error*) {
    auto& service = *static_cast<LogindPowerService*>(self);
    int starting = 0;
    if (!isFromLogind(service, message) || sd_bus_message_read(message, "b", &starting) < 0) {
        return 0;
    }
    std::optional<SessionEnding> kind;
    if (sd_bus_message_enter_container(message, SD_BUS_TYPE_ARRAY, "{sv}") >= 0) {
        while (sd_bus_message_enter_container(message, SD_BUS_TYPE_DICT_ENTRY, "sv") > 0) {
            const char* key = nullptr;
            if (sd_bus_message_read(message, "s", &key) < 0 || key == nullptr) {
                break;
            }
            const char* type = nullptr;
            if (std::strcmp(key, "type") == 0) {
                if (sd_bus_message_read(message, "v", "s", &type) < 0) {
                    break;
                }
                kind = type != nullptr ? sessionEndingOfShutdownType(type) : std::nullopt;
            } else if (sd_bus_message_skip(message, "v") < 0) {
                break;
            }
            if (sd_bus_message_exit_container(message) < 0) {
                break;
            }
        }
    }
    service.take({LogindSignal::PrepareForShutdown{starting != 0, kind}});
    return 0;
}

int LogindPowerService::Signals::onSessionRemoved(sd_bus_message* message, void* self, sd_bus_error*) {
    auto& service = *static_cast<LogindPowerService*>(self);
    const char* id = nullptr;
    const char* path = nullptr;
    if (isFromLogind(service, message) && sd_bus_message_read(message, "so", &id, &path) >= 0 && path != nullptr &&
        !service.bus_->session.empty() && service.bus_->session == path) {
        service.take({LogindSignal::SessionEnds{}});
    }
    return 0;
}

int LogindPowerService::Signals::onLockAsked(sd_bus_message* message, void* self, sd_bus_error*) {
    // Lock and Unlock only ask the session's screen locker to act; whether the screen is locked is
    // what the session's LockedHint says (a locker sets it, and its change is followed as well).
    // So the signal prompts a fresh reading of the hint and says nothing by itself: with no locker
    // running, a lock that was asked for and never happened leaves the session unlocked.
    auto& service = *static_cast<LogindPowerService*>(self);
    int isLocked = 0;
    if (isFromLogind(service, message) &&
        sd_bus_get_property_trivial(service.bus_->bus, logindName, service.bus_->session.c_str(), sessionInterface,
                                    "LockedHint", nullptr, 'b', &isLocked) >= 0) {
        service.take({LogindSignal::LockedHint{isLocked != 0}});
    }
    return 0;
}

int LogindPowerService::Signals::onPropertiesChanged(sd_bus_message* message, void* self, sd_bus_error*) {
    auto& service = *static_cast<LogindPowerService*>(self);
    const char* interface = nullptr;
    if (!isFromLogind(service, message) || sd_bus_message_read(message, "s", &interface) < 0 || interface == nullptr ||
        std::strcmp(interface, sessionInterface) != 0) {
        return 0;
    }
    std::vector<LogindSignal> signals;
    if (sd_bus_message_enter_container(message, SD_BUS_TYPE_ARRAY, "{sv}") < 0) {
        return 0;
    }
    while (sd_bus_message_enter_container(message, SD_BUS_TYPE_DICT_ENTRY, "sv") > 0) {
        const char* name = nullptr;
        if (sd_bus_message_read(message, "s", &name) < 0 || name == nullptr) {
            return 0;
        }
        const bool isActive = std::strcmp(name, "Active") == 0;
        const bool isLocked = std::strcmp(name, "LockedHint") == 0;
        if (std::strcmp(name, "State") == 0) {
            const char* state = nullptr;
            if (sd_bus_message_read(message, "v", "s", &state) < 0) {
                return 0;
            }
            if (state != nullptr && std::strcmp(state, "closing") == 0) {
                signals.push_back({LogindSignal::SessionEnds{}});
            }
        } else if (isActive || isLocked) {
            int value = 0;
            if (sd_bus_message_read(message, "v", "b", &value) < 0) {
                return 0;
            }
            signals.push_back(isActive ? LogindSignal{LogindSignal::Active{value != 0}}
                                       : LogindSignal{LogindSignal::LockedHint{value != 0}});
        } else if (sd_bus_message_skip(message, "v") < 0) {
            return 0;
        }
        if (sd_bus_message_exit_container(message) < 0) {
            return 0;
        }
    }
    sd_bus_message_exit_container(message);
    // Properties named only as invalidated are read again.
    char** invalidated = nullptr;
    if (sd_bus_message_read_strv(message, &invalidated) >= 0 && invalidated != nullptr) {
        for (char** name = invalidated; *name != nullptr; ++name) {
            const bool isActive = std::strcmp(*name, "Active") == 0;
            const bool isLocked = std::strcmp(*name, "LockedHint") == 0;
            int value = 0;
            if (std::strcmp(*name, "State") == 0) {
                char* state = nullptr;
                if (sd_bus_get_property_string(service.bus_->bus, logindName, service.bus_->session.c_str(),
                                               sessionInterface, "State", nullptr, &state) >= 0 &&
                    state != nullptr && std::strcmp(state, "closing") == 0) {
                    signals.push_back({LogindSignal::SessionEnds{}});
                }
                free(state);
            } else if ((isActive || isLocked) &&
                       sd_bus_get_property_trivial(service.bus_->bus, logindName, service.bus_->session.c_str(),
                                                   sessionInterface, *name, nullptr, 'b', &value) >= 0) {
                signals.push_back(isActive ? LogindSignal{LogindSignal::Active{value != 0}}
                                           : LogindSignal{LogindSignal::LockedHint{value != 0}});
            }
            free(*name);
        }
        free(invalidated);
    }
    for (const auto& signal : signals) {
        service.take(signal);
    }
    return 0;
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

void LogindPowerService::holdSleepDelay() {
    const std::lock_guard lock(callsMutex_);
    if (!sleepDelay_) {
        auto grant = inhibit("sleep:shutdown", "saying goodbye to the Computers first", "delay");
        sleepDelay_ = grant.descriptor;
        if (!grant.descriptor && !std::exchange(hasSaidDelayRefused_, true)) {
            log_.warning(LogCategory::power, inhibitorFailureLine(grant, "sleep:shutdown", "delay"));
        }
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
