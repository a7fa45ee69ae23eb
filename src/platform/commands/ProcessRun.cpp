#include "platform/commands/ProcessRun.h"
#include "platform/commands/Spawning.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <optional>


namespace ov {
namespace process_run {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::size_t chunkSize = 65536;
constexpr auto killGrace = 2s;
constexpr auto drainAfterExit = 1s;

constexpr std::string_view fixedPath = "PATH=/usr/bin:/bin:/usr/sbin:/sbin";

/// The desktop session's variables a session program is given, when this process has them.
constexpr std::array<const char*, 23> sessionVariables{
    "DISPLAY",         "WAYLAND_DISPLAY",  "XAUTHORITY",          "XDG_RUNTIME_DIR",         "XDG_SESSION_TYPE",
    "XDG_SESSION_ID",  "XDG_CURRENT_DESKTOP", "XDG_CONFIG_HOME",  "XDG_DATA_HOME",           "XDG_STATE_HOME",
    "XDG_CACHE_HOME",  "DBUS_SESSION_BUS_ADDRESS", "DBUS_SYSTEM_BUS_ADDRESS", "HOME",        "USER",
    "LOGNAME",         "SHELL",            "LANG",                "LANGUAGE",                "LC_ALL",
    "LC_MESSAGES",     "QT_QPA_PLATFORM",  "LIBGL_ALWAYS_SOFTWARE"};

/// A descriptor closed when it goes.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    int get() const noexcept { return fd_; }
    bool open() const noexcept { return fd_ >= 0; }
    void reset() noexcept {
        if (fd_ >= 0) {
            ::close(fd_);  // a failure to close changes nothing here
            fd_ = -1;
        }
    }

private:
    int fd_ = -1;
};

struct Pipe {
    Descriptor read;
    Descriptor write;
};

std::optional<Pipe> makePipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return std::nullopt;
    }
    return Pipe{Descriptor(fds[0]), Descriptor(fds[1])};
}

[[noreturn]] void cannotStart() { throw SystemCommandError(SystemCommandFailure::couldNotStart); }

/// argv and envp for posix_spawn, pointing into owned strings.
struct ProgramVectors {
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    std::vector<char*> argv;
    std::vector<char*> envp;

    explicit ProgramVectors(const CommandInvocation& invocation)
        : environment(ProcessRun::environment(invocation.environment)) {
        arguments.reserve(invocation.arguments.size() + 1);
        arguments.push_back(invocation.executable);
        arguments.insert(arguments.end(), invocation.arguments.begin(), invocation.arguments.end());
        for (auto& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        for (auto& variable : environment) {
            envp.push_back(variable.data());
        }
        envp.push_back(nullptr);
    }
};

Descriptor openNull(int flags) { return Descriptor(::open("/dev/null", flags | O_CLOEXEC)); }

bool isAbsolute(const std::string& path) { return !path.empty() && path.front() == '/'; }

/// The status a caller sees: the exit code, or 128 plus the signal that ended the program.
std::int32_t statusOf(const siginfo_t& info) {
    if (info.si_code == CLD_EXITED) {
        return info.si_status;
    }
    return 128 + info.si_status;
}

/// One pipe being read: kept bytes up to the cap and, with a line callback, the pending line.
struct Drain {
    Descriptor descriptor;
    std::string kept;
    std::string pending;
    bool overflowed = false;

    /// Reads what is there; false at end of file or on an error (the drain is then closed).
    bool readOnce(std::size_t cap, const ProcessRun::LineCallback& onLine, bool& overflowNow, char* buffer) {
        const ssize_t count = ::read(descriptor.get(), buffer, chunkSize);
        if (count < 0 && (errno == EINTR || errno == EAGAIN)) {
            return true;
        }
        if (count <= 0) {
            finish(onLine);
            return false;
        }
        const std::string_view chunk(buffer, static_cast<std::size_t>(count));
        if (onLine) {
            std::vector<std::string> lines;
            for (char c : chunk) {
                if (c == '\r' || c == '\n') {
                    if (!pending.empty()) {
                        lines.push_back(SystemCommandOutput::decoded(pending));
                        pending.clear();
                    }
                } else {
                    pending.push_back(c);
                }
            }
            for (auto& line : lines) {
                onLine(std::move(line));
            }
        }
        if (kept.size() + chunk.size() > cap) {
            if (!overflowed) {
                overflowed = true;
                overflowNow = true;
            }
        } else {
            kept.append(chunk);
        }
        return true;
    }

    void finish(const ProcessRun::LineCallback& onLine) {
        if (onLine && !pending.empty()) {
            onLine(SystemCommandOutput::decoded(pending));
        }
        pending.clear();
        descriptor.reset();
    }
};

/// Blocks SIGPIPE in the calling thread while writing to a program that may have closed its input.
class QuietPipe {
public:
    QuietPipe() {
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        ::pthread_sigmask(SIG_BLOCK, &pipe, &previous_);
    }
    ~QuietPipe() {
        // Take back a SIGPIPE this thread caused, so it is not delivered once unblocked.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        const timespec zero{};
        while (::sigtimedwait(&pipe, nullptr, &zero) > 0) {
        }
        ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    QuietPipe(const QuietPipe&) = delete;
    QuietPipe& operator=(const QuietPipe&) = delete;

private:
    sigset_t previous_;
};

} // namespace
} // namespace process_run

ProcessCancel::ProcessCancel() : descriptor_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

ProcessCancel::~ProcessCancel() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
}

void ProcessCancel::fire() noexcept {
    if (descriptor_ >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(descriptor_, &one, sizeof one);
    }
}

std::vector<std::string> ProcessRun::environment(CommandEnvironment kind) {
    std::vector<std::string> variables;
    if (kind == CommandEnvironment::fixed) {
        variables.emplace_back("LC_ALL=C");
        variables.emplace_back(process_run::fixedPath);
        return variables;
    }
    variables.emplace_back(process_run::fixedPath);
    for (const char* name : process_run::sessionVariables) {
        if (const char* value = std::getenv(name); value != nullptr) {
            variables.push_back(std::string(name) + "=" + value);
        }
    }
    return variables;
}

SystemCommandOutput ProcessRun::execute(const CommandInvocation& invocation, const LineCallback& onLine,
                                        const ProcessCancel* cancel) {
    using namespace process_run;
    if (!isAbsolute(invocation.executable)) {
        cannotStart();
    }
    auto out = makePipe();
    auto err = makePipe();
    std::optional<Pipe> in;
    Descriptor nullInput;
    if (!invocation.standardInput.empty()) {
        in = makePipe();
        if (!in) {
            cannotStart();
        }
    } else {
        nullInput = openNull(O_RDONLY);
    }
    if (!out || !err || (!in && !nullInput.open())) {
        cannotStart();
    }
    FileActions actions;
    actions.dup(in ? in->read.get() : nullInput.get(), STDIN_FILENO);
    actions.dup(out->write.get(), STDOUT_FILENO);
    actions.dup(err->write.get(), STDERR_FILENO);
    // Nothing else of this process reaches the command: not its sockets (a listener the command
    // would keep open past this process), files or pipes, close-on-exec or not.
    actions.closeFrom(3);
    SpawnAttributes attributes(false);
    ProgramVectors vectors(invocation);
    pid_t pid = -1;
    if (::posix_spawn(&pid, invocation.executable.c_str(), actions.get(), attributes.get(), vectors.argv.data(),
                      vectors.envp.data()) != 0) {
        cannotStart();
    }
    // Only the program holds the other ends now, so its end (and its children's) is seen as end of file.
    out->write.reset();
    err->write.reset();
    nullInput.reset();
    Descriptor input;
    if (in) {
        in->read.reset();
        input = std::move(in->write);
        ::fcntl(input.get(), F_SETFL, ::fcntl(input.get(), F_GETFL) | O_NONBLOCK);
    }
    std::array<Drain, 2> drains{Drain{std::move(out->read), {}, {}, false}, Drain{std::move(err->read), {}, {}, false}};
    Descriptor process(openProcessDescriptor(pid));
    QuietPipe quiet;

    // Instants not (yet) due are `never`; GCC 12 takes optional instants for uninitialised.
    constexpr auto never = Clock::time_point::max();
    const auto started = Clock::now();
    // A time-out beyond a year is no limit (and keeps the sum inside the clock's range).
    constexpr std::int64_t longestTimeout = 365LL * 24 * 3600 * 1'000'000'000LL;
    const auto deadline = invocation.timeout && invocation.timeout->nanoseconds() < longestTimeout
                              ? started + std::chrono::nanoseconds(std::max<std::int64_t>(0, invocation.timeout->nanoseconds()))
                              : never;
    std::optional<SystemCommandFailure> stopReason;
    auto termSentAt = never;
    bool killSent = false;
    auto exitedAt = never;
    bool exited = false;
    std::int32_t status = 0;
    std::size_t written = 0;
    std::vector<char> buffer(chunkSize);

    const auto stop = [&](SystemCommandFailure reason) {
        if (exited || stopReason) {
            return;  // ended already, or the first reason is recorded
        }
        stopReason = reason;
        ::kill(-pid, SIGTERM);
        termSentAt = Clock::now();
    };
    const auto noteExit = [&] {
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid) {
            status = statusOf(info);
            exitedAt = Clock::now();
            exited = true;
        }
    };

    for (;;) {
        const auto now = Clock::now();
        if (!exited && !process.open()) {
            noteExit();
        }
        const bool drainsOpen = drains[0].descriptor.open() || drains[1].descriptor.open();
        if (exited && (!drainsOpen || now >= exitedAt + drainAfterExit)) {
            break;
        }
        if (!exited && now >= deadline) {
            stop(SystemCommandFailure::timedOut);
        }
        if (!exited && termSentAt != never && !killSent && now >= termSentAt + killGrace) {
            ::kill(-pid, SIGKILL);
            killSent = true;
        }
        // Wake at the next instant something is due; a program without a process descriptor is
        // looked at every 50 ms.
        auto wake = now + (process.open() || exited ? 100ms : 50ms);
        if (!stopReason && !exited) {
            wake = std::min(wake, deadline);
        }
        if (termSentAt != never && !killSent && !exited) {
            wake = std::min(wake, termSentAt + killGrace);
        }
        if (exited) {
            wake = std::min(wake, exitedAt + drainAfterExit);
        }
        std::array<pollfd, 5> fds{};
        std::size_t count = 0;
        int drainSlot[2] = {-1, -1};
        for (std::size_t i = 0; i < drains.size(); ++i) {
            if (drains[i].descriptor.open()) {
                drainSlot[i] = static_cast<int>(count);
                fds[count++] = pollfd{drains[i].descriptor.get(), POLLIN, 0};
            }
        }
        int processSlot = -1;
        if (process.open() && !exited) {
            processSlot = static_cast<int>(count);
            fds[count++] = pollfd{process.get(), POLLIN, 0};
        }
        int cancelSlot = -1;
        if (cancel != nullptr && cancel->descriptor() >= 0 && !stopReason && !exited) {
            cancelSlot = static_cast<int>(count);
            fds[count++] = pollfd{cancel->descriptor(), POLLIN, 0};
        }
        int inputSlot = -1;
        if (input.open()) {
            inputSlot = static_cast<int>(count);
            fds[count++] = pollfd{input.get(), POLLOUT, 0};
        }
        const auto waitMs = std::chrono::ceil<std::chrono::milliseconds>(std::max(wake - now, Clock::duration::zero()));
        const int ready = ::poll(fds.data(), count, static_cast<int>(waitMs.count()));
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;  // nothing more can be waited for; what was read stands
        }
        if (cancelSlot >= 0 && fds[static_cast<std::size_t>(cancelSlot)].revents != 0) {
            stop(SystemCommandFailure::cancelled);
        }
        if (processSlot >= 0 && fds[static_cast<std::size_t>(processSlot)].revents != 0) {
            noteExit();
        }
        if (inputSlot >= 0 && fds[static_cast<std::size_t>(inputSlot)].revents != 0) {
            const auto& data = invocation.standardInput;
            const ssize_t sent = ::write(input.get(), data.data() + written, data.size() - written);
            if (sent > 0) {
                written += static_cast<std::size_t>(sent);
            }
            if ((sent < 0 && errno != EAGAIN && errno != EINTR) || written == data.size()) {
                input.reset();  // the program has all of it, or will read no more
            }
        }
        for (std::size_t i = 0; i < drains.size(); ++i) {
            if (drainSlot[i] < 0 || fds[static_cast<std::size_t>(drainSlot[i])].revents == 0) {
                continue;
            }
            bool overflowNow = false;
            drains[i].readOnce(invocation.outputCap, onLine, overflowNow, buffer.data());
            if (overflowNow && !onLine) {
                stop(SystemCommandFailure::outputTooLarge);
            }
        }
    }
    for (auto& drain : drains) {
        if (drain.descriptor.open()) {
            drain.finish(onLine);
        }
    }
    if (!exited) {
        // Nothing more could be waited for: end the program rather than leave it behind unreaped.
        ::kill(-pid, SIGKILL);
    }
    if (stopReason) {
        // What a stopped program left of its group goes with it, while its unreaped descriptor still
        // keeps the group's number from being reused.
        ::kill(-pid, SIGKILL);
    }
    int waitStatus = 0;
    while (::waitpid(pid, &waitStatus, 0) < 0 && errno == EINTR) {
    }
    if (!exited) {
        status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
    }
    if (stopReason) {
        throw SystemCommandError(*stopReason);
    }
    return SystemCommandOutput{status, std::move(drains[0].kept), std::move(drains[1].kept)};
}

void ProcessRun::launchDetached(const CommandInvocation& invocation) {
    using namespace process_run;
    if (!isAbsolute(invocation.executable)) {
        cannotStart();
    }
    Descriptor input = openNull(O_RDONLY);
    Descriptor output = openNull(O_WRONLY);
    if (!input.open() || !output.open()) {
        cannotStart();
    }
    FileActions actions;
    actions.dup(input.get(), STDIN_FILENO);
    actions.dup(output.get(), STDOUT_FILENO);
    actions.dup(output.get(), STDERR_FILENO);
    // A detached program outlives this process: it must not keep its listener or files open.
    actions.closeFrom(3);
    SpawnAttributes attributes(true);
    ProgramVectors vectors(invocation);
    pid_t pid = -1;
    if (::posix_spawn(&pid, invocation.executable.c_str(), actions.get(), attributes.get(), vectors.argv.data(),
                      vectors.envp.data()) != 0) {
        cannotStart();
    }
}

} // namespace ov
