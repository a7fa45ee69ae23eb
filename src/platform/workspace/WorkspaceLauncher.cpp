#include "platform/workspace/WorkspaceLauncher.h"
#include "platform/commands/Spawning.h"

#include "core/concurrency/ThreadReaper.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <stop_token>
#include <thread>

extern char** environ;

namespace ov::workspaceLauncher {

namespace {

/// Waits for the child without blocking past `deadline`; true when it was reaped.
bool reapBefore(pid_t pid, std::chrono::steady_clock::time_point deadline, int& status) {
    const int descriptor = openProcessDescriptor(pid);
    for (;;) {
        const pid_t reaped = ::waitpid(pid, &status, WNOHANG);
        if (reaped == pid) {
            if (descriptor >= 0) {
                ::close(descriptor);
            }
            return true;
        }
        if (reaped < 0 && errno != EINTR) {
            status = 0;
            if (descriptor >= 0) {
                ::close(descriptor);
            }
            return true;  // not ours to wait for any more
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            if (descriptor >= 0) {
                ::close(descriptor);
            }
            return false;
        }
        if (descriptor >= 0) {
            pollfd ready{descriptor, POLLIN, 0};
            ::poll(&ready, 1, static_cast<int>(left));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min<long long>(left, 20)));
        }
    }
}

/// Waits for the child and reaps it, unless `stop` is set first.
void reapUnlessStopped(pid_t pid, const std::stop_token& stop) {
    const int descriptor = openProcessDescriptor(pid);
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    {
        const std::stop_callback stopping(stop, [wake] {
            const std::uint64_t one = 1;
            [[maybe_unused]] const auto written = ::write(wake, &one, sizeof one);
        });
        int ignored = 0;
        while (!stop.stop_requested()) {
            const pid_t reaped = ::waitpid(pid, &ignored, WNOHANG);
            if (reaped == pid || (reaped < 0 && errno != EINTR)) {
                break;
            }
            // Without a process descriptor the child, and without a wake descriptor the stop, is
            // looked at every 50 ms (poll passes over a negative descriptor).
            std::array<pollfd, 2> ready{pollfd{wake, POLLIN, 0}, pollfd{descriptor, POLLIN, 0}};
            const auto watched = descriptor >= 0 ? 2u : 1u;
            ::poll(ready.data(), watched, descriptor >= 0 && wake >= 0 ? -1 : 50);
        }
    }
    if (descriptor >= 0) {
        ::close(descriptor);
    }
    if (wake >= 0) {
        ::close(wake);
    }
}

} // namespace

std::optional<std::filesystem::path> findOnPath(std::string_view name) {
    if (name.empty() || name.find('/') != std::string_view::npos) {
        return std::nullopt;
    }
    const char* path = std::getenv("PATH");
    std::string_view folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        const auto end = folders.find(':');
        const auto folder = folders.substr(0, end);
        if (!folder.empty() && folder.front() == '/') {
            auto candidate = std::filesystem::path(folder) / std::string(name);
            std::error_code error;
            if (std::filesystem::is_regular_file(candidate, error) && ::access(candidate.c_str(), X_OK) == 0) {
                return candidate;
            }
        }
        if (end == std::string_view::npos) {
            return std::nullopt;
        }
        folders.remove_prefix(end + 1);
    }
}

LaunchOutcome launch(const std::vector<std::string>& arguments, std::chrono::milliseconds waitLimit) {
    if (arguments.empty()) {
        return {};
    }
    // Only absolute programs are run, so that a relative name is never taken from the working folder.
    std::filesystem::path program = arguments.front();
    if (!program.is_absolute()) {
        const auto found = findOnPath(arguments.front());
        if (!found) {
            return {};
        }
        program = *found;
    }
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const auto& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    FileActions actions;
    actions.open(0, "/dev/null", O_RDONLY);
    actions.open(1, "/dev/null", O_WRONLY);
    actions.open(2, "/dev/null", O_WRONLY);
    actions.closeFrom(3);
    // Its own process group: a signal meant for this program's group does not reach the browser.
    const SpawnAttributes attributes(false);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, program.c_str(), actions.get(), attributes.get(), argv.data(), environ);
    if (spawned != 0) {
        return {};
    }
    int status = 0;
    if (reapBefore(pid, std::chrono::steady_clock::now() + waitLimit, status)) {
        return {LaunchOutcome::Kind::exited, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
    }
    // Reaped when it ends; at this program's end the wait stops, and the child, left running, goes
    // to the system's reaper.
    ThreadReaper::program().start("ov-launched", [pid](std::stop_token stop) { reapUnlessStopped(pid, stop); });
    return {LaunchOutcome::Kind::stillRunning, -1};
}

} // namespace ov::workspaceLauncher
