#pragma once

// The program's widgets read from outside, as a screen reader reads them: a session bus of the
// test's own, on which the desktop's accessibility bus starts when first asked for, and the tree
// of accessible objects every program on it publishes there (Qt publishes its widgets when
// QT_LINUX_ACCESSIBILITY_ALWAYS_ON is set). A label's accessible name is its text, a button's its
// title. Skipped by the caller where the accessibility bus is not installed.

#include "platform/TemporaryFolder.h"
#include "platform/integration/PrivateBus.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace ov::e2e {

/// One accessible object: which of its program's top-level windows it lies in (0 for the first),
/// its role's name ("label", "push button", "dialog", ...) and its name.
struct AccessibleNode {
    std::string bus;
    std::string path;
    int window = -1;
    std::string role;
    std::string name;
};

class AccessibleDesk {
public:
    /// Whether this machine has the accessibility bus's launcher (package at-spi2-core).
    static bool isInstalled() {
        return access("/usr/libexec/at-spi-bus-launcher", X_OK) == 0 && access("/usr/bin/dbus-daemon", X_OK) == 0;
    }

    AccessibleDesk() {
        folder_ = ov::testing::makeUniqueFolder("/tmp/orvane-a11y-XXXXXX");
        const auto runtime = folder_ / "run";
        std::filesystem::create_directories(runtime);
        chmod(runtime.c_str(), 0700);
        const auto socket = folder_ / "session";
        // The desktop's own session configuration, whose service folders start the accessibility
        // bus when a program first asks for it; its sockets go to the test's runtime folder.
        std::vector<std::string> arguments{"/usr/bin/dbus-daemon", "--session", "--nofork", "--nopidfile",
                                           "--address=unix:path=" + socket.string()};
        std::vector<std::string> variables{"XDG_RUNTIME_DIR=" + runtime.string(), "HOME=" + folder_.string()};
        for (char** entry = environ; *entry; ++entry) {
            const std::string variable(*entry);
            if (variable.rfind("XDG_RUNTIME_DIR=", 0) != 0 && variable.rfind("HOME=", 0) != 0 &&
                variable.rfind("DBUS_SESSION_BUS_ADDRESS=", 0) != 0) {
                variables.push_back(variable);
            }
        }
        std::vector<char*> envp;
        for (auto& variable : variables) {
            envp.push_back(variable.data());
        }
        envp.push_back(nullptr);
        const std::string address = "unix:path=" + socket.string();
        const auto started = ov::testing::startBusDaemon(std::move(arguments), envp.data(), address);
        pid_ = started.pid;
        if (started.answers) {
            address_ = address;
        }
    }

    ~AccessibleDesk() {
        if (accessibility_) {
            sd_bus_flush_close_unref(accessibility_);
        }
        if (pid_ > 0) {
            // The accessibility bus and its registry end with the session bus they serve.
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    AccessibleDesk(const AccessibleDesk&) = delete;
    AccessibleDesk& operator=(const AccessibleDesk&) = delete;

    /// The session bus's address for the program's environment; empty when it did not start.
    const std::string& sessionAddress() const { return address_; }

    /// Every accessible object of every program on the bus, depth first; empty when none answers.
    std::vector<AccessibleNode> read() {
        std::vector<AccessibleNode> nodes;
        if (!openAccessibility()) {
            return nodes;
        }
        for (const auto& [bus, path] : children("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root")) {
            int window = 0;
            for (const auto& [childBus, childPath] : children(bus, path)) {
                walk(childBus, childPath, window++, 0, nodes);
            }
        }
        return nodes;
    }

    /// The texts of every object of `role` ("label", say), in the order they were read.
    std::vector<std::string> names(const std::string& role) {
        std::vector<std::string> found;
        for (const auto& node : read()) {
            if (node.role == role) {
                found.push_back(node.name);
            }
        }
        return found;
    }

    /// Does the object's first action (a button's press); true when it was done.
    bool press(const AccessibleNode& node) {
        if (!openAccessibility()) {
            return false;
        }
        sd_bus_error error{}; // SD_BUS_ERROR_NULL
        sd_bus_message* reply = nullptr;
        int done = 0;
        const bool called = sd_bus_call_method(accessibility_, node.bus.c_str(), node.path.c_str(),
                                               "org.a11y.atspi.Action", "DoAction", &error, &reply, "i", 0) >= 0 &&
                            sd_bus_message_read(reply, "b", &done) >= 0;
        sd_bus_message_unref(reply);
        sd_bus_error_free(&error);
        return called && done != 0;
    }

private:
    bool openAccessibility() {
        if (accessibility_ || address_.empty()) {
            return accessibility_ != nullptr;
        }
        sd_bus* session = ov::testing::connectTo(address_);
        if (!session) {
            return false;
        }
        sd_bus_error error{}; // SD_BUS_ERROR_NULL
        sd_bus_message* reply = nullptr;
        const char* address = nullptr;
        if (sd_bus_call_method(session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", &error, &reply,
                               "") >= 0 &&
            sd_bus_message_read(reply, "s", &address) >= 0 && address) {
            accessibility_ = ov::testing::connectTo(address);
        }
        sd_bus_message_unref(reply);
        sd_bus_error_free(&error);
        sd_bus_flush_close_unref(session);
        return accessibility_ != nullptr;
    }

    std::vector<std::pair<std::string, std::string>> children(const std::string& bus, const std::string& path) {
        std::vector<std::pair<std::string, std::string>> found;
        sd_bus_error error{}; // SD_BUS_ERROR_NULL
        sd_bus_message* reply = nullptr;
        if (sd_bus_call_method(accessibility_, bus.c_str(), path.c_str(), "org.a11y.atspi.Accessible", "GetChildren",
                               &error, &reply, "") >= 0 &&
            sd_bus_message_enter_container(reply, 'a', "(so)") >= 0) {
            const char* childBus = nullptr;
            const char* childPath = nullptr;
            while (sd_bus_message_read(reply, "(so)", &childBus, &childPath) > 0) {
                found.emplace_back(childBus, childPath);
            }
        }
        sd_bus_message_unref(reply);
        sd_bus_error_free(&error);
        return found;
    }

    std::string text(const std::string& bus, const std::string& path, const char* method) {
        sd_bus_error error{}; // SD_BUS_ERROR_NULL
        sd_bus_message* reply = nullptr;
        const char* value = nullptr;
        std::string read;
        if (sd_bus_call_method(accessibility_, bus.c_str(), path.c_str(), "org.a11y.atspi.Accessible", method, &error,
                               &reply, "") >= 0 &&
            sd_bus_message_read(reply, "s", &value) >= 0 && value) {
            read = value;
        }
        sd_bus_message_unref(reply);
        sd_bus_error_free(&error);
        return read;
    }

    std::string name(const std::string& bus, const std::string& path) {
        sd_bus_error error{}; // SD_BUS_ERROR_NULL
        char* value = nullptr;
        std::string read;
        if (sd_bus_get_property_string(accessibility_, bus.c_str(), path.c_str(), "org.a11y.atspi.Accessible", "Name",
                                       &error, &value) >= 0 &&
            value) {
            read = value;
        }
        std::free(value);
        sd_bus_error_free(&error);
        return read;
    }

    void walk(const std::string& bus, const std::string& path, int window, int depth, std::vector<AccessibleNode>& nodes) {
        // Bounded: a program that published a cycle or an endless tree cannot hang the test.
        if (depth > 40 || nodes.size() > 20000) {
            return;
        }
        nodes.push_back({bus, path, window, text(bus, path, "GetRoleName"), name(bus, path)});
        for (const auto& [childBus, childPath] : children(bus, path)) {
            walk(childBus, childPath, window, depth + 1, nodes);
        }
    }

    std::filesystem::path folder_;
    pid_t pid_ = -1;
    std::string address_;
    sd_bus* accessibility_ = nullptr;
};

} // namespace ov::e2e
