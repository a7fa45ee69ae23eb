#pragma once

// A desktop's org.freedesktop.ScreenSaver played on a D-Bus daemon of a test's own: it hands out a
// cookie for each Inhibit and takes it back with UnInhibit, and lists both calls in order.

#include "platform/integration/PrivateBus.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ov::testing {

class FakeScreenSaver {
public:
    struct Call {
        std::string member;
        /// Inhibit's application and reason; UnInhibit's cookie in decimal.
        std::vector<std::string> arguments;
    };

    explicit FakeScreenSaver(const std::string& address) {
        bus_ = connectTo(address);
        if (bus_ == nullptr) {
            return;
        }
        sd_bus_add_object_vtable(bus_, nullptr, "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", table,
                                 this);
        isReady_ = sd_bus_request_name(bus_, "org.freedesktop.ScreenSaver", 0) >= 0;
        wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        thread_ = std::jthread([this](std::stop_token stop) {
            while (!stop.stop_requested()) {
                while (sd_bus_process(bus_, nullptr) > 0) {
                }
                sd_bus_flush(bus_);
                pollfd fds[2] = {{wake_, POLLIN, 0},
                                 {sd_bus_get_fd(bus_), static_cast<short>(sd_bus_get_events(bus_)), 0}};
                poll(fds, 2, 100);
                std::uint64_t drained = 0;
                [[maybe_unused]] const auto read = ::read(wake_, &drained, sizeof drained);
            }
        });
    }
    ~FakeScreenSaver() {
        if (thread_.joinable()) {
            thread_.request_stop();
            const std::uint64_t one = 1;
            [[maybe_unused]] const auto written = write(wake_, &one, sizeof one);
            thread_.join();
            close(wake_);
        }
        sd_bus_flush_close_unref(bus_);
    }
    FakeScreenSaver(const FakeScreenSaver&) = delete;
    FakeScreenSaver& operator=(const FakeScreenSaver&) = delete;

    bool isReady() const { return isReady_; }
    std::vector<Call> calls() const {
        const std::lock_guard lock(mutex_);
        return calls_;
    }
    /// The cookies handed out and not yet taken back.
    std::vector<std::uint32_t> held() const {
        const std::lock_guard lock(mutex_);
        return held_;
    }

private:
    static int inhibit(sd_bus_message* call, void* self, sd_bus_error*) {
        auto& fake = *static_cast<FakeScreenSaver*>(self);
        const char* application = nullptr;
        const char* reason = nullptr;
        if (const int read = sd_bus_message_read(call, "ss", &application, &reason); read < 0) {
            return read;
        }
        std::uint32_t cookie = 0;
        {
            const std::lock_guard lock(fake.mutex_);
            cookie = ++fake.lastCookie_;
            fake.calls_.push_back({"Inhibit", {application, reason}});
            fake.held_.push_back(cookie);
        }
        return sd_bus_reply_method_return(call, "u", cookie);
    }
    static int uninhibit(sd_bus_message* call, void* self, sd_bus_error*) {
        auto& fake = *static_cast<FakeScreenSaver*>(self);
        std::uint32_t cookie = 0;
        if (const int read = sd_bus_message_read(call, "u", &cookie); read < 0) {
            return read;
        }
        {
            const std::lock_guard lock(fake.mutex_);
            fake.calls_.push_back({"UnInhibit", {std::to_string(cookie)}});
            std::erase(fake.held_, cookie);
        }
        return sd_bus_reply_method_return(call, "");
    }

    static constexpr sd_bus_vtable table[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("Inhibit", "ss", "u", &FakeScreenSaver::inhibit, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("UnInhibit", "u", "", &FakeScreenSaver::uninhibit, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END,
    };

    sd_bus* bus_ = nullptr;
    bool isReady_ = false;
    int wake_ = -1;
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
    std::vector<std::uint32_t> held_;
    std::uint32_t lastCookie_ = 40;
    std::jthread thread_;
};

} // namespace ov::testing
