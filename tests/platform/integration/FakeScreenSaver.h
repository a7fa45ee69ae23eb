#pragma once

// A desktop's org.freedesktop.ScreenSaver played on a D-Bus daemon of a test's own: it hands out a
// cookie for each Inhibit and takes it back with UnInhibit, and lists both calls in order. Told to
// hold its answers back, it takes Inhibit calls and answers none until told to answer. It says
// whether it is active (GetActive) and tells each change (ActiveChanged); played under GNOME's
// name, it is org.gnome.ScreenSaver, which only says that.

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

    /// Whether the fake is the desktop's org.freedesktop.ScreenSaver or GNOME's org.gnome.ScreenSaver.
    enum class Kind { freedesktop, gnome };

    explicit FakeScreenSaver(const std::string& address, bool active = false, Kind kind = Kind::freedesktop)
        : active_(active), served_(address) {
        if (served_.bus() == nullptr) {
            return;
        }
        name_ = kind == Kind::gnome ? "org.gnome.ScreenSaver" : "org.freedesktop.ScreenSaver";
        path_ = kind == Kind::gnome ? "/org/gnome/ScreenSaver" : "/org/freedesktop/ScreenSaver";
        sd_bus_add_object_vtable(served_.bus(), nullptr, path_.c_str(), name_.c_str(),
                                 kind == Kind::gnome ? gnomeTable : table, this);
        isReady_ = served_.serve(name_.c_str());
    }
    /// The screen saver comes on or goes off, and says so.
    void setActive(bool active) {
        served_.perform([this, active] {
            active_ = active;
            sd_bus_emit_signal(served_.bus(), path_.c_str(), name_.c_str(), "ActiveChanged", "b",
                               static_cast<int>(active));
        });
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

    static int getActive(sd_bus_message* call, void* self, sd_bus_error*) {
        return sd_bus_reply_method_return(call, "b", static_cast<int>(static_cast<FakeScreenSaver*>(self)->active_));
    }

    static constexpr sd_bus_vtable table[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("Inhibit", "ss", "u", &FakeScreenSaver::inhibit, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("UnInhibit", "u", "", &FakeScreenSaver::uninhibit, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("GetActive", "", "b", &FakeScreenSaver::getActive, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_SIGNAL("ActiveChanged", "b", 0),
        SD_BUS_VTABLE_END,
    };
    static constexpr sd_bus_vtable gnomeTable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("GetActive", "", "b", &FakeScreenSaver::getActive, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_SIGNAL("ActiveChanged", "b", 0),
        SD_BUS_VTABLE_END,
    };

    // The connection's thread's only, once it serves.
    bool active_ = false;
    std::string name_;
    std::string path_;
    bool isReady_ = false;
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
    std::vector<std::uint32_t> held_;
    std::uint32_t lastCookie_ = 40;
    AnswerGate gate_;
    ServedConnection served_;
};

} // namespace ov::testing
