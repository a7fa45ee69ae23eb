#pragma once

// The desktop's own ways of staying awake, played on a D-Bus daemon of a test's own: the desktop
// portal's Inhibit (a request object per inhibition, closed to end it) and GNOME's session manager
// (a cookie per inhibition, given back with Uninhibit). Each lists the calls it was made, in order,
// and what it holds; either can be told to refuse, as a portal without an Inhibit backend does.

#include "platform/integration/ServedConnection.h"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace ov::testing {

struct FakeServiceCall {
    std::string member;
    std::vector<std::string> arguments;
    bool operator==(const FakeServiceCall&) const = default;
};

/// What both fakes keep: the calls and the holds not yet ended. Either takes its Inhibit calls and
/// holds its answers back while told to (`holdAnswers`), as a service whose backend hangs does.
class FakeServiceRecord {
public:
    void holdAnswers() { gate_.shut(); }
    /// The answers held back are given, and the next ones at once.
    void answer() { gate_.open(); }
    std::vector<FakeServiceCall> calls() const {
        const std::lock_guard lock(mutex_);
        return calls_;
    }
    /// The request handles or cookies (in decimal) handed out and not yet ended.
    std::vector<std::string> held() const {
        const std::lock_guard lock(mutex_);
        return held_;
    }

protected:
    /// Called by an Inhibit handler once the call is recorded.
    void awaitAnswer() { gate_.pass(); }
    void record(FakeServiceCall call) {
        const std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }
    void hold(const std::string& what) {
        const std::lock_guard lock(mutex_);
        held_.push_back(what);
    }
    /// Whether `what` was held.
    bool end(const std::string& what) {
        const std::lock_guard lock(mutex_);
        return std::erase(held_, what) > 0;
    }

private:
    mutable std::mutex mutex_;
    std::vector<FakeServiceCall> calls_;
    std::vector<std::string> held_;
    AnswerGate gate_;
};

/// xdg-desktop-portal's org.freedesktop.portal.Inhibit. Inhibit is listed with its window, its
/// flags in decimal and the options' reason; Close with the request's path.
class FakeDesktopPortal : public FakeServiceRecord {
public:
    explicit FakeDesktopPortal(const std::string& address, bool refuses = false) : refuses_(refuses), served_(address) {
        if (served_.bus() == nullptr) {
            return;
        }
        sd_bus_add_object_vtable(served_.bus(), nullptr, "/org/freedesktop/portal/desktop",
                                 "org.freedesktop.portal.Inhibit", inhibitTable, this);
        sd_bus_add_fallback_vtable(served_.bus(), nullptr, "/org/freedesktop/portal/desktop/request",
                                   "org.freedesktop.portal.Request", requestTable, nullptr, this);
        isReady_ = served_.serve("org.freedesktop.portal.Desktop");
    }
    // Answers what it held back, so its bus thread can end.
    ~FakeDesktopPortal() { answer(); }
    bool isReady() const { return isReady_; }

private:
    static int inhibit(sd_bus_message* call, void* self, sd_bus_error*) {
        auto& fake = *static_cast<FakeDesktopPortal*>(self);
        const char* window = nullptr;
        std::uint32_t flags = 0;
        if (const int read = sd_bus_message_read(call, "su", &window, &flags); read < 0) {
            return read;
        }
        std::string reason;
        if (const int entered = sd_bus_message_enter_container(call, 'a', "{sv}"); entered < 0) {
            return entered;
        }
        while (sd_bus_message_enter_container(call, 'e', "sv") > 0) {
            const char* key = nullptr;
            sd_bus_message_read(call, "s", &key);
            if (std::string(key) == "reason") {
                const char* text = nullptr;
                sd_bus_message_read(call, "v", "s", &text);
                reason = text;
            } else {
                sd_bus_message_skip(call, "v");
            }
            sd_bus_message_exit_container(call);
        }
        sd_bus_message_exit_container(call);
        fake.record({"Inhibit", {window, std::to_string(flags), reason}});
        fake.awaitAnswer();
        if (fake.refuses_) {
            return sd_bus_reply_method_errorf(call, SD_BUS_ERROR_UNKNOWN_INTERFACE,
                                              "No such interface org.freedesktop.portal.Inhibit");
        }
        // The portal names a request after its caller and a token.
        std::string sender = sd_bus_message_get_sender(call) + 1;
        std::replace(sender.begin(), sender.end(), '.', '_');
        const std::string request =
            "/org/freedesktop/portal/desktop/request/" + sender + "/t" + std::to_string(++fake.lastToken_);
        fake.hold(request);
        return sd_bus_reply_method_return(call, "o", request.c_str());
    }
    static int closeRequest(sd_bus_message* call, void* self, sd_bus_error*) {
        auto& fake = *static_cast<FakeDesktopPortal*>(self);
        const std::string request = sd_bus_message_get_path(call);
        fake.record({"Close", {request}});
        if (!fake.end(request)) {
            return sd_bus_reply_method_errorf(call, SD_BUS_ERROR_UNKNOWN_OBJECT, "No such request");
        }
        return sd_bus_reply_method_return(call, "");
    }

    static constexpr sd_bus_vtable inhibitTable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("Inhibit", "sua{sv}", "o", &FakeDesktopPortal::inhibit, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END,
    };
    static constexpr sd_bus_vtable requestTable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("Close", "", "", &FakeDesktopPortal::closeRequest, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END,
    };

    const bool refuses_;
    bool isReady_ = false;
    std::uint32_t lastToken_ = 0; // the bus thread's only
    ServedConnection served_;
};

/// GNOME's org.gnome.SessionManager. Inhibit is listed with its application, its window, its
/// reason and its flags in decimal; Uninhibit with the cookie.
class FakeGnomeSessionManager : public FakeServiceRecord {
public:
    explicit FakeGnomeSessionManager(const std::string& address) : served_(address) {
        if (served_.bus() == nullptr) {
            return;
        }
        sd_bus_add_object_vtable(served_.bus(), nullptr, "/org/gnome/SessionManager", "org.gnome.SessionManager", table,
                                 this);
        isReady_ = served_.serve("org.gnome.SessionManager");
    }
    ~FakeGnomeSessionManager() { answer(); }
    bool isReady() const { return isReady_; }

private:
    static int inhibit(sd_bus_message* call, void* self, sd_bus_error*) {
        auto& fake = *static_cast<FakeGnomeSessionManager*>(self);
        const char* application = nullptr;
        std::uint32_t window = 0;
        const char* reason = nullptr;
        std::uint32_t flags = 0;
        if (const int read = sd_bus_message_read(call, "susu", &application, &window, &reason, &flags); read < 0) {
            return read;
        }
        fake.record({"Inhibit", {application, std::to_string(window), reason, std::to_string(flags)}});
        fake.awaitAnswer();
        const std::uint32_t cookie = ++fake.lastCookie_;
        fake.hold(std::to_string(cookie));
        return sd_bus_reply_method_return(call, "u", cookie);
    }
    static int uninhibit(sd_bus_message* call, void* self, sd_bus_error*) {
        auto& fake = *static_cast<FakeGnomeSessionManager*>(self);
        std::uint32_t cookie = 0;
        if (const int read = sd_bus_message_read(call, "u", &cookie); read < 0) {
            return read;
        }
        fake.record({"Uninhibit", {std::to_string(cookie)}});
        fake.end(std::to_string(cookie));
        return sd_bus_reply_method_return(call, "");
    }

    static constexpr sd_bus_vtable table[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("Inhibit", "susu", "u", &FakeGnomeSessionManager::inhibit, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("Uninhibit", "u", "", &FakeGnomeSessionManager::uninhibit, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END,
    };

    bool isReady_ = false;
    std::uint32_t lastCookie_ = 90; // the bus thread's only
    ServedConnection served_;
};

} // namespace ov::testing
