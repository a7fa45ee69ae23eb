// Which running copies count as older, how long the watcher waits for them, which one it brings
// forward; the per-user socket's answers; and a process's argument list.

#include "core/concurrency/StepExecutor.h"
#include "core/concurrency/VirtualClock.h"
#include "platform/commands/InstanceSocket.h"
#include "platform/commands/RunningInstanceWatcher.h"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

#include <linux/filter.h>
#include <pwd.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace ov::instance_watcher_test {
namespace {

using Copy = RunningInstanceWatcher::Copy;

struct World {
    StepExecutor step;
    VirtualClock clock{step};
    std::vector<Copy> others;
    std::vector<pid_t> beside;
    std::vector<pid_t> asked;
    std::vector<pid_t> running;
    int looks = 0;

    RunningInstanceWatcher watcher(Copy self) {
        RunningInstanceWatcher::Reopening reopening;
        reopening.isRunning = [this](pid_t pid) { return std::ranges::find(running, pid) != running.end(); };
        reopening.activate = [this](pid_t pid) {
            asked.push_back(pid);
            return true;
        };
        return RunningInstanceWatcher(
            clock, self,
            [this] {
                ++looks;
                return others;
            },
            [this](pid_t pid) { return std::ranges::find(beside, pid) != beside.end(); }, std::move(reopening));
    }

    /// Starts the work and runs what is ready; the answer is there once the work has ended.
    std::shared_ptr<std::optional<bool>> start(asio::awaitable<bool> work) {
        auto answer = std::make_shared<std::optional<bool>>();
        asio::co_spawn(step.executor(), std::move(work), [answer](std::exception_ptr, bool value) { *answer = value; });
        step.runReady();
        return answer;
    }
};

TEST(RunningInstanceWatcher, OlderMeansStartedEarlierAndOnEqualOrUnknownTimesASmallerProcessId) {
    EXPECT_TRUE(RunningInstanceWatcher::isOlder({900, 10}, {100, 20}));
    EXPECT_FALSE(RunningInstanceWatcher::isOlder({100, 30}, {900, 20})) << "a later start never counts";
    EXPECT_TRUE(RunningInstanceWatcher::isOlder({100, 20}, {900, 20}));
    EXPECT_TRUE(RunningInstanceWatcher::isOlder({100, std::nullopt}, {900, 20}));
    EXPECT_FALSE(RunningInstanceWatcher::isOlder({900, std::nullopt}, {100, std::nullopt}));

    World world;
    world.others = {{50, 30}, {60, 5}, {70, 1}};
    world.beside = {70};
    EXPECT_EQ(world.watcher({500, 10}).olderCopies(), (std::vector<Copy>{{60, 5}})) << "one runs beside others";
}

TEST(RunningInstanceWatcher, ATimeOutOfZeroLooksOnceAndAnEndingCopyEndsTheWait) {
    World world;
    world.others = {{60, 5}};
    auto watcher = world.watcher({500, 10});
    auto once = world.start(watcher.waitUntilNoOlderCopy(TimeSpan::zero));
    EXPECT_EQ(*once, false);
    EXPECT_EQ(world.looks, 1);

    auto waiting = world.start(watcher.waitUntilNoOlderCopy(TimeSpan::seconds(3)));
    world.clock.advance(TimeSpan::milliseconds(200));
    EXPECT_EQ(*waiting, std::nullopt);
    world.others.clear();
    world.clock.advance(TimeSpan::milliseconds(200));
    world.step.runReady();
    EXPECT_EQ(*waiting, true);

    world.others = {{60, 5}};
    auto timedOut = world.start(watcher.waitUntilNoOlderCopy(TimeSpan::seconds(1)));
    world.clock.advance(TimeSpan::seconds(1));
    world.step.runReady();
    EXPECT_EQ(*timedOut, false);
}

TEST(RunningInstanceWatcher, TheOldestCopyIsAskedToComeForward) {
    World world;
    world.others = {{60, 5}, {61, 2}, {62, 2}};
    world.running = {60, 61, 62};
    auto watcher = world.watcher({500, 10});
    auto forward = world.start(watcher.bringOlderCopyForward());
    EXPECT_EQ(*forward, true);
    EXPECT_EQ(world.asked, std::vector<pid_t>{61});

    world.running.clear();
    auto gone = world.start(watcher.bringOlderCopyForward());
    EXPECT_EQ(*gone, false) << "a copy that ended meanwhile is not forward";
    world.others.clear();
    auto none = world.start(watcher.bringOlderCopyForward());
    EXPECT_EQ(*none, false);
}

TEST(InstanceSocket, TheHolderAnswersAForwardRequestAndNothingElse) {
    const auto folder = std::filesystem::temp_directory_path() / ("orvane-instance-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto path = folder / "app.instance";
    // A socket left behind by a copy that ended is taken over.
    {
        const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(stale);
    }
    asio::io_context io;
    std::vector<InstanceSocket::Request> requests;
    auto holder = InstanceSocket::hold(io.get_executor(), path,
                                       [&](InstanceSocket::Request request) { requests.push_back(request); });
    ASSERT_TRUE(holder);
    EXPECT_FALSE(InstanceSocket::hold(io.get_executor(), path, [](InstanceSocket::Request) {}))
        << "a live holder keeps it";

    std::thread serving([&] { io.run_for(std::chrono::seconds(5)); });
    EXPECT_TRUE(InstanceSocket::askForward(path, ::getpid()));
    EXPECT_FALSE(InstanceSocket::askForward(path, ::getpid() + 1)) << "the holder is not that process";
    EXPECT_FALSE(InstanceSocket::askForward(folder / "nobody.instance", ::getpid()));
    // The desktop entry's actions: the settings, and a quit sent to whoever holds the socket.
    EXPECT_TRUE(InstanceSocket::ask(path, InstanceSocket::Request::settings, ::getpid()));
    EXPECT_TRUE(InstanceSocket::ask(path, InstanceSocket::Request::quit));
    EXPECT_FALSE(InstanceSocket::ask(folder / "nobody.instance", InstanceSocket::Request::quit));
    // A line that is no request gets no answer and changes nothing.
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::send(fd, "quitting\n", 9, MSG_NOSIGNAL), 9);
        char answer[4] = {};
        EXPECT_LE(::recv(fd, answer, sizeof answer, 0), 0) << "closed without an answer";
        ::close(fd);
    }
    io.stop();
    serving.join();
    using Request = InstanceSocket::Request;
    EXPECT_EQ(requests, (std::vector<Request>{Request::forward, Request::settings, Request::quit}));
    holder.reset();
    EXPECT_FALSE(std::filesystem::exists(path));
    std::filesystem::remove_all(folder);
}

TEST(InstanceSocket, AHolderThatIsQuittingAnswersNoLaterCopy) {
    const auto folder = std::filesystem::temp_directory_path() / ("orvane-instance-quitting-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const auto path = folder / "app.instance";
    asio::io_context io;
    std::atomic<bool> quitting = false;
    std::atomic<int> taken = 0;
    auto holder = InstanceSocket::hold(io.get_executor(), path, [&](InstanceSocket::Request) { ++taken; },
                                       [&] { return !quitting.load(); });
    ASSERT_TRUE(holder);
    std::thread serving([&] { io.run_for(std::chrono::seconds(5)); });
    EXPECT_TRUE(InstanceSocket::askForward(path, ::getpid()));
    quitting = true;
    // A later copy must not give way to a copy that is going: it waits for its end instead.
    EXPECT_FALSE(InstanceSocket::askForward(path, ::getpid()));
    EXPECT_FALSE(InstanceSocket::ask(path, InstanceSocket::Request::settings));
    io.stop();
    serving.join();
    EXPECT_EQ(taken.load(), 1);
    holder.reset();
    std::filesystem::remove_all(folder);
}

// A holder that was held up (stopped, or busy) and comes back finds the requests of starts that
// gave up meanwhile: those starts have gone, and their requests are left alone, so one start that
// asked many times brings the holder forward once.
TEST(InstanceSocket, TheRequestsOfAStartThatGaveUpAreLeftAlone) {
    const auto folder = std::filesystem::temp_directory_path() / ("orvane-instance-gone-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const auto path = folder / "app.instance";
    asio::io_context io;
    std::atomic<int> taken = 0;
    auto holder = InstanceSocket::hold(io.get_executor(), path, [&](InstanceSocket::Request) { ++taken; });
    ASSERT_TRUE(holder);
    // Nothing serves the socket yet: each request waits its limit and is given up.
    for (int at = 0; at < 4; ++at) {
        EXPECT_FALSE(InstanceSocket::ask(path, InstanceSocket::Request::forward, std::nullopt, nullptr,
                                         std::chrono::milliseconds(100)));
    }
    std::thread serving([&] { io.run_for(std::chrono::seconds(5)); });
    EXPECT_TRUE(InstanceSocket::askForward(path, ::getpid())) << "a start that still asks is answered";
    io.stop();
    serving.join();
    EXPECT_EQ(taken.load(), 1);
    holder.reset();
    std::filesystem::remove_all(folder);
}

// A holder that is wedged (it accepts no connection, and its queue is full) holds no later start
// up: the request fails within its deadline. Asked in a child, so that a request that hangs fails
// the test instead of stopping it.
TEST(InstanceSocket, AWedgedHolderIsAskedWithinADeadline) {
    const auto folder = std::filesystem::temp_directory_path() / ("orvane-instance-wedged-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const auto path = folder / "app.instance";
    const int wedged = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(wedged, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(wedged, 0), 0);
    std::vector<int> queued;
    for (int at = 0; at < 8; ++at) {
        const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        if (::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(client);
            break;
        }
        queued.push_back(client);
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(InstanceSocket::ask(path, InstanceSocket::Request::forward) ? 1 : 0);
    }
    int status = -1;
    for (int waited = 0; waited < 100 && ::waitpid(child, &status, WNOHANG) == 0; ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (status == -1) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        ADD_FAILURE() << "the request to a wedged holder did not end within 10 s";
    } else {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a wedged holder does not answer";
    }
    for (const int client : queued) {
        ::close(client);
    }
    ::close(wedged);
    std::filesystem::remove_all(folder);
}

// Of two claims on one socket only the first holds, in this process or another, until it goes.
TEST(InstanceClaim, OneStartHoldsTheClaimUntilItEnds) {
    const auto folder = std::filesystem::temp_directory_path() / ("orvane-instance-claim-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const auto socket = folder / "app.instance";
    auto first = InstanceClaim::take(socket);
    ASSERT_TRUE(first);
    EXPECT_FALSE(InstanceClaim::take(socket)) << "a second claim while the first holds";
    // Another process is refused it too.
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(InstanceClaim::take(socket) ? 1 : 0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    first.reset();
    EXPECT_TRUE(InstanceClaim::take(socket)) << "the claim goes with its holder";
    std::filesystem::remove_all(folder);
}

/// What `InstanceClaim::attempt` found in a process of its own, as one line: "taken", "held", or
/// "unavailable: <why>". `prepare` runs first in that process (to become another account, or to see
/// a read-only folder); a row whose preparation cannot be made answers "skipped".
std::string attemptElsewhere(const std::filesystem::path& socket, const std::function<bool()>& prepare) {
    int channel[2];
    if (::pipe(channel) != 0) {
        return "no pipe";
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        std::string said = "skipped";
        if (!prepare || prepare()) {
            const auto found = InstanceClaim::attempt(socket);
            said = found.claim ? "taken" : found.heldByAnother ? "held" : "unavailable: " + found.unavailable;
        }
        [[maybe_unused]] const auto written = ::write(channel[1], said.data(), said.size());
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string said;
    char buffer[512];
    for (ssize_t read = 0; (read = ::read(channel[0], buffer, sizeof buffer)) > 0;) {
        said.append(buffer, static_cast<std::size_t>(read));
    }
    ::close(channel[0]);
    ::waitpid(child, nullptr, 0);
    return said;
}

/// Makes every flock of this process fail with `error`, as a file system without locks (a network
/// runtime folder) makes it fail; false where no filter can be installed.
bool flockFailsWith(int error) {
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_flock, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<unsigned>(error) & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog filter{static_cast<unsigned short>(std::size(program)), program};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

// Only a lock that another process holds is another copy. A lock file that cannot be opened or
// locked (a runtime folder that is missing, read-only or another account's, a directory or a link
// at the file's name, a file system without locks) is this folder's failure: the start is told why, and runs without the claim
// instead of waiting for a copy that does not exist.
TEST(InstanceClaim, OnlyALockHeldByAnotherProcessIsAnotherCopy) {
    const auto folder = std::filesystem::temp_directory_path() / ("orvane-claim-kinds-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    const auto lockOf = [](const std::filesystem::path& socket) { return socket.string() + ".lock"; };
    struct Case {
        const char* what;
        /// Makes the folder's state; answers the socket to claim.
        std::function<std::filesystem::path(const std::filesystem::path&)> make;
        std::function<bool()> prepare;
        /// "taken", "held", or the start of "unavailable: ..." with its reason.
        std::string found;
    };
    std::unique_ptr<InstanceClaim> held;
    constexpr uid_t other = 65534;
    const std::vector<Case> cases{
        {"nothing there yet", [](const auto& at) { return at / "app.instance"; }, {}, "taken"},
        {"a claim another process holds",
         [&held](const auto& at) {
             held = InstanceClaim::take(at / "app.instance");
             return at / "app.instance";
         },
         {},
         "held"},
        {"a runtime folder that does not exist",
         [](const auto& at) { return at / "missing" / "app.instance"; },
         {},
         "unavailable: the lock file "},
        {"a directory at the lock file's name",
         [&lockOf](const auto& at) {
             std::filesystem::create_directory(lockOf(at / "app.instance"));
             return at / "app.instance";
         },
         {},
         "unavailable: the lock file "},
        {"a link at the lock file's name",
         [&lockOf](const auto& at) {
             std::ofstream(at / "elsewhere") << "";
             std::filesystem::create_symlink(at / "elsewhere", lockOf(at / "app.instance"));
             return at / "app.instance";
         },
         {},
         "unavailable: the lock file "},
        // A run as root in the same runtime folder left its lock file, which this user may not open.
        {"a lock file of another account",
         [&lockOf](const auto& at) {
             ::chmod(at.c_str(), 0777);
             std::ofstream(lockOf(at / "app.instance")) << "";
             ::chmod(lockOf(at / "app.instance").c_str(), ::geteuid() == 0 ? 0600 : 0000);
             return at / "app.instance";
         },
         [] { return ::geteuid() != 0 || (::setgid(other) == 0 && ::setuid(other) == 0); },
         "unavailable: the lock file "},
        // A read-only runtime folder (a file system mounted read-only), seen in a mount namespace of
        // its own where this process may make one.
        {"a read-only runtime folder", [](const auto& at) { return at / "app.instance"; },
         [&folder] {
             const auto at = folder / "a read-only runtime folder";
             return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                    ::mount("tmpfs", at.c_str(), "tmpfs", MS_RDONLY, nullptr) == 0;
         },
         "unavailable: the lock file "},
        {"a file system without locks", [](const auto& at) { return at / "app.instance"; },
         [] { return flockFailsWith(ENOLCK); }, "unavailable: the lock file "},
    };
    const std::map<std::string, std::string> reasons{
        {"a runtime folder that does not exist", "cannot be opened (No such file or directory)"},
        {"a directory at the lock file's name", "cannot be opened (Is a directory)"},
        {"a link at the lock file's name", "cannot be opened (Too many levels of symbolic links)"},
        {"a lock file of another account", "cannot be opened (Permission denied)"},
        {"a read-only runtime folder", "cannot be opened (Read-only file system)"},
        {"a file system without locks", "cannot be locked (No locks available)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto at = folder / c.what;
        std::filesystem::create_directories(at);
        const auto socket = c.make(at);
        const auto said = attemptElsewhere(socket, c.prepare);
        if (said == "skipped") {
            std::cerr << c.what << ": skipped, this process cannot make it\n";
            continue;
        }
        EXPECT_EQ(said.rfind(c.found, 0), 0u) << said;
        if (const auto reason = reasons.find(c.what); reason != reasons.end()) {
            EXPECT_NE(said.find(lockOf(socket) + " " + reason->second), std::string::npos) << said;
        }
        held.reset();
    }
    // The holder names itself in the lock file, for a start that waits to say for whom.
    const auto socket = folder / "named" / "app.instance";
    std::filesystem::create_directories(socket.parent_path());
    EXPECT_EQ(InstanceClaim::holder(socket), std::nullopt) << "nobody holds it";
    const auto claim = InstanceClaim::take(socket);
    ASSERT_TRUE(claim);
    EXPECT_EQ(InstanceClaim::holder(socket), ::getpid());
    std::filesystem::remove_all(folder);
}

// Without a runtime folder from the session (a console, a remote shell), every copy still meets
// at one place: the owner-only folder Qt falls back to, never one another account could plant.
TEST(InstanceSocket, WithoutARuntimeFolderCopiesMeetInTheUsersOwnFallbackFolder) {
    const auto base = std::filesystem::temp_directory_path() / ("orvane-runtime-base-" + std::to_string(::getpid()));
    std::filesystem::create_directories(base);
    const auto made = InstanceSocket::fallbackRuntimeFolder(base);
    ASSERT_TRUE(made.has_value()) << "a missing folder is made";
    EXPECT_EQ(made->parent_path(), base);
    EXPECT_TRUE(made->filename().string().starts_with("runtime-"));
    struct stat status {};
    ASSERT_EQ(::lstat(made->c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_EQ(InstanceSocket::fallbackRuntimeFolder(base), made) << "the folder made before is taken again";

    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path&)> plant;
    };
    const std::vector<Case> refused{
        {"a folder others may enter", [](const std::filesystem::path& at) { ::mkdir(at.c_str(), 0755); ::chmod(at.c_str(), 0755); }},
        {"a link to an owner-only folder",
         [&](const std::filesystem::path& at) { std::filesystem::create_directory_symlink(*made, at); }},
        {"a file", [](const std::filesystem::path& at) { std::ofstream(at) << "x"; }},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        const auto other = base / c.what;
        std::filesystem::create_directories(other);
        c.plant(other / made->filename());
        EXPECT_EQ(InstanceSocket::fallbackRuntimeFolder(other), std::nullopt);
    }

    // The socket's place follows: the session's folder when it has one, else the fallback one.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::optional<std::string> keptRuntime = runtime ? std::optional<std::string>(runtime) : std::nullopt;
    const char* temporary = std::getenv("TMPDIR");
    const std::optional<std::string> keptTemporary = temporary ? std::optional<std::string>(temporary) : std::nullopt;
    const auto session = base / "session";
    std::filesystem::create_directory(session);
    ::chmod(session.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", session.c_str(), 1);
    EXPECT_EQ(InstanceSocket::location("app.orvane.Orvane"), session / "app.orvane.Orvane.instance");
    ::unsetenv("XDG_RUNTIME_DIR");
    ::setenv("TMPDIR", base.c_str(), 1);
    EXPECT_EQ(InstanceSocket::location("app.orvane.Orvane"), *made / "app.orvane.Orvane.instance");
    keptRuntime ? ::setenv("XDG_RUNTIME_DIR", keptRuntime->c_str(), 1) : ::unsetenv("XDG_RUNTIME_DIR");
    keptTemporary ? ::setenv("TMPDIR", keptTemporary->c_str(), 1) : ::unsetenv("TMPDIR");
    std::filesystem::remove_all(base);
}

/// In a process of its own with $XDG_RUNTIME_DIR at `runtime` and TMPDIR at `temporary`: where the
/// copies' socket lies and what the claim beside it found, "<socket> taken", "<socket> held" or
/// "<socket> unavailable", or "none" without a place. A claim taken is held until a byte comes on
/// `keep` (the reading end of a pipe); without `keep` the process ends at once.
std::string claimElsewhere(const std::filesystem::path& runtime, const std::filesystem::path& temporary,
                           pid_t& child, int keep = -1) {
    int channel[2];
    if (::pipe(channel) != 0) {
        return "no pipe";
    }
    child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        ::setenv("TMPDIR", temporary.c_str(), 1);
        std::string said = "none";
        std::unique_ptr<InstanceClaim> claim;
        if (const auto socket = InstanceSocket::location("app")) {
            auto found = InstanceClaim::attempt(*socket);
            claim = std::move(found.claim);
            said = socket->string() + (claim ? " taken" : found.heldByAnother ? " held" : " unavailable");
        }
        said += "\n";
        [[maybe_unused]] const auto written = ::write(channel[1], said.data(), said.size());
        char ignored = 0;
        [[maybe_unused]] const auto released = keep >= 0 ? ::read(keep, &ignored, 1) : 0;
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string said;
    char next = 0;
    while (::read(channel[0], &next, 1) == 1 && next != '\n') {
        said += next;
    }
    ::close(channel[0]);
    return said;
}

// A session whose runtime folder cannot hold the copies' claim (it does not exist, as after su or in
// a cron job; it is a file, a link, another account's, or open to others: not a runtime folder by the
// XDG rules, which ask for the user's own folder, mode 0700) meets in the user's fallback folder, so
// that of two starts one takes the claim and the other finds it held.
TEST(InstanceClaim, TwoStartsWithARuntimeFolderThatCannotHoldTheClaimMeetInTheFallbackFolder) {
    const auto folder = std::filesystem::temp_directory_path() / ("orvane-claim-runtime-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    struct Case {
        const char* what;
        std::function<bool(const std::filesystem::path&)> make;
        /// Why the folder is none, as the start says it; empty for a runtime folder.
        std::string why;
    };
    const auto ownFolder = [](mode_t mode) {
        return [mode](const std::filesystem::path& at) {
            return ::mkdir(at.c_str(), 0700) == 0 && ::chmod(at.c_str(), mode) == 0;
        };
    };
    const std::vector<Case> cases{
        {"a runtime folder of this user's own", ownFolder(0700), ""},
        {"a runtime folder that does not exist", [](const auto&) { return true; }, "does not exist"},
        {"a file at its name", [](const auto& at) { return static_cast<bool>(std::ofstream(at) << "x"); },
         "is not a folder"},
        {"a folder of another account",
         [](const auto& at) { return ::mkdir(at.c_str(), 0700) == 0 && ::chown(at.c_str(), 65534, 65534) == 0; },
         "belongs to another account (user 65534)"},
        {"a folder others may enter", ownFolder(0755), "is open to others (mode 0755)"},
        {"a folder others may write", ownFolder(0777), "is open to others (mode 0777)"},
        {"a link to a folder of this user's own",
         [](const auto& at) {
             const auto target = at.parent_path() / "target";
             return ::mkdir(target.c_str(), 0700) == 0 && ::symlink(target.c_str(), at.c_str()) == 0;
         },
         "is a link"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto at = folder / c.what;
        std::filesystem::create_directories(at / "tmp");
        const auto runtime = at / "runtime";
        if (!c.make(runtime)) {
            std::cerr << c.what << ": skipped, this process cannot make it\n";
            continue;
        }
        EXPECT_EQ(InstanceSocket::whyNoRuntimeFolder(runtime), c.why);
        const auto socket =
            (c.why.empty() ? runtime : at / "tmp" / ("runtime-" + std::string(::getpwuid(::geteuid())->pw_name))) /
            "app.instance";
        int keep[2];
        ASSERT_EQ(::pipe(keep), 0);
        pid_t first = 0;
        pid_t second = 0;
        EXPECT_EQ(claimElsewhere(runtime, at / "tmp", first, keep[0]), socket.string() + " taken");
        EXPECT_EQ(claimElsewhere(runtime, at / "tmp", second), socket.string() + " held") << "two starts, two copies";
        [[maybe_unused]] const auto released = ::write(keep[1], "x", 1);
        ::close(keep[0]);
        ::close(keep[1]);
        ::waitpid(first, nullptr, 0);
        ::waitpid(second, nullptr, 0);
    }
    std::filesystem::remove_all(folder);
}

TEST(ProcessArguments, AProcessArgumentListHasItsNameFirst) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::execl("/bin/sleep", "/bin/sleep", "30", "--", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    std::vector<std::string> arguments;
    for (int attempt = 0; attempt < 200 && arguments.size() != 3; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        arguments = ProcessArguments::of(child);
    }
    EXPECT_EQ(arguments, (std::vector<std::string>{"/bin/sleep", "30", "--"}));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_TRUE(ProcessArguments::of(child).empty()) << "an ended process has none";
}

} // namespace
} // namespace ov::instance_watcher_test
