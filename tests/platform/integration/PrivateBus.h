#pragma once

// A private D-Bus daemon for the tests that play a system service on it.

#include "platform/TemporaryFolder.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace ov::testing {

namespace fs = std::filesystem;

inline std::optional<fs::path> findDbusDaemon() {
    for (const char* candidate : {"/usr/bin/dbus-daemon", "/bin/dbus-daemon"}) {
        if (access(candidate, X_OK) == 0) {
            return fs::path(candidate);
        }
    }
    return std::nullopt;
}

inline sd_bus* connectTo(const std::string& address) {
    sd_bus* bus = nullptr;
    if (sd_bus_new(&bus) < 0 || sd_bus_set_address(bus, address.c_str()) < 0 || sd_bus_set_bus_client(bus, 1) < 0 ||
        sd_bus_start(bus) < 0) {
        sd_bus_unref(bus);
        return nullptr;
    }
    return bus;
}

/// A bus daemon started with `arguments` and `environment`: its process (-1 when it did not start),
/// and whether it let a client in at `address` within ten seconds.
struct StartedBusDaemon {
    pid_t pid = -1;
    bool answers = false;
};

inline StartedBusDaemon startBusDaemon(std::vector<std::string> arguments, char* const* environment,
                                       const std::string& address) {
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    StartedBusDaemon daemon;
    if (posix_spawn(&daemon.pid, argv[0], nullptr, nullptr, argv.data(), environment) != 0) {
        daemon.pid = -1;
        return daemon;
    }
    // The socket's file appears before the daemon answers on it: ready once a client is let in.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
        if (sd_bus* probe = connectTo(address)) {
            sd_bus_flush_close_unref(probe);
            daemon.answers = true;
            return daemon;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return daemon;
}

/// A message bus of the test's own, gone with it.
class PrivateBus {
public:
    explicit PrivateBus(const fs::path& daemon) {
        folder_ = ov::testing::makeUniqueFolder("/tmp/orvane-logind-XXXXXX");
        const auto socket = folder_ / "bus";
        const auto config = folder_ / "bus.conf";
        std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                                 "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                 "<busconfig><type>session</type><listen>unix:path="
                              << socket.string()
                              << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                                 "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                                 "<allow own=\"*\"/></policy></busconfig>\n";
        const std::string address = "unix:path=" + socket.string();
        const auto started = startBusDaemon({daemon.string(), "--config-file=" + config.string(), "--nofork", "--nopidfile"},
                                            environ, address);
        pid_ = started.pid;
        if (started.answers) {
            address_ = address;
        }
    }
    ~PrivateBus() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    const std::string& address() const { return address_; }

private:
    fs::path folder_;
    pid_t pid_ = -1;
    std::string address_;
};

} // namespace ov::testing
