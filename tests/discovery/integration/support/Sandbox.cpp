#include "discovery/integration/support/Sandbox.h"

#include "discovery/integration/support/ChildProcess.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <stdexcept>

namespace ov::sandbox {

namespace {

std::string& reason() {
    static std::string text;
    return text;
}

int exitCodeOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

int runGoogleTest(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

void mountOrThrow(const char* source, const char* target, const char* type, unsigned long flags,
                  const char* data = nullptr) {
    if (::mount(source, target, type, flags, data) != 0) {
        throw std::runtime_error(std::string("cannot mount ") + target + ": " + std::strerror(errno));
    }
}

bool isFolder(const char* path) {
    struct stat info {};
    return ::stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

bool isFile(const char* path) {
    struct stat info {};
    return ::stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

/// The private file system view: a fresh /run (so the machine's bus socket and daemon folders are
/// out of sight and everything written there vanishes with the namespace), /proc of the new
/// process namespace, and the mDNS daemon's static service and host files emptied, so that only
/// what a test publishes is ever announced.
void coverFileSystem() {
    mountOrThrow(nullptr, "/", nullptr, MS_REC | MS_PRIVATE);
    mountOrThrow("tmpfs", "/run", "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755");
    mountOrThrow("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC);
    for (const char* folder : {Layout::root, Layout::avahiRuntimeFolder}) {
        if (::mkdir(folder, 0755) != 0) {
            throw std::runtime_error(std::string("cannot make ") + folder + ": " + std::strerror(errno));
        }
    }
    if (isFolder("/etc/avahi/services")) {
        mountOrThrow("tmpfs", "/etc/avahi/services", "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755");
    }
    if (isFile("/etc/avahi/hosts")) {
        const std::string empty = std::string(Layout::root) + "/no-hosts";
        writeFile(empty, "");
        mountOrThrow(empty.c_str(), "/etc/avahi/hosts", nullptr, MS_BIND);
    }
}

/// The veth link between the display and the peer, addressed from the documentation range.
void makeNetwork() {
    const std::string peer = Layout::peerNamespaceName;
    const std::string display = Layout::displayInterface;
    const std::string other = Layout::peerInterface;
    const std::vector<std::vector<std::string>> commands = {
        {"ip", "link", "set", "lo", "up"},
        {"ip", "netns", "add", peer},
        {"ip", "link", "add", display, "type", "veth", "peer", "name", other, "netns", peer},
        {"ip", "address", "add", std::string(Layout::displayAddress) + "/24", "dev", display},
        {"ip", "link", "set", display, "up"},
        {"ip", "-n", peer, "link", "set", "lo", "up"},
        {"ip", "-n", peer, "address", "add", std::string(Layout::peerAddress) + "/24", "dev", other},
        {"ip", "-n", peer, "link", "set", other, "up"},
    };
    for (const auto& command : commands) {
        const RunResult result = runToEnd({.arguments = command}, Layout::root, std::chrono::seconds(10));
        if (result.exitCode != 0) {
            std::string line;
            for (const auto& word : command) {
                line += (line.empty() ? "" : " ") + word;
            }
            throw std::runtime_error("`" + line + "` failed: " + result.output);
        }
    }
}

/// Runs inside the new namespaces as their first process: builds the sandbox, runs the tests in a
/// child (so that they get a process's ordinary signal handling) and reaps every orphan meanwhile.
[[noreturn]] void sandboxInit(int argc, char** argv) {
    try {
        coverFileSystem();
        makeNetwork();
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", (std::string("unix:path=") + Layout::root + "/display/bus").c_str(), 1);
    } catch (const std::exception& error) {
        reason() = std::string("the daemon sandbox could not be built: ") + error.what();
    }
    const pid_t tests = ::fork();
    if (tests == 0) {
        std::exit(runGoogleTest(argc, argv));
    }
    if (tests < 0) {
        std::perror("fork");
        std::_Exit(1);
    }
    for (;;) {
        int status = 0;
        const pid_t ended = ::wait(&status);
        if (ended == tests) {
            std::_Exit(exitCodeOf(status));
        }
        if (ended < 0 && errno != EINTR) {
            std::_Exit(1);
        }
    }
}

std::string missingTool() {
    for (const char* tool : {"ip", "dbus-daemon", "avahi-daemon", "avahi-browse", "avahi-publish"}) {
        if (findProgram(tool).empty()) {
            return tool;
        }
    }
    return {};
}

} // namespace

const std::string& unavailableReason() { return reason(); }

int runTests(int argc, char** argv) {
    if (const std::string tool = missingTool(); !tool.empty()) {
        reason() = tool + " is not installed (scripts/setup installs dbus, avahi-daemon, avahi-utils and iproute2)";
        return runGoogleTest(argc, argv);
    }
    if (::unshare(CLONE_NEWNET | CLONE_NEWNS | CLONE_NEWPID) != 0) {
        reason() = std::string("these tests need root to make network, mount and process namespaces (") +
                   std::strerror(errno) + "); CI runs them as root";
        return runGoogleTest(argc, argv);
    }
    const pid_t init = ::fork();
    if (init == 0) {
        // Should this process be killed (a test run's timeout), the namespace goes with it.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        sandboxInit(argc, argv);
    }
    if (init < 0) {
        std::perror("fork");
        return 1;
    }
    int status = 0;
    while (::waitpid(init, &status, 0) < 0) {
        if (errno != EINTR) {
            return 1;
        }
    }
    // This process made the process namespace, so the leak checker's tracer, which it would start at
    // exit, would begin inside it and see none of this process's threads: it ends without that check.
    // It only waited; the tests' own process, inside the namespace, is checked as it ends.
    std::fflush(nullptr);
    std::_Exit(exitCodeOf(status));
}

} // namespace ov::sandbox
