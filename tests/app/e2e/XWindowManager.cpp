/*
 * Starts a window manager on a given X display, waits until it has claimed the screen, and later
 * ends it with its whole process group. The kind decides the command line, the spawn helper gives
 * the child its own DISPLAY, and the root window is then polled over short-lived connections. The
 * process id kept by a start is what stop signals and reaps.
 */
#include "app/e2e/XWindowManager.h"

#include "rendering/support/XvfbScreen.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace ov::e2e {

const char* programOf(WindowManagerKind kind) {
    switch (kind) {
    case WindowManagerKind::openbox:
        return "openbox";
    case WindowManagerKind::xfwm4:
        return "xfwm4";
    case WindowManagerKind::mutter:
        return "mutter";
    case WindowManagerKind::none:
        break;
    }
    return "";
}

const char* packageOf(WindowManagerKind kind) {
    return programOf(kind);
}

const char* nameOf(WindowManagerKind kind) {
    switch (kind) {
    case WindowManagerKind::openbox:
        return "Openbox";
    case WindowManagerKind::xfwm4:
        return "Xfwm4";
    case WindowManagerKind::mutter:
        return "Mutter";
    case WindowManagerKind::none:
        break;
    }
    return "";
}

namespace {

/// Whether a window manager has named its check window on `display`'s root.
bool managerTookScreen(const std::string& display) {
    Display* connection = XOpenDisplay(display.c_str());
    if (connection == nullptr) {
        return false;
    }
    // With True the atom is looked up but not created: None means no client has named it on this
    // server yet, so no manager can have set the property.
    const Atom check = XInternAtom(connection, "_NET_SUPPORTING_WM_CHECK", True);
    bool took = false;
    if (check != None) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        // A missing property still returns Success, with a count of zero, so the call's result
        // alone proves nothing. The length of 1 asks for one 32-bit unit, a single window id.
        took = XGetWindowProperty(connection, DefaultRootWindow(connection), check, 0, 1, False, XA_WINDOW, &type,
                                  &format, &count, &after, &data) == Success &&
               data != nullptr && count == 1;
        if (data != nullptr) {
            XFree(data);
        }
    }
    XCloseDisplay(connection);
    return took;
}

} // namespace

pid_t startOnDisplay(const std::string& display, std::vector<std::string> arguments, bool ownGroup) {
    // The environment list holds bare pointers, so this string has to live until posix_spawn has
    // returned.
    std::string displayVariable = "DISPLAY=" + display;
    std::vector<char*> env;
    for (char** e = environ; *e != nullptr; ++e) {
        // The eight characters include the equals sign, so only DISPLAY itself is dropped. With
        // DISPLAY=:0 inherited and ":99" asked for, the child sees just DISPLAY=:99.
        if (std::strncmp(*e, "DISPLAY=", 8) != 0) {
            env.push_back(*e);
        }
    }
    env.push_back(displayVariable.data());
    env.push_back(nullptr);
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (ownGroup) {
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        // Group 0 makes the child's process id its group id as well, which is why stop can signal
        // the group by negating pid_.
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    pid_t pid = -1;
    // posix_spawn does not search the path, so the first argument must already be a usable path.
    // It returns an error number, zero on success.
    const int failed = posix_spawn(&pid, argv.front(), &actions, &attributes, argv.data(), env.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return failed == 0 ? pid : -1;
}

bool XWindowManager::start(const std::string& path, const std::string& display) {
    // A group of its own: the bus and the services it started end with it.
    pid_ = startOnDisplay(display, {path}, true);
    return pid_ > 0;
}

bool XWindowManager::start(WindowManagerKind kind, const std::string& display, std::chrono::milliseconds timeout) {
    if (kind == WindowManagerKind::none) {
        return true;
    }
    const std::string program = xvfbtest::onPath(programOf(kind));
    std::vector<std::string> arguments;
    if (kind == WindowManagerKind::openbox) {
        arguments = {program};
    } else {
        const std::string session = xvfbtest::onPath("dbus-run-session");
        if (program.empty() || session.empty()) {
            return false;
        }
        // The process started here is the bus session's, with the manager as its child, so pid_
        // names the wrapper and not the manager.
        arguments = {session, "--", program, "--replace"};
        if (kind == WindowManagerKind::mutter) {
            // Its X11 mode, as GNOME on Xorg runs it; no session manager to register with.
            arguments.insert(arguments.end(), {"--x11", "--sm-disable"});
        }
    }
    if (program.empty()) {
        return false;
    }
    // A group of its own: the bus and the services it started end with it.
    pid_ = startOnDisplay(display, std::move(arguments), true);
    if (pid_ <= 0) {
        return false;
    }
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!managerTookScreen(display)) {
        // waitpid returns the id only once the process has ended, so a manager that dies early
        // ends the wait without using up the timeout.
        if (std::chrono::steady_clock::now() > until || waitpid(pid_, nullptr, WNOHANG) == pid_) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // It has named itself; its first rounds over the screen's windows follow.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    return true;
}

void XWindowManager::stop() {
    if (pid_ <= 0) {
        return;
    }
    kill(-pid_, SIGTERM);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Zero means still running. After five seconds SIGKILL, which cannot be caught, makes the
    // blocking waitpid below sure to return.
    while (waitpid(pid_, nullptr, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            kill(-pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Forgetting the id makes another stop, such as the destructor's, do nothing instead of
    // signalling an id the system may have given to something else.
    pid_ = -1;
}

} // namespace ov::e2e
