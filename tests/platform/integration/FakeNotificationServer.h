#pragma once

// A desktop's notification server (org.freedesktop.Notifications) played on a D-Bus daemon of a
// test's own: it shows nothing and keeps every notification it is sent, answering with increasing
// ids (the one replaced when a notification replaces another). It reads markup in bodies, as most
// desktops' servers do, unless told otherwise. Told to, it refuses every notification, or holds
// its answers back until the gate opens.

#include "platform/integration/ServedConnection.h"

#include <systemd/sd-bus.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace ov::testing {

class FakeNotificationServer {
public:
    struct Received {
        std::string application;
        std::uint32_t replaces = 0;
        std::string summary;
        std::string body;
        std::int32_t timeout = 0;
        /// The id the server answered with.
        std::uint32_t id = 0;
    };

    explicit FakeNotificationServer(const std::string& address, bool readsMarkup = true)
        : readsMarkup_(readsMarkup), served_(address) {
        if (served_.bus() == nullptr ||
            sd_bus_add_object_vtable(served_.bus(), nullptr, "/org/freedesktop/Notifications",
                                     "org.freedesktop.Notifications", table, this) < 0) {
            return;
        }
        isReady_ = served_.serve("org.freedesktop.Notifications");
    }
    ~FakeNotificationServer() { answers.open(); }
    FakeNotificationServer(const FakeNotificationServer&) = delete;
    FakeNotificationServer& operator=(const FakeNotificationServer&) = delete;

    bool isReady() const { return isReady_; }
    std::vector<Received> received() const {
        const std::lock_guard lock(mutex_);
        return received_;
    }
    std::atomic<bool> refuses{false};
    /// Shut: Notify calls are taken and answered only once it opens.
    AnswerGate answers;

private:
    static int onNotify(sd_bus_message* message, void* self, sd_bus_error* error) {
        auto& server = *static_cast<FakeNotificationServer*>(self);
        const char* application = nullptr;
        const char* icon = nullptr;
        const char* summary = nullptr;
        const char* body = nullptr;
        Received received;
        if (sd_bus_message_read(message, "susss", &application, &received.replaces, &icon, &summary, &body) < 0 ||
            sd_bus_message_skip(message, "asa{sv}") < 0 || sd_bus_message_read(message, "i", &received.timeout) < 0) {
            return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS, "unreadable notification");
        }
        server.answers.pass();
        if (server.refuses) {
            return sd_bus_error_set(error, SD_BUS_ERROR_FAILED, "the server is full");
        }
        received.application = application;
        received.summary = summary;
        received.body = body;
        {
            const std::lock_guard lock(server.mutex_);
            received.id = received.replaces != 0 ? received.replaces : ++server.nextId_;
            server.received_.push_back(received);
        }
        return sd_bus_reply_method_return(message, "u", received.id);
    }
    static int onCapabilities(sd_bus_message* message, void* self, sd_bus_error*) {
        const bool markup = static_cast<FakeNotificationServer*>(self)->readsMarkup_;
        const char* withMarkup[] = {"body", "body-markup", nullptr};
        const char* plain[] = {"body", nullptr};
        sd_bus_message* reply = nullptr;
        sd_bus_message_new_method_return(message, &reply);
        sd_bus_message_append_strv(reply, const_cast<char**>(markup ? withMarkup : plain));
        const int result = sd_bus_send(nullptr, reply, nullptr);
        sd_bus_message_unref(reply);
        return result;
    }

    static constexpr sd_bus_vtable table[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("Notify", "susssasa{sv}i", "u", onNotify, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("GetCapabilities", "", "as", onCapabilities, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END};

    const bool readsMarkup_;
    bool isReady_ = false;
    mutable std::mutex mutex_;
    std::vector<Received> received_;
    std::uint32_t nextId_ = 0;
    // Last: its thread stops before the state above goes.
    ServedConnection served_;
};

} // namespace ov::testing
