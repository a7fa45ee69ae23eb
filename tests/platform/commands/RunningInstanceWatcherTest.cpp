// Which running copies count as older, how long the watcher waits for them, which one it brings
// forward; the per-user socket's answers; and a process's argument list.

#include "core/concurrency/StepExecutor.h"
#include "core/concurrency/VirtualClock.h"
#include "platform/commands/InstanceSocket.h"
#include "platform/commands/RunningInstanceWatcher.h"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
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
    ::setenv("XDG_RUNTIME_DIR", "/run/user/4242", 1);
    EXPECT_EQ(InstanceSocket::location("app.orvane.Orvane"), std::filesystem::path("/run/user/4242/app.orvane.Orvane.instance"));
    ::unsetenv("XDG_RUNTIME_DIR");
    ::setenv("TMPDIR", base.c_str(), 1);
    EXPECT_EQ(InstanceSocket::location("app.orvane.Orvane"), *made / "app.orvane.Orvane.instance");
    keptRuntime ? ::setenv("XDG_RUNTIME_DIR", keptRuntime->c_str(), 1) : ::unsetenv("XDG_RUNTIME_DIR");
    keptTemporary ? ::setenv("TMPDIR", keptTemporary->c_str(), 1) : ::unsetenv("TMPDIR");
    std::filesystem::remove_all(base);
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
