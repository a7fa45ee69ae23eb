/*
 * Gives a test a message bus of its own and a notification service on it whose records the test
 * can read. The bus comes first: once it is ready, its address goes both to the server object and
 * to the program under test. From then on a background thread alone drives the server's
 * connection, and each notification it handles is appended to a list under a mutex, from which the
 * test takes copies. Neither constructor reports failure by throwing, so a test has to ask
 * isReady() on both. The server should be destroyed before the bus it is connected to.
 */
#pragma once

// The desktop's notifications as a test sees them: a session bus of the test's own (a dbus-daemon
// that starts no services, so no notification program of the machine ever answers) and on it a
// notification server that shows nothing and keeps what it was asked to show.

#include "discovery/integration/support/ChildProcess.h"

#include <systemd/sd-bus.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace ov::e2e {

/// A session bus in `folder` for the program the test starts (`address()` as its
/// DBUS_SESSION_BUS_ADDRESS); it goes with the object.
class PrivateSessionBus {
public:
    explicit PrivateSessionBus(const std::filesystem::path& folder)
        : address_("unix:path=" + (folder / "session-bus").string()) {
        std::filesystem::create_directories(folder);
        const auto config = folder / "session-bus.conf";
        // The temporary stream is closed at the end of this statement, so the configuration is on
        // disk before the daemon reads it. The allow rules are needed because a bus refuses name
        // ownership unless its policy grants it.
        std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                                 "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                 "<busconfig><type>session</type><listen>"
                              << address_
                              << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                                 "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                                 "<allow own=\"*\"/></policy></busconfig>\n";
        const auto output = (folder / "session-bus.out").string();
        // With --nofork the daemon stays the child that was started, so the child object refers to
        // the daemon itself. It prints its address to descriptor 1, and the loop below looks for
        // that in the output file.
        daemon_ = std::make_unique<sandbox::ChildProcess>(sandbox::SpawnOptions{
            .arguments = {"dbus-daemon", "--nofork", "--print-address=1", "--config-file=" + config.string()},
            .outputPath = output});
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Looks every 50 ms for up to 10 s; if the address never appears, ready_ stays false.
        while (!ready_ && std::chrono::steady_clock::now() < until) {
            ready_ = sandbox::readFile(output).find("unix:path=") != std::string::npos;
            if (!ready_) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
    }
    bool isReady() const { return ready_; }
    const std::string& address() const { return address_; }

private:
    std::string address_;
    std::unique_ptr<sandbox::ChildProcess> daemon_;
    bool ready_ = false;
};

/// `org.freedesktop.Notifications` on a bus: it reads markup in bodies, as most desktops' servers
/// do, keeps every notification it is sent and answers with increasing ids (the one replaced when
/// a notification replaces another).
class FakeNotificationServer {
public:
    struct Received {
        std::string application;
        std::uint32_t replaces = 0;
        std::string summary;
        std::string body;
        /// The id the server answered with.
        std::uint32_t id = 0;
    };

    explicit FakeNotificationServer(const std::string& address) {
        sd_bus_new(&bus_);
        // Address and client mode have to be set before the start. Client mode makes the
        // connection register with the bus, without which it could not own a name.
        sd_bus_set_address(bus_, address.c_str());
        sd_bus_set_bus_client(bus_, 1);
        // The object is added before the name is requested, so whoever finds the name also finds
        // the methods behind it. On a failure no thread starts and ready_ stays false, while the
        // destructor still releases what was made.
        if (sd_bus_start(bus_) < 0 ||
            sd_bus_add_object_vtable(bus_, &slot_, "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                                     vtable, this) < 0 ||
            sd_bus_request_name(bus_, "org.freedesktop.Notifications", 0) < 0) {
            return;
        }
        ready_ = true;
        thread_ = std::jthread([this](std::stop_token stop) {
            while (!stop.stop_requested()) {
                // A positive result means something was handled and more may be queued, so it
                // tries again without waiting.
                if (sd_bus_process(bus_, nullptr) > 0) {
                    continue;
                }
                // The wait is in microseconds, so 50 ms. A stop request does not wake it, and this
                // limit is what lets the loop notice one soon.
                sd_bus_wait(bus_, 50'000);
            }
        });
    }
    ~FakeNotificationServer() {
        // Assigning an empty jthread requests the stop and joins. This must precede the releases
        // below, since the thread uses the bus until it ends.
        thread_ = {};
        sd_bus_slot_unref(slot_);
        sd_bus_flush_close_unref(bus_);
    }
    FakeNotificationServer(const FakeNotificationServer&) = delete;
    FakeNotificationServer& operator=(const FakeNotificationServer&) = delete;

    bool isReady() const { return ready_; }
    std::vector<Received> received() const {
        // The handler appends from the other thread, so the list is copied under the lock and the
        // caller's copy stays unchanged afterwards.
        std::lock_guard lock(mutex_);
        return received_;
    }

private:
    static int onNotify(sd_bus_message* message, void* self, sd_bus_error* error) {
        auto& server = *static_cast<FakeNotificationServer*>(self);
        const char* application = nullptr;
        const char* icon = nullptr;
        const char* summary = nullptr;
        const char* body = nullptr;
        Received received;
        // Reads the first five arguments only; actions, hints and timeout stay unread. The strings
        // point into the message, so they are copied below before the handler returns.
        if (sd_bus_message_read(message, "susss", &application, &received.replaces, &icon, &summary, &body) < 0) {
            return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS, "unreadable notification");
        }
        received.application = application;
        received.summary = summary;
        received.body = body;
        {
            std::lock_guard lock(server.mutex_);
            // Two new notifications get 1 and 2; one replacing 1 is answered with 1 and leaves the
            // counter, so the next new one gets 3. Counting starts at 1 because a replaces value
            // of 0 means a new notification.
            received.id = received.replaces != 0 ? received.replaces : ++server.nextId_;
            server.received_.push_back(received);
        }
        return sd_bus_reply_method_return(message, "u", received.id);
    }
    static int onCapabilities(sd_bus_message* message, void*, sd_bus_error*) {
        // The list ends with a null pointer, as the append call expects. Naming body-markup tells
        // a client that it may send markup, and has to escape plain text.
        const char* names[] = {"body", "body-markup", nullptr};
        sd_bus_message* reply = nullptr;
        sd_bus_message_new_method_return(message, &reply);
        sd_bus_message_append_strv(reply, const_cast<char**>(names));
        const int result = sd_bus_send(nullptr, reply, nullptr);
        // Drops only this function's reference; the bus holds its own while the reply is queued.
        sd_bus_message_unref(reply);
        return result;
    }

    static constexpr sd_bus_vtable vtable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("Notify", "susssasa{sv}i", "u", onNotify, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("GetCapabilities", "", "as", onCapabilities, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END};

    sd_bus* bus_ = nullptr;
    sd_bus_slot* slot_ = nullptr;
    bool ready_ = false;
    mutable std::mutex mutex_;
    std::vector<Received> received_;
    std::uint32_t nextId_ = 0;
    std::jthread thread_;
};

} // namespace ov::e2e
