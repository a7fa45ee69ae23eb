#pragma once

// A desktop's org.freedesktop.ScreenSaver played on a D-Bus daemon of a test's own: it hands out a
// cookie for each Inhibit and takes it back with UnInhibit, and lists both calls in order. Told to
// hold its answers back, it takes Inhibit calls and answers none until told to answer.

#include "platform/integration/ServedConnection.h"

#include <systemd/sd-bus.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace ov::testing {

class FakeScreenSaver {
public:
    struct Call {
        std::string member;
        /// Inhibit's application and reason; UnInhibit's cookie in decimal.
        std::vector<std::string> arguments;
    };

    explicit FakeScreenSaver(const std::string& address) : served_(address) {
        if (served_.bus() == nullptr) {
            return;
        }
        sd_bus_add_object_vtable(served_.bus(), nullptr, "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver",
                                 table, this);
        isReady_ = served_.serve("org.freedesktop.ScreenSaver");
    }
    ~FakeScreenSaver() { gate_.open(); }
    FakeScreenSaver(const FakeScreenSaver&) = delete;
    FakeScreenSaver& operator=(const FakeScreenSaver&) = delete;

    bool isReady() const { return isReady_; }
    void holdAnswers() { gate_.shut(); }
    void answer() { gate_.open(); }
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
        {
            const std::lock_guard lock(fake.mutex_);
            fake.calls_.push_back({"Inhibit", {application, reason}});
        }
        fake.gate_.pass();
        std::uint32_t cookie = 0;
        {
            const std::lock_guard lock(fake.mutex_);
            cookie = ++fake.lastCookie_;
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

    bool isReady_ = false;
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
    std::vector<std::uint32_t> held_;
    std::uint32_t lastCookie_ = 40;
    AnswerGate gate_;
    ServedConnection served_;
};

} // namespace ov::testing
