#pragma once

// systemd-logind played on a D-Bus daemon of a test's own: a manager that names the caller's
// session, hands out inhibitors and announces sleep, shutdown and the session's removal, and a
// session whose lock, console and closing state change.

#include "platform/integration/PrivateBus.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace ov::testing {

constexpr const char* fakeSessionPath = "/org/freedesktop/login1/session/_31";
constexpr const char* fakeSessionId = "1";

/// One inhibitor the fake logind handed out; it is held while some copy of its descriptor is open.
struct FakeInhibitor {
    std::string what;
    std::string who;
    std::string why;
    std::string mode;
    /// The reading end of the pipe whose writing end was handed out.
    int watch = -1;
};

/// systemd-logind as far as the program asks it, on its own thread. Everything the test asks of it
/// runs on that thread, in order.
class FakeLogind {
public:
    /// Whether Inhibit calls are answered with a descriptor (else refused).
    std::atomic<bool> grantsInhibitors = true;

    std::vector<FakeInhibitor> inhibitors() const {
        const std::lock_guard lock(mutex_);
        return inhibitors_;
    }

    /// `hasLockHint` false: a logind build whose sessions have no LockedHint.
    FakeLogind(const std::string& address, bool active, bool locked, bool hasLockHint = true)
        : active_(active), locked_(locked) {
        bus_ = connectTo(address);
        if (bus_ == nullptr) {
            return;
        }
        sd_bus_add_object_vtable(bus_, nullptr, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                 managerTable, this);
        sd_bus_add_object_vtable(bus_, nullptr, fakeSessionPath, "org.freedesktop.login1.Session",
                                 hasLockHint ? sessionTable : sessionTableWithoutHint, this);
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
    FakeLogind(const FakeLogind&) = delete;
    FakeLogind& operator=(const FakeLogind&) = delete;
    bool isReady() const { return isReady_; }

    void managerSignal(const char* member, bool value) {
        perform([this, member, value] {
            sd_bus_emit_signal(bus_, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", member, "b",
                               static_cast<int>(value));
        });
    }
    /// A shutdown announced as a logind that says its kind does it: first with the kind, then
    /// without it.
    void shutdownWithMetadata(bool starting, std::string type) {
        perform([this, starting, type] {
            if (starting) {
                sd_bus_emit_signal(bus_, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                   "PrepareForShutdownWithMetadata", "ba{sv}", 1, 1, "type", "s", type.c_str());
            } else {
                sd_bus_emit_signal(bus_, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                   "PrepareForShutdownWithMetadata", "ba{sv}", 0, 0);
            }
            sd_bus_emit_signal(bus_, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForShutdown",
                               "b", static_cast<int>(starting));
        });
    }
    /// The manager's ScheduledShutdown from now on (empty: none scheduled).
    void scheduleShutdown(std::string type) {
        perform([this, type] { scheduled_ = type; });
    }
    void sessionRemoved(std::string id, std::string path) {
        perform([this, id, path] {
            sd_bus_emit_signal(bus_, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "SessionRemoved", "so",
                               id.c_str(), path.c_str());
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
    /// The session's LockedHint, as a screen locker sets it; logind tells the change unless
    /// `announced` is false (the hint changed and the test has logind keep quiet about it).
    void setLocked(bool locked, bool announced = true) {
        perform([this, locked, announced] {
            locked_ = locked;
            if (announced) {
                sd_bus_emit_properties_changed(bus_, fakeSessionPath, "org.freedesktop.login1.Session", "LockedHint",
                                               nullptr);
            }
        });
    }
    void setState(std::string state) {
        perform([this, state] {
            state_ = state;
            sd_bus_emit_properties_changed(bus_, fakeSessionPath, "org.freedesktop.login1.Session", "State", nullptr);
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
    static int readState(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* self,
                         sd_bus_error*) {
        return sd_bus_message_append(reply, "s", static_cast<FakeLogind*>(self)->state_.c_str());
    }
    static int readScheduled(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* self,
                             sd_bus_error*) {
        const auto& fake = *static_cast<FakeLogind*>(self);
        return sd_bus_message_append(reply, "(st)", fake.scheduled_.c_str(),
                                     static_cast<std::uint64_t>(fake.scheduled_.empty() ? 0 : 1));
    }

    static constexpr sd_bus_vtable managerTable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("GetSession", "s", "o", &FakeLogind::getSession, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("Inhibit", "ssss", "h", &FakeLogind::inhibit, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_PROPERTY("ScheduledShutdown", "(st)", &FakeLogind::readScheduled, 0, 0),
        SD_BUS_SIGNAL("PrepareForSleep", "b", 0),
        SD_BUS_SIGNAL("PrepareForShutdown", "b", 0),
        SD_BUS_SIGNAL("PrepareForShutdownWithMetadata", "ba{sv}", 0),
        SD_BUS_SIGNAL("SessionRemoved", "so", 0),
        SD_BUS_VTABLE_END,
    };
    static constexpr sd_bus_vtable sessionTable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_PROPERTY("Active", "b", &FakeLogind::readFlag, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
        SD_BUS_PROPERTY("LockedHint", "b", &FakeLogind::readFlag, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
        SD_BUS_PROPERTY("State", "s", &FakeLogind::readState, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
        SD_BUS_SIGNAL("Lock", "", 0),
        SD_BUS_SIGNAL("Unlock", "", 0),
        SD_BUS_VTABLE_END,
    };
    static constexpr sd_bus_vtable sessionTableWithoutHint[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_PROPERTY("Active", "b", &FakeLogind::readFlag, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
        SD_BUS_PROPERTY("State", "s", &FakeLogind::readState, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
        SD_BUS_SIGNAL("Lock", "", 0),
        SD_BUS_SIGNAL("Unlock", "", 0),
        SD_BUS_VTABLE_END,
    };

    sd_bus* bus_ = nullptr;
    bool isReady_ = false;
    bool active_;
    bool locked_;
    std::string state_ = "active";
    std::string scheduled_;
    int wake_ = -1;
    mutable std::mutex mutex_;
    std::vector<std::function<void()>> work_;
    std::vector<FakeInhibitor> inhibitors_;
    std::jthread thread_;
};

} // namespace ov::testing
