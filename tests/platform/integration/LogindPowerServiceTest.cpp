// The power port against a private D-Bus daemon on which the test plays systemd-logind: a manager
// that names this program's session and announces sleep and power-off, and a session whose
// lock and console state change.

#include "platform/power/LogindPowerService.h"

#include "core/logging/testing/RecordingLogSink.h"
#include "platform/TemporaryFolder.h"
#include "platform/integration/PrivateBus.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/use_awaitable.hpp>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

extern char** environ;

namespace ov::logind_power_service_test {
namespace {

using testing::connectTo;
using testing::findDbusDaemon;
using testing::PrivateBus;

namespace fs = std::filesystem;

constexpr const char* fakeSessionPath = "/org/freedesktop/login1/session/_31";



/// One inhibitor the fake logind handed out; it is held while some copy of its descriptor is open.
struct FakeInhibitor {
    std::string what;
    std::string who;
    std::string why;
    std::string mode;
    /// The reading end of the pipe whose writing end was handed out.
    int watch = -1;
};

/// systemd-logind as far as the power port asks it, on its own thread. Everything the test asks
/// of it runs on that thread, in order.
class FakeLogind {
public:
    /// Whether Inhibit calls are answered with a descriptor (else refused).
    std::atomic<bool> grantsInhibitors = true;

    std::vector<FakeInhibitor> inhibitors() const {
        const std::lock_guard lock(mutex_);
        return inhibitors_;
    }

    FakeLogind(const std::string& address, bool active, bool locked) : active_(active), locked_(locked) {
        bus_ = connectTo(address);
        if (bus_ == nullptr) {
            return;
        }
        sd_bus_add_object_vtable(bus_, nullptr, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                 managerTable, this);
        sd_bus_add_object_vtable(bus_, nullptr, fakeSessionPath, "org.freedesktop.login1.Session", sessionTable, this);
        isReady_ = sd_bus_request_name(bus_, "org.freedesktop.login1", 0) >= 0;
        wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
    }
    ~FakeLogind() {
        if (thread_.joinable()) {
            thread_.request_stop();
            poke();
            thread_.join();
            close(wake_);
        }
        sd_bus_flush_close_unref(bus_);
        for (const auto& inhibitor : inhibitors_) {
            close(inhibitor.watch);
        }
    }
    bool isReady() const { return isReady_; }

    void managerSignal(const char* member, bool value) {
        perform([this, member, value] {
            sd_bus_emit_signal(bus_, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", member, "b",
                               static_cast<int>(value));
        });
    }
    void sessionSignal(const char* member) {
        perform([this, member] { sd_bus_emit_signal(bus_, fakeSessionPath, "org.freedesktop.login1.Session", member, ""); });
    }
    void setActive(bool active) {
        perform([this, active] {
            active_ = active;
            sd_bus_emit_properties_changed(bus_, fakeSessionPath, "org.freedesktop.login1.Session", "Active", nullptr);
        });
    }

private:
    void perform(std::function<void()> work) {
        {
            const std::lock_guard lock(mutex_);
            work_.push_back(std::move(work));
        }
        poke();
    }
    void poke() const {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = write(wake_, &one, sizeof one);
    }
    void run(std::stop_token stop) {
        while (!stop.stop_requested()) {
            while (sd_bus_process(bus_, nullptr) > 0) {
            }
            std::vector<std::function<void()>> work;
            {
                const std::lock_guard lock(mutex_);
                work.swap(work_);
            }
            for (auto& item : work) {
                item();
            }
            sd_bus_flush(bus_);
            pollfd fds[2] = {{wake_, POLLIN, 0}, {sd_bus_get_fd(bus_), static_cast<short>(sd_bus_get_events(bus_)), 0}};
            poll(fds, 2, 100);
            std::uint64_t drained = 0;
            [[maybe_unused]] const auto read = ::read(wake_, &drained, sizeof drained);
        }
    }

    static int getSession(sd_bus_message* call, void*, sd_bus_error*) {
        return sd_bus_reply_method_return(call, "o", fakeSessionPath);
    }
    static int inhibit(sd_bus_message* call, void* self, sd_bus_error* error) {
        auto& fake = *static_cast<FakeLogind*>(self);
        if (!fake.grantsInhibitors) {
            return sd_bus_error_set(error, "org.freedesktop.DBus.Error.AccessDenied", "inhibitors are not granted");
        }
        const char* what = nullptr;
        const char* who = nullptr;
        const char* why = nullptr;
        const char* mode = nullptr;
        if (const int read = sd_bus_message_read(call, "ssss", &what, &who, &why, &mode); read < 0) {
            return read;
        }
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) {
            return -errno;
        }
        // Listed before the reply goes, so a caller that has its answer finds it listed.
        {
            const std::lock_guard lock(fake.mutex_);
            fake.inhibitors_.push_back({what, who, why, mode, ends[0]});
        }
        // The reply carries a copy of the writing end; the fake keeps none of its own.
        const int replied = sd_bus_reply_method_return(call, "h", ends[1]);
        close(ends[1]);
        return replied;
    }
    static int readFlag(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply, void* self,
                        sd_bus_error*) {
        const auto& fake = *static_cast<FakeLogind*>(self);
        const bool value = std::string_view(property) == "Active" ? fake.active_ : fake.locked_;
        return sd_bus_message_append(reply, "b", static_cast<int>(value));
    }

    static constexpr sd_bus_vtable managerTable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("GetSession", "s", "o", &FakeLogind::getSession, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("Inhibit", "ssss", "h", &FakeLogind::inhibit, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_SIGNAL("PrepareForSleep", "b", 0),
        SD_BUS_SIGNAL("PrepareForShutdown", "b", 0),
        SD_BUS_VTABLE_END,
    };
    static constexpr sd_bus_vtable sessionTable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_PROPERTY("Active", "b", &FakeLogind::readFlag, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
        SD_BUS_PROPERTY("LockedHint", "b", &FakeLogind::readFlag, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
        SD_BUS_SIGNAL("Lock", "", 0),
        SD_BUS_SIGNAL("Unlock", "", 0),
        SD_BUS_VTABLE_END,
    };

    sd_bus* bus_ = nullptr;
    bool isReady_ = false;
    bool active_;
    bool locked_;
    int wake_ = -1;
    mutable std::mutex mutex_;
    std::vector<std::function<void()>> work_;
    std::vector<FakeInhibitor> inhibitors_;
    std::jthread thread_;
};

/// Whether an inhibitor is still held: nobody has closed the last copy of its descriptor.
bool isHeld(const FakeInhibitor& inhibitor) {
    pollfd watched{inhibitor.watch, POLLIN, 0};
    return poll(&watched, 1, 0) == 0;
}

/// Waits (a generous real-time safety net, never a measure) until the inhibitor is released.
bool releasedInTime(const FakeInhibitor& inhibitor) {
    pollfd watched{inhibitor.watch, POLLIN, 0};
    return poll(&watched, 1, 10'000) == 1 && (watched.revents & POLLHUP) != 0;
}

/// Runs one call of the power port to its end.
template <class T>
T logindFinish(asio::awaitable<T> call) {
    asio::io_context io;
    std::optional<T> result;
    asio::co_spawn(io, [&]() -> asio::awaitable<void> { result = co_await std::move(call); }, asio::detached);
    io.run();
    return std::move(*result);
}
void logindFinish(asio::awaitable<void> call) {
    asio::io_context io;
    asio::co_spawn(io, std::move(call), asio::detached);
    io.run();
}

/// Waits (a generous real-time safety net, never a measure) for the next event on the stream.
std::optional<PowerEvent> nextLogindEvent(AsyncQueue<PowerEvent>& events) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (events.bufferedCount() == 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (events.bufferedCount() == 0) {
        return std::nullopt;
    }
    asio::io_context io;
    std::optional<PowerEvent> event;
    asio::co_spawn(io, [&]() -> asio::awaitable<void> { event = co_await events.next(asio::use_awaitable); },
                   asio::detached);
    io.run();
    return event;
}

ConsoleState logindConsole(PowerService& power) {
    asio::io_context io;
    ConsoleState state;
    asio::co_spawn(io, [&]() -> asio::awaitable<void> { state = co_await power.consoleState(); }, asio::detached);
    io.run();
    return state;
}

class LogindBus : public ::testing::Test {
protected:
    void SetUp() override {
        const auto daemon = findDbusDaemon();
        if (!daemon) {
            GTEST_SKIP() << "dbus-daemon is not installed (package dbus): the logind adapter is not tried on a bus";
        }
        bus = std::make_unique<PrivateBus>(*daemon);
        ASSERT_FALSE(bus->address().empty()) << "the private message bus did not start";
    }
    std::shared_ptr<LogindPowerService> power() {
        LogindOptions options;
        options.busAddress = bus->address();
        options.watchesScreens = false;
        return LogindPowerService::make(log, options);
    }

    std::unique_ptr<PrivateBus> bus;
    std::shared_ptr<RecordingLogSink> log = std::make_shared<RecordingLogSink>();
};

TEST_F(LogindBus, TheSessionsStateAtStartIsTheConsoleState) {
    for (const auto& [active, locked] : {std::pair{true, false}, std::pair{false, true}}) {
        FakeLogind logind(bus->address(), active, locked);
        ASSERT_TRUE(logind.isReady());
        const auto service = power();
        EXPECT_TRUE(service->followsSession());
        const auto console = logindConsole(*service);
        EXPECT_EQ(console.isOnConsole, active);
        EXPECT_EQ(console.isScreenLocked, locked);
        EXPECT_FALSE(console.isSystemAsleep);
    }
}

TEST_F(LogindBus, SignalsBecomeEventsInTheOrderLogindSentThem) {
    FakeLogind logind(bus->address(), true, false);
    ASSERT_TRUE(logind.isReady());
    const auto service = power();
    auto events = service->events();

    logind.managerSignal("PrepareForSleep", true);
    logind.managerSignal("PrepareForSleep", false);
    logind.sessionSignal("Lock");
    logind.sessionSignal("Unlock");
    logind.setActive(false);
    logind.setActive(true);
    logind.managerSignal("PrepareForShutdown", true);
    for (const auto expected : {PowerEvent::systemWillSleep, PowerEvent::systemDidWake, PowerEvent::screenLocked,
                                PowerEvent::screenUnlocked, PowerEvent::sessionLeftConsole,
                                PowerEvent::sessionReturnedToConsole, PowerEvent::willPowerOff}) {
        EXPECT_EQ(nextLogindEvent(events), expected) << toToken(expected);
    }
}

TEST_F(LogindBus, TheConsoleStateFollowsTheSession) {
    FakeLogind logind(bus->address(), true, false);
    ASSERT_TRUE(logind.isReady());
    const auto service = power();
    auto events = service->events();
    logind.sessionSignal("Lock");
    logind.setActive(false);
    ASSERT_EQ(nextLogindEvent(events), PowerEvent::screenLocked);
    ASSERT_EQ(nextLogindEvent(events), PowerEvent::sessionLeftConsole);
    const auto console = logindConsole(*service);
    EXPECT_FALSE(console.isOnConsole);
    EXPECT_TRUE(console.isScreenLocked);
    EXPECT_TRUE(console.hidesDesktop());
}

TEST_F(LogindBus, SignalsFromAnyoneButLogindAreNotHeard) {
    FakeLogind logind(bus->address(), true, false);
    ASSERT_TRUE(logind.isReady());
    const auto service = power();
    auto events = service->events();

    // Another program on the bus speaks as if it were logind.
    sd_bus* impostor = connectTo(bus->address());
    ASSERT_NE(impostor, nullptr);
    sd_bus_emit_signal(impostor, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep", "b", 1);
    sd_bus_emit_signal(impostor, fakeSessionPath, "org.freedesktop.login1.Session", "Lock", "");
    sd_bus_flush(impostor);
    sd_bus_flush_close_unref(impostor);

    logind.managerSignal("PrepareForShutdown", true);
    EXPECT_EQ(nextLogindEvent(events), PowerEvent::willPowerOff);
    EXPECT_FALSE(logindConsole(*service).isScreenLocked);
}

TEST_F(LogindBus, WithoutLogindTheSessionIsOnTheConsoleAndAwake) {
    const auto service = power();
    EXPECT_FALSE(service->followsSession());
    EXPECT_EQ(logindConsole(*service), ConsoleState{});
    std::size_t said = 0;
    for (const auto& line : log->messages(LogCategory::power)) {
        said += line.find("sleep, lock and console facts are not followed") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(said, 1U);
}

TEST_F(LogindBus, EachHoldIsAnIdleInhibitorHeldUntilItsTokenEnds) {
    FakeLogind logind(bus->address(), true, false);
    ASSERT_TRUE(logind.isReady());
    const auto service = power();
    const auto before = logind.inhibitors().size();
    const auto session = logindFinish(service->beginActivity(PowerActivityKind::session));
    const auto waiting = logindFinish(service->beginActivity(PowerActivityKind::waiting));
    const auto holds = logind.inhibitors();
    ASSERT_EQ(holds.size(), before + 2);
    for (const auto& [index, why] : {std::pair{before, "a Computer's picture is shown"},
                                     std::pair{before + 1, "waiting for Computers"}}) {
        EXPECT_EQ(holds[index].what, "idle") << why;
        EXPECT_EQ(holds[index].mode, "block") << why;
        EXPECT_EQ(holds[index].who, "Orvane") << why;
        EXPECT_EQ(holds[index].why, why);
        EXPECT_TRUE(isHeld(holds[index])) << why;
    }

    logindFinish(service->endActivity(session));
    EXPECT_TRUE(releasedInTime(holds[before]));
    EXPECT_TRUE(isHeld(holds[before + 1]));
    logindFinish(service->endActivity(session));  // ending twice does nothing
    EXPECT_TRUE(isHeld(holds[before + 1]));
    logindFinish(service->endActivity(waiting));
    EXPECT_TRUE(releasedInTime(holds[before + 1]));
}

TEST_F(LogindBus, AnAnnouncedSleepWaitsUntilItMayProceedAndIsWaitedForAgainAfterTheWake) {
    FakeLogind logind(bus->address(), true, false);
    ASSERT_TRUE(logind.isReady());
    const auto service = power();
    auto events = service->events();
    auto held = logind.inhibitors();
    ASSERT_EQ(held.size(), 1U);
    EXPECT_EQ(held[0].what, "sleep:shutdown");
    EXPECT_EQ(held[0].mode, "delay");

    logindFinish(service->sleepMayProceed());
    EXPECT_TRUE(isHeld(held[0])) << "no sleep was announced";

    logind.managerSignal("PrepareForSleep", true);
    ASSERT_EQ(nextLogindEvent(events), PowerEvent::systemWillSleep);
    EXPECT_TRUE(isHeld(held[0])) << "the goodbyes are not out yet";
    logindFinish(service->sleepMayProceed());
    EXPECT_TRUE(releasedInTime(held[0]));

    logind.managerSignal("PrepareForSleep", false);
    ASSERT_EQ(nextLogindEvent(events), PowerEvent::systemDidWake);
    held = logind.inhibitors();
    ASSERT_EQ(held.size(), 2U);
    EXPECT_EQ(held[1].mode, "delay");
    EXPECT_TRUE(isHeld(held[1]));
}

TEST_F(LogindBus, AHoldLogindRefusesIsStillGrantedAndSaidOnce) {
    FakeLogind logind(bus->address(), true, false);
    ASSERT_TRUE(logind.isReady());
    logind.grantsInhibitors = false;
    const auto service = power();
    const auto first = logindFinish(service->beginActivity(PowerActivityKind::session));
    const auto second = logindFinish(service->beginActivity(PowerActivityKind::waiting));
    EXPECT_NE(first, second);
    logindFinish(service->endActivity(first));
    std::size_t said = 0;
    for (const auto& line : log->messages(LogCategory::power)) {
        said += line.find("systemd-logind refused an inhibitor") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(said, 1U);
    EXPECT_TRUE(logind.inhibitors().empty());
}

TEST(LogindPowerServiceWithoutBus, ANonexistentBusIsSaidOnceAndNeverFails) {
    auto log = std::make_shared<RecordingLogSink>();
    LogindOptions options;
    options.busAddress = "unix:path=/nonexistent/orvane/bus";
    options.watchesScreens = false;
    const auto service = LogindPowerService::make(log, options);
    EXPECT_EQ(logindConsole(*service), ConsoleState{});
    EXPECT_EQ(log->messages(LogCategory::power).size(), 1U);
}

} // namespace
} // namespace ov::logind_power_service_test
