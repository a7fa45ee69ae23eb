#include "platform/workspace/WorkspaceLauncher.h"
#include "platform/commands/Spawning.h"

#include "core/concurrency/AsyncQueue.h"
#include "core/concurrency/ThreadReaper.h"

#include <asio/use_awaitable.hpp>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <exception>
#include <mutex>
#include <stop_token>
#include <utility>

extern char** environ;

namespace ov::workspaceLauncher {

namespace {

using Clock = std::chrono::steady_clock;
using Answer = AsyncQueue<LaunchOutcome>::Feeder;

/// A program asked for, not started yet.
struct Request {
    std::vector<std::string> arguments;
    std::chrono::milliseconds waitLimit;
    Answer answer;
};

/// A program started and not reaped yet; `answer` is there until it has been answered.
struct Watched {
    pid_t pid = -1;
    int descriptor = -1;
    Clock::time_point deadline;
    std::optional<Answer> answer;
};

/// Starts the program; the child's id, or none when it could not be run.
std::optional<pid_t> spawn(const std::vector<std::string>& arguments) {
    if (arguments.empty()) {
        return std::nullopt;
    }
    // Only absolute programs are run, so that a relative name is never taken from the working folder.
    std::filesystem::path program = arguments.front();
    if (!program.is_absolute()) {
        const auto found = findOnPath(arguments.front());
        if (!found) {
            return std::nullopt;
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
    if (::posix_spawn(&pid, program.c_str(), actions.get(), attributes.get(), argv.data(), environ) != 0) {
        return std::nullopt;
    }
    return pid;
}

/// The process's one launcher: an inbox of programs to start and the thread that starts them and
/// waits for them. Never destroyed, as the program's thread reaper is not: its thread may still be
/// ending while the process exits.
class Launcher {
public:
    static Launcher& shared() {
        static Launcher* const launcher = new Launcher();
        return *launcher;
    }

    void submit(Request request) {
        bool startThread = false;
        {
            const std::lock_guard lock(mutex_);
            if (inbox_.size() + watched_ >= maximumWatched) {
                request.answer.push(LaunchOutcome{LaunchOutcome::Kind::refused, -1});
                return;
            }
            inbox_.push_back(std::move(request));
            startThread = !isRunning_;
            isRunning_ = true;
        }
        if (!startThread) {
            wake();
            return;
        }
        try {
            ThreadReaper::program().start("ov-launcher", [this](std::stop_token stop) { run(stop); });
        } catch (const std::exception&) {
            // No thread to start the program on (the system is out of them): nothing is started.
            std::deque<Request> stranded;
            {
                const std::lock_guard lock(mutex_);
                stranded.swap(inbox_);
                isRunning_ = false;
            }
            for (auto& each : stranded) {
                each.answer.push(LaunchOutcome{});
            }
        }
    }

    std::size_t watchedNow() const {
        const std::lock_guard lock(mutex_);
        return watched_ + inbox_.size();
    }

private:
    Launcher() : wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

    void wake() const {
        if (wake_ >= 0) {
            const std::uint64_t one = 1;
            [[maybe_unused]] const auto written = ::write(wake_, &one, sizeof one);
        }
    }

    void drainWake() const {
        std::uint64_t count = 0;
        if (wake_ >= 0) {
            [[maybe_unused]] const auto read = ::read(wake_, &count, sizeof count);
        }
    }

    /// The launcher's thread: it ends once nothing is asked for or watched, or at the program's end.
    void run(const std::stop_token& stop) {
        const std::stop_callback stopping(stop, [this] { wake(); });
        std::vector<Watched> watched;
        std::deque<Request> unstarted;
        for (;;) {
            std::deque<Request> taken;
            {
                const std::lock_guard lock(mutex_);
                taken.swap(inbox_);
                watched_ += taken.size();
            }
            for (auto& request : taken) {
                const auto pid = stop.stop_requested() ? std::nullopt : spawn(request.arguments);
                if (!pid) {
                    request.answer.push(stop.stop_requested() ? LaunchOutcome{LaunchOutcome::Kind::refused, -1}
                                                              : LaunchOutcome{});
                    continue;
                }
                watched.push_back(
                    Watched{*pid, openProcessDescriptor(*pid), Clock::now() + request.waitLimit, std::move(request.answer)});
            }
            reap(watched);
            {
                const std::lock_guard lock(mutex_);
                watched_ = watched.size();
                if (stop.stop_requested() || (inbox_.empty() && watched.empty())) {
                    // A program asked for from now on starts a thread of its own again.
                    unstarted.swap(inbox_);
                    isRunning_ = false;
                    watched_ = 0;
                    break;
                }
            }
            waitForChange(watched);
        }
        // The program ends: whoever waits is told, and what still runs is left to the system.
        for (auto& request : unstarted) {
            request.answer.push(LaunchOutcome{LaunchOutcome::Kind::refused, -1});
        }
        for (auto& child : watched) {
            if (child.answer) {
                child.answer->push(LaunchOutcome{LaunchOutcome::Kind::stillRunning, -1});
            }
            if (child.descriptor >= 0) {
                ::close(child.descriptor);
            }
        }
    }

    /// Reaps the children that have ended and answers them; answers those whose wait has run out.
    static void reap(std::vector<Watched>& watched) {
        const auto now = Clock::now();
        std::erase_if(watched, [now](Watched& child) {
            int status = 0;
            pid_t reaped = -1;
            do {
                reaped = ::waitpid(child.pid, &status, WNOHANG);
            } while (reaped < 0 && errno == EINTR);
            if (reaped == 0) {
                if (child.answer && now >= child.deadline) {
                    child.answer->push(LaunchOutcome{LaunchOutcome::Kind::stillRunning, -1});
                    child.answer.reset();
                }
                return false;
            }
            // Reaped, or no longer ours to wait for (someone else reaped it): it has ended.
            if (child.answer) {
                const int code = reaped == child.pid ? (WIFEXITED(status) ? WEXITSTATUS(status) : -1) : 0;
                child.answer->push(LaunchOutcome{LaunchOutcome::Kind::exited, code});
            }
            if (child.descriptor >= 0) {
                ::close(child.descriptor);
            }
            return true;
        });
    }

    /// Sleeps until a child ends, a wait runs out, a program is asked for or the program ends.
    void waitForChange(const std::vector<Watched>& watched) const {
        std::vector<pollfd> ready{pollfd{wake_, POLLIN, 0}};
        bool lacksDescriptor = wake_ < 0;
        std::optional<Clock::time_point> nearest;
        for (const auto& child : watched) {
            if (child.descriptor >= 0) {
                ready.push_back(pollfd{child.descriptor, POLLIN, 0});
            } else {
                lacksDescriptor = true;
            }
            if (child.answer && (!nearest || child.deadline < *nearest)) {
                nearest = child.deadline;
            }
        }
        long long timeout = -1;
        if (nearest) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*nearest - Clock::now()).count();
            // At most a minute at a time, so that any wait fits poll's argument.
            timeout = std::clamp<long long>(left, 0, 60'000);
        }
        // Without a process descriptor (a kernel before 5.3) the child, and without the wake
        // descriptor the inbox, is looked at every 50 ms (poll passes over a negative descriptor).
        if (lacksDescriptor) {
            timeout = timeout < 0 ? 50 : std::min<long long>(timeout, 50);
        }
        if (timeout != 0) {
            ::poll(ready.data(), ready.size(), static_cast<int>(timeout));
        }
        drainWake();
    }

    const int wake_;
    mutable std::mutex mutex_;
    std::deque<Request> inbox_;
    /// Started by the thread and not reaped, as it last counted them.
    std::size_t watched_ = 0;
    bool isRunning_ = false;
};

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

asio::awaitable<LaunchOutcome> launch(std::vector<std::string> arguments, std::chrono::milliseconds waitLimit) {
    // The answer's queue is what carries it back: a caller that has gone meanwhile closed it, and
    // the launcher's late answer falls on nothing.
    AsyncQueue<LaunchOutcome> answer(StreamBuffering::bufferingNewest(1));
    Launcher::shared().submit(Request{std::move(arguments), waitLimit, answer.feeder()});
    const auto outcome = co_await answer.next(asio::use_awaitable);
    co_return outcome.value_or(LaunchOutcome{LaunchOutcome::Kind::refused, -1});
}

std::size_t watchedNow() { return Launcher::shared().watchedNow(); }

} // namespace ov::workspaceLauncher
