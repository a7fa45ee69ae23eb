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

/// A program just started: its process, the read ends of its output and the write end of its input
/// while some is left to write. Only the program holds the other ends, so its end (and its
/// children's) is seen as end of file.
struct Started {
    pid_t pid = -1;
    std::array<Drain, 2> drains;
    Descriptor process;
    Descriptor input;
};

Started start(const CommandInvocation& invocation) {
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
    Started started;
    started.pid = pid;
    if (in) {
        started.input = std::move(in->write);
        ::fcntl(started.input.get(), F_SETFL, ::fcntl(started.input.get(), F_GETFL) | O_NONBLOCK);
    }
    started.drains = {Drain{std::move(out->read), {}, {}, false}, Drain{std::move(err->read), {}, {}, false}};
    started.process = Descriptor(openProcessDescriptor(pid));
    return started;
}

/// Follows a started program to its end: writes its input, drains its output, and stops it (SIGTERM
/// to its group, SIGKILL 2 s later) at its deadline, when cancelled, or when its output overflows
/// without a line callback. Waits 1 s more for output after the program exited, for children that
/// keep its pipes open. Instants not (yet) due are `never`; GCC 12 takes optional instants for
/// uninitialised.
class Supervision {
public:
    Supervision(const CommandInvocation& invocation, const ProcessRun::LineCallback& onLine, const ProcessCancel* cancel,
                Started& started)
        : invocation_(invocation), onLine_(onLine), cancel_(cancel), started_(started), startedAt_(Clock::now()),
          deadline_(deadlineOf(invocation, startedAt_)), buffer_(chunkSize) {}

    /// Returns once the program exited and its output was read, or nothing more can be waited for.
    void run() {
        while (turn()) {
        }
        for (auto& drain : started_.drains) {
            if (drain.descriptor.open()) {
                drain.finish(onLine_);
            }
        }
    }

    /// Reaps the program (ending what is left of it) and gives its outcome; throws the reason it was
    /// stopped for.
    SystemCommandOutput reap() {
        const pid_t pid = started_.pid;
        if (!exited_) {
            // Nothing more could be waited for: end the program rather than leave it behind unreaped.
            ::kill(-pid, SIGKILL);
        }
        if (isStopped_) {
            // What a stopped program left of its group goes with it, while its unreaped descriptor
            // still keeps the group's number from being reused.
            ::kill(-pid, SIGKILL);
        }
        int waitStatus = 0;
        while (::waitpid(pid, &waitStatus, 0) < 0 && errno == EINTR) {
        }
        if (!exited_) {
            status_ = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
        }
        if (isStopped_) {
            throw SystemCommandError(stopReason_);
        }
        return SystemCommandOutput{status_, std::move(started_.drains[0].kept), std::move(started_.drains[1].kept)};
    }

private:
    static constexpr auto never = Clock::time_point::max();

    static Clock::time_point deadlineOf(const CommandInvocation& invocation, Clock::time_point started) {
        // A time-out beyond a year is no limit (and keeps the sum inside the clock's range).
        constexpr std::int64_t longestTimeout = 365LL * 24 * 3600 * 1'000'000'000LL;
        if (!invocation.timeout || invocation.timeout->nanoseconds() >= longestTimeout) {
            return never;
        }
        return started + std::chrono::nanoseconds(std::max<std::int64_t>(0, invocation.timeout->nanoseconds()));
    }

    /// The descriptors one wait looks at, and where each stands in it (-1: not looked at).
    struct PollSet {
        std::array<pollfd, 5> fds{};
        std::size_t count = 0;
        std::array<int, 2> drains{-1, -1};
        int process = -1;
        int cancel = -1;
        int input = -1;

        int add(int descriptor, short events) {
            fds[count] = pollfd{descriptor, events, 0};
            return static_cast<int>(count++);
        }
        bool ready(int slot) const { return slot >= 0 && fds[static_cast<std::size_t>(slot)].revents != 0; }
    };

    /// One round: what is due is done, then one wait for the program, its pipes or the next instant.
    /// False once there is nothing more to wait for.
    bool turn() {
        const auto now = Clock::now();
        if (!exited_ && !started_.process.open()) {
            noteExit();
        }
        const bool drainsOpen = started_.drains[0].descriptor.open() || started_.drains[1].descriptor.open();
        if (exited_ && (!drainsOpen || now >= exitedAt_ + drainAfterExit)) {
            return false;
        }
        if (!exited_ && now >= deadline_) {
            stop(SystemCommandFailure::timedOut);
        }
        if (!exited_ && termSentAt_ != never && !killSent_ && now >= termSentAt_ + killGrace) {
            ::kill(-started_.pid, SIGKILL);
            killSent_ = true;
        }
        auto set = pollSet();
        const auto waitMs =
            std::chrono::ceil<std::chrono::milliseconds>(std::max(nextWake(now) - now, Clock::duration::zero()));
        const int ready = ::poll(set.fds.data(), set.count, static_cast<int>(waitMs.count()));
        if (ready < 0) {
            // Nothing more can be waited for after any error but an interruption; what was read stands.
            return errno == EINTR;
        }
        if (set.ready(set.cancel)) {
            stop(SystemCommandFailure::cancelled);
        }
        if (set.ready(set.process)) {
            noteExit();
        }
        if (set.ready(set.input)) {
            writeInput();
        }
        for (std::size_t i = 0; i < started_.drains.size(); ++i) {
            if (!set.ready(set.drains[i])) {
                continue;
            }
            bool overflowNow = false;
            started_.drains[i].readOnce(invocation_.outputCap, onLine_, overflowNow, buffer_.data());
            if (overflowNow && !onLine_) {
                stop(SystemCommandFailure::outputTooLarge);
            }
        }
        return true;
    }

    /// The next instant something is due; a program without a process descriptor is looked at
    /// every 50 ms.
    Clock::time_point nextWake(Clock::time_point now) const {
        auto wake = now + (started_.process.open() || exited_ ? 100ms : 50ms);
        if (!isStopped_ && !exited_) {
            wake = std::min(wake, deadline_);
        }
        if (termSentAt_ != never && !killSent_ && !exited_) {
            wake = std::min(wake, termSentAt_ + killGrace);
        }
        if (exited_) {
            wake = std::min(wake, exitedAt_ + drainAfterExit);
        }
        return wake;
    }

    PollSet pollSet() const {
        PollSet set;
        for (std::size_t i = 0; i < started_.drains.size(); ++i) {
            if (started_.drains[i].descriptor.open()) {
                set.drains[i] = set.add(started_.drains[i].descriptor.get(), POLLIN);
            }
        }
        if (started_.process.open() && !exited_) {
            set.process = set.add(started_.process.get(), POLLIN);
        }
        if (cancel_ != nullptr && cancel_->descriptor() >= 0 && !isStopped_ && !exited_) {
            set.cancel = set.add(cancel_->descriptor(), POLLIN);
        }
        if (started_.input.open()) {
            set.input = set.add(started_.input.get(), POLLOUT);
        }
        return set;
    }

    void writeInput() {
        const auto& data = invocation_.standardInput;
        const ssize_t sent = ::write(started_.input.get(), data.data() + written_, data.size() - written_);
        if (sent > 0) {
            written_ += static_cast<std::size_t>(sent);
        }
        if ((sent < 0 && errno != EAGAIN && errno != EINTR) || written_ == data.size()) {
            started_.input.reset();  // the program has all of it, or will read no more
        }
    }

    void stop(SystemCommandFailure reason) {
        if (exited_ || isStopped_) {
            return;  // ended already, or the first reason is recorded
        }
        isStopped_ = true;
        stopReason_ = reason;
        ::kill(-started_.pid, SIGTERM);
        termSentAt_ = Clock::now();
    }

    void noteExit() {
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(started_.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == started_.pid) {
            status_ = statusOf(info);
            exitedAt_ = Clock::now();
            exited_ = true;
        }
    }

    const CommandInvocation& invocation_;
    const ProcessRun::LineCallback& onLine_;
    const ProcessCancel* const cancel_;
    Started& started_;
    const Clock::time_point startedAt_;
    const Clock::time_point deadline_;
    std::vector<char> buffer_;
    // Why the program was stopped, once it was (GCC 12 takes an optional reason for uninitialised).
    bool isStopped_ = false;
    SystemCommandFailure stopReason_{};
    Clock::time_point termSentAt_ = never;
    bool killSent_ = false;
    Clock::time_point exitedAt_ = never;
    bool exited_ = false;
    std::int32_t status_ = 0;
    std::size_t written_ = 0;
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
    auto started = start(invocation);
    const QuietPipe quiet;
    Supervision supervision(invocation, onLine, cancel, started);
    supervision.run();
    return supervision.reap();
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
