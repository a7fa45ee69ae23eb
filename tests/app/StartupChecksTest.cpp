/*
 * Tests what is settled before the program runs: the request on the command line, the Qt platform,
 * the way Qt's messages reach the log, and whether a start runs, hands over or is refused. The
 * start tests work in a temporary folder with two things: a claim that a running copy holds, and a
 * socket where it answers. ClaimedInstance deals with both for decideStart and afterwards tells
 * who answered and whether it holds the claim itself. Other copies are played by this process or
 * by a forked child, so the process numbers expected are one of those two.
 */
#include "app/StartupChecks.h"

#include "app/QtMessageLog.h"
#include "core/logging/testing/RecordingLogSink.h"
#include "platform/RunNow.h"
#include "platform/TemporaryFolder.h"
#include "platform/clock/UptimeClock.h"
#include "platform/commands/InstanceSocket.h"
#include "platform/commands/RunningInstanceWatcher.h"
#include "platform/logging/SystemLogSink.h"

#include <QString>
#include <QtGlobal>

#include <asio/io_context.hpp>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace ov::app::startup_checks_test {
namespace {

LaunchArguments readWords(std::vector<const char*> words) {
    // The reader expects the program's name first, as main receives it, so an empty list becomes a
    // count of 1. The vector ends without a null pointer, so the words may only be read up to the
    // count.
    words.insert(words.begin(), "orvane");
    return readLaunchArguments(static_cast<int>(words.size()), words.data());
}

TEST(LaunchArgumentsTest, EachWordAsksWhatItNamesAndAnyOtherOptionIsUnknown) {
    using Request = LaunchArguments::Request;
    struct Case {
        std::vector<const char*> words;
        Request request;
    };
    // The agent's argument asks for nothing by itself and leaves the word after it in force.
    // Options match as whole words: "--display-account" is unknown although a longer option begins
    // with it.
    const Case cases[] = {
        {{}, Request::run},
        // The Display account's autostart entry starts the program with its agent's argument.
        {{"--display-account-agent"}, Request::run},
        {{"--display-account-agent", "--settings"}, Request::showSettings},
        {{"--settings"}, Request::showSettings},
        {{"--quit"}, Request::quitRunningCopy},
        {{"--version"}, Request::version},
        {{"-h"}, Request::help},
        {{"--display-account"}, Request::unknownOption},
        {{"--frobnicate"}, Request::unknownOption},
    };
    for (const auto& c : cases) {
        const auto arguments = readWords(c.words);
        EXPECT_EQ(arguments.request, c.request) << (c.words.empty() ? "(none)" : c.words.front());
    }
    EXPECT_EQ(readWords({"--frobnicate"}).unknown, "--frobnicate");
}


TEST(PlatformChoiceTest, APlatformIsTakenOnlyWhereItsDisplayIsThereAndItsPluginIsInstalled) {
    const auto x11 = PlatformChoice{"xcb", "X11 (the display :0)"};
    // When Wayland is passed over for want of its plugin, the reason is part of the choice's
    // description, so this value differs from the plain X11 one in its text alone.
    const auto x11NoWayland = PlatformChoice{"xcb", "X11 (the display :0; Qt's Wayland platform is not installed)"};
    const auto wayland = PlatformChoice{"wayland", "Wayland (the display wayland-0)"};
    struct Case {
        const char* name;
        DisplayFacts facts;
        const char* session;
        bool waylandInstalled;
        std::optional<PlatformChoice> chosen;
    };
    // The three facts are the platform asked for, the X11 display and the Wayland display. With
    // ":0" and "wayland-0" both there, the session type decides: "wayland" takes Wayland if its
    // plugin is installed, "x11" stays with X11. No choice is the answer both when nothing usable
    // is there and when a platform was already asked for.
    const Case cases[] = {
        {"X11 alone", {"", ":0", ""}, "x11", true, x11},
        {"a Wayland session, its plugin installed", {"", ":0", "wayland-0"}, "wayland", true, wayland},
        {"a Wayland session without the plugin", {"", ":0", "wayland-0"}, "wayland", false, x11NoWayland},
        {"Wayland's display in an X11 session", {"", ":0", "wayland-0"}, "x11", true, x11},
        {"Wayland alone, installed", {"", "", "wayland-0"}, "", true, wayland},
        {"Wayland alone, not installed", {"", "", "wayland-0"}, "wayland", false, std::nullopt},
        {"no display", {"", "", ""}, "", true, std::nullopt},
        {"a platform asked for stands", {"wayland", ":0", "wayland-0"}, "x11", false, std::nullopt},
        {"offscreen asked for stands", {"offscreen", "", ""}, "", true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // X11's plugin always counts as installed here, so only the presence of the Wayland one
        // varies between the rows.
        const auto installed = [&c](std::string_view platform) { return platform == "xcb" || c.waylandInstalled; };
        EXPECT_EQ(choosePlatform(c.facts, c.session, installed), c.chosen);
    }
}

TEST(QtMessageLogTest, WhatQtWritesGoesToTheLogMarkedAndStopsWhenTheObjectEnds) {
    auto log = std::make_shared<RecordingLogSink>();
    {
        // The messages reach the log only while this object lives. The block ends it, so that the
        // warning written after the block can show that the log is no longer fed.
        const QtMessageLog messages(log);
        qWarning("Could not find the Qt platform plugin \"wayland\" in \"\"");
        qInfo("an information");
        qCritical("a critical one");
        qDebug("a plain debug line");
    }
    qWarning("after the end");
    // A message that is not in the log gives none, which equals no level, so a lost line fails the
    // comparisons below instead of slipping through.
    const auto levelOf = [&](std::string_view message) {
        for (const auto& entry : log->entries()) {
            if (entry.message == message) {
                return std::optional(entry.level);
            }
        }
        return std::optional<LogLevel>();
    };
    EXPECT_EQ(levelOf("Qt: Could not find the Qt platform plugin \"wayland\" in \"\""), LogLevel::warning);
    EXPECT_EQ(levelOf("Qt: an information"), LogLevel::info);
    EXPECT_EQ(levelOf("Qt: a critical one"), LogLevel::error);
    EXPECT_EQ(levelOf("Qt: a plain debug line"), LogLevel::debug)
        << "Qt's plain debug lines are the log's, at its debug level";
    EXPECT_FALSE(log->contains("after the end"));
}

TEST(QtMessageLogTest, AFatalMessageIsInTheLogFileBeforeQtEndsTheProcess) {
    // The program's own sink, whose drain waits until the test lets it: a fatal message must not
    // leave the handler while its line only waits in the queue, since Qt aborts right after.
    const auto folder = std::filesystem::temp_directory_path() / "orvane-qt-fatal";
    // The folder's name is the same on every run, so a log left by an earlier, interrupted run
    // could already hold the line this test looks for.
    std::filesystem::remove_all(folder);
    std::promise<void> drain;
    SystemLogSink::Options options;
    options.terminal = nullptr;
    options.journal = nullptr;
    // The sink waits on this future before it drains its queue, so nothing can reach the file
    // until the promise is fulfilled below. Terminal and journal are turned off, which leaves the
    // file as the place to look.
    options.drainGate = drain.get_future().share();
    auto log = std::make_shared<SystemLogSink>(folder, Role::display, "test", SystemLogSink::defaultCapacity,
                                               std::move(options));
    const auto fileText = [&] {
        std::ifstream in(folder / "Display.log");
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    {
        // The second argument is what a fatal message calls before its handler returns; here it
        // flushes the sink. The callback keeps a share in the sink, so the sink lives at least as
        // long as the callback does.
        const QtMessageLog messages(log, [log] { log->flush(); });
        // Qt's own handler, called as qFatal calls it, without the abort that follows.
        const QtMessageHandler handler = qInstallMessageHandler(nullptr);
        qInstallMessageHandler(handler);
        // The handler blocks until the gate opens, and it is this thread that opens it, so the
        // call has to run on another one. The file is read there directly after the handler
        // returns, before later writing could hide a return that came too early.
        auto handled = std::async(std::launch::async, [&] {
            handler(QtFatalMsg, QMessageLogContext(), QStringLiteral("QXcbConnection: could not connect to display"));
            return fileText();
        });
        // Time enough for a handler that does not wait to return too early.
        handled.wait_for(std::chrono::milliseconds(200));
        // The gate must open before the result is fetched, or the handler and this thread would
        // wait for each other.
        drain.set_value();
        const auto whenHandled = handled.get();
        EXPECT_NE(whenHandled.find("Qt: QXcbConnection: could not connect to display"), std::string::npos)
            << "when the handler returned, the file held: " << whenHandled;
    }
    // The copy held by the flush callback went with the messages object, so this gives up the
    // test's last share in the sink before the folder it writes to is removed.
    log.reset();
    std::filesystem::remove_all(folder);
}

TEST(QtMessageLogTest, AFatalMessageWhoseLogWriterIsStuckStillEndsTheProcess) {
    // A writer stuck on a stalled terminal never finishes its flush: the handler gives up on it
    // after its bound and returns, so that Qt's abort follows instead of a hang.
    auto log = std::make_shared<RecordingLogSink>();
    std::promise<void> unstuck;
    auto stuck = unstuck.get_future().share();
    {
        // The flush never ends by itself: it waits on a future that is fulfilled only after the
        // handler's time has been measured.
        const QtMessageLog messages(log, [stuck] { stuck.wait(); });
        const QtMessageHandler handler = qInstallMessageHandler(nullptr);
        qInstallMessageHandler(handler);
        auto handled = std::async(std::launch::async, [&] {
            handler(QtFatalMsg, QMessageLogContext(), QStringLiteral("QXcbConnection: could not connect to display"));
        });
        // Far beyond the bound: a handler that waits for the writer is still waiting then.
        const auto status = handled.wait_for(std::chrono::seconds(30));
        // Fulfilled whether or not the handler came back in time. The flush is still waiting on
        // it, and a handler that waits for the flush could otherwise never be joined by the get
        // below.
        unstuck.set_value();
        handled.get();
        EXPECT_EQ(status, std::future_status::ready) << "the fatal message waited on the stuck writer";
    }
    // Giving up on the flush does not cost the message: the line was handed to the log all the
    // same.
    EXPECT_TRUE(log->contains("Qt: QXcbConnection: could not connect to display"));
}

TEST(QtMessageLogTest, ADebugLineOfACategoryAPersonTurnedOnShowsAtEveryLevel) {
    using Level = QtMessageLog::Level;
    EXPECT_EQ(QtMessageLog::levelOf(QtDebugMsg, "default"), Level::debug);
    // The same kind of message in a named category comes out as information, while in the category
    // "default" it stays at debug. Such lines are off unless someone turns them on, so they are
    // not hidden behind the log's debug level.
    EXPECT_EQ(QtMessageLog::levelOf(QtDebugMsg, "qt.core.plugin.loader"), Level::information);
    EXPECT_EQ(QtMessageLog::levelOf(QtInfoMsg, "qt.qpa.xcb"), Level::information);
    EXPECT_EQ(QtMessageLog::levelOf(QtCriticalMsg, "default"), Level::error);
}

TEST(QtMessageLogTest, EachLineOfAMessageIsAnEntryOfItsOwnMarkedAsTheFirst) {
    RecordingLogSink log;
    // The text holds three line breaks but gives two entries: the blank line at the end is
    // dropped. The second line loses its indent and gets the same "Qt: " mark, so each entry can
    // be recognised without the one before it.
    QtMessageLog::write(log, QtMessageLog::Level::warning,
                        "QApplication: invalid style override 'x' passed, ignoring it.\n"
                        "    Available styles: Windows, Fusion\n\n");
    const auto lines = log.messages(LogCategory::app);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Qt: QApplication: invalid style override 'x' passed, ignoring it.");
    EXPECT_EQ(lines[1], "Qt: Available styles: Windows, Fusion");
}

/// A TCP port another program holds on every address, as the display's listener would take it.
class HeldPort {
public:
    HeldPort() : socket_(::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        // With the IPv6-only option off, the socket takes the port for IPv4 as well, so a probe on
        // either family finds it taken.
        const int off = 0;
        ::setsockopt(socket_, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_addr = in6addr_any;
        socklen_t length = sizeof address;
        // The address still has port 0, which lets the system pick a free one. Only after the bind
        // can getsockname tell which it was, and it writes the answer back into the same address.
        if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(socket_, 1) != 0 ||
            ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("no port to hold");
        }
        port_ = *ListeningPort::fromNumber(ntohs(address.sin6_port));
    }
    // Closing the socket frees the port again, which a test uses to get the number of a port that
    // nobody holds.
    ~HeldPort() { ::close(socket_); }
    // The object owns its descriptor; a copy would close the same number a second time.
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;
    ListeningPort port() const { return port_; }

private:
    int socket_ = -1;
    ListeningPort port_;
};

/// A copy of the program that runs: it holds the copies' socket in `folder` and notes what later
/// starts ask of it, answering on a thread of its own.
class RunningCopy {
public:
    explicit RunningCopy(const std::filesystem::path& folder)
        : path_(folder / "app.instance"),
          holder_(InstanceSocket::hold(io_.get_executor(), path_,
                                       [this](InstanceSocket::Request request) {
                                           // Runs on the serving thread while the test thread may
                                           // be reading, hence the lock. The notification wakes a
                                           // test that waits in asked.
                                           const std::lock_guard lock(mutex_);
                                           asked_.push_back(request);
                                           changed_.notify_all();
                                       })),
          serving_([this] { io_.run_for(std::chrono::seconds(20)); }) {}
    ~RunningCopy() {
        // The loop is stopped and its thread joined before any member goes, since the thread uses
        // the loop and the socket's callback uses the list, the mutex and the condition.
        io_.stop();
        serving_.join();
    }
    RunningCopy(const RunningCopy&) = delete;
    RunningCopy& operator=(const RunningCopy&) = delete;

    bool holds() const { return holder_ != nullptr; }
    const std::filesystem::path& socket() const { return path_; }
    /// What was asked of it, once it was asked something or `within` passed.
    std::vector<InstanceSocket::Request> asked(std::chrono::milliseconds within) {
        std::unique_lock lock(mutex_);
        // Returns at once if a request is already there. A wait of zero therefore only looks at
        // what has come so far, and the list may be empty.
        changed_.wait_for(lock, within, [this] { return !asked_.empty(); });
        return asked_;
    }

private:
    std::filesystem::path path_;
    asio::io_context io_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<InstanceSocket::Request> asked_;
    // Declared after the loop, the mutex and the list, because its callback uses them: it is made
    // after them and destroyed before them.
    std::unique_ptr<InstanceSocket> holder_;
    // The last member, so that the thread starts only when all it touches has been built.
    std::thread serving_;
};

TEST(StartDecisionTest, ARunningCopyIsHandedOverToWhateverPortTheSettingsFixAndOnlyAStartThatRunsProbesIt) {
    using Step = StartDecision::Step;
    using Request = InstanceSocket::Request;
    const ov::testing::TemporaryFolder folder;
    const auto settingsFile = folder.path() / "app.orvane.Orvane.json";
    const HeldPort held;
    // The inner object binds a port and lets it go when the lambda returns, so the number was free
    // a moment ago and very likely still is when it is probed.
    const auto freePort = [] {
        const HeldPort released;
        return released.port();
    }();
    struct Case {
        const char* name;
        bool copyRuns;
        Request request;
        std::optional<ListeningPort> fixedPort;
        Step step;
    };
    // The first and fourth rows have the same request and the same held port, and differ only in
    // whether a copy runs. Handing over must thus be settled before the port is probed, or a
    // second start would be refused because of the port its own running copy holds.
    const std::vector<Case> cases{
        {"a copy runs, the port held (by that copy)", true, Request::forward, held.port(), Step::handsOver},
        {"a copy runs, --settings, the port held", true, Request::settings, held.port(), Step::handsOver},
        {"a copy runs, the port automatic", true, Request::forward, std::nullopt, Step::handsOver},
        {"no copy, the port held by another program", false, Request::forward, held.port(), Step::refused},
        {"no copy, the fixed port free", false, Request::forward, freePort, Step::runs},
        {"no copy, the port automatic", false, Request::forward, std::nullopt, Step::runs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UptimeClock clock;
        // The socket is served in every round, also in those without a running copy. What tells
        // the rounds apart is the claim: where it is free, the start takes it and sends the socket
        // no request, as the empty list below confirms.
        RunningCopy copy(folder.path());
        ASSERT_TRUE(copy.holds());
        // The copy that runs holds the session's claim.
        const auto claimed = c.copyRuns ? InstanceClaim::take(copy.socket()) : nullptr;
        ClaimedInstance copies(clock, copy.socket(), c.request);
        const auto decision = ov::testing::runNow(
            decideStart(copies, clock, TimeSpan::seconds(std::int64_t{3}), c.fixedPort, settingsFile));
        // The socket is served by a thread of this process, so the process that answers is the
        // test itself.
        EXPECT_EQ(copies.answeredBy(), c.copyRuns ? std::optional<pid_t>(::getpid()) : std::nullopt);
        EXPECT_EQ(copies.claim() != nullptr, !c.copyRuns) << "only a start that runs keeps the claim";
        // A request that is due may take a moment to be noted, so up to 10 seconds are allowed for
        // it. Where none is due the list is read without waiting.
        const auto asked = copy.asked(c.copyRuns ? std::chrono::milliseconds(10'000) : std::chrono::milliseconds(0));
        EXPECT_EQ(asked, c.copyRuns ? std::vector<Request>{c.request} : std::vector<Request>{});
        EXPECT_EQ(decision.step, c.step);
        if (c.step != Step::refused) {
            EXPECT_FALSE(decision.problem);
            continue;
        }
        ASSERT_TRUE(decision.problem);
        const auto& sentence = decision.problem->sentence;
        const auto number = std::to_string(held.port().number());
        // Searching backwards from position 0 can match only at the very start, so this checks how
        // the sentence begins.
        EXPECT_EQ(sentence.rfind("Orvane cannot start: port " + number + " is taken by another program", 0), 0u)
            << sentence;
        // The person cannot open Settings: the sentence names the setting as the file stores it, the
        // file, and the values it takes.
        for (const std::string& said : {"\"setting.advanced.listeningPort\" in " + settingsFile.string(),
                                        std::string("{\"kind\": \"fixed\", \"port\": N} with N from 1024 to 65535"),
                                        std::string("{\"kind\": \"automatic\"}")}) {
            EXPECT_NE(sentence.find(said), std::string::npos) << said << " is not in: " << sentence;
        }
    }
}

// A copy that holds the claim but does not answer (still starting, or wedged) is waited for a bounded
// time; then the start ends and says so, and never runs beside it. One that ends meanwhile leaves
// the claim to the start, which runs.
TEST(StartDecisionTest, ACopyThatHoldsTheClaimIsWaitedForABoundedTimeAndNeverRunBeside) {
    const ov::testing::TemporaryFolder folder;
    const auto socket = folder.path() / "app.instance";
    UptimeClock clock;
    const auto readyWait = TimeSpan::seconds(std::int64_t{1});
    {
        // The claim is held but no socket is made, which is what a copy looks like while it is
        // still starting.
        const auto claimed = InstanceClaim::take(socket);
        ASSERT_TRUE(claimed);
        ClaimedInstance copies(clock, socket);
        const auto decision =
            ov::testing::runNow(decideStart(copies, clock, readyWait, std::nullopt, folder.path() / "s.json"));
        EXPECT_EQ(decision.step, StartDecision::Step::refused);
        ASSERT_TRUE(decision.problem);
        EXPECT_EQ(decision.problem->sentence, runningCopyDidNotAnswer(readyWait, ::getpid()).sentence);
        // A refused start must not be left holding the claim, or it would stand in the way of the
        // next one.
        EXPECT_FALSE(copies.claim());
    }
    auto claimed = InstanceClaim::take(socket);
    ASSERT_TRUE(claimed);
    // The claim is let go 300 ms into a wait of up to 20 seconds, so the start finds it taken at
    // first and free on a later try. Until the join below only this thread touches the claim.
    std::thread ends([&claimed] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        claimed.reset();
    });
    ClaimedInstance copies(clock, socket);
    const auto decision = ov::testing::runNow(
        decideStart(copies, clock, TimeSpan::seconds(std::int64_t{20}), std::nullopt, folder.path() / "s.json"));
    ends.join();
    EXPECT_EQ(decision.step, StartDecision::Step::runs);
    EXPECT_TRUE(copies.claim()) << "the start that runs holds the claim";
}

// A refused start names the cause it sees in the copy that holds the claim, a process of its own
// here: stopped (its state in /proc), starting (no socket yet) or quitting (it closes asks without
// an answer), or running with its socket but not answering.
TEST(StartDecisionTest, TheRefusalNamesWhatKeepsTheCopyFromAnswering) {
    using Condition = ClaimedInstance::HolderCondition;
    // The four ways in which the child keeps the claim without answering. Stopped and silent are
    // set up alike in the child; the parent's signal makes the difference.
    enum class Holder { stopped, starting, quitting, silent };
    struct Case {
        const char* name;
        Holder holder;
        Condition condition;
        /// What the sentence says of the process ("#" stands for its number).
        std::string cause;
    };
    const std::vector<Case> cases{
        {"a copy that is stopped", Holder::stopped, Condition::stopped,
         "process # is stopped: `kill -CONT #` lets it answer, `kill #` ends it."},
        {"a copy that is starting", Holder::starting, Condition::startingOrQuitting,
         "already starting or quitting in this session (process #)"},
        {"a copy that is quitting", Holder::quitting, Condition::startingOrQuitting,
         "already starting or quitting in this session (process #)"},
        {"a copy that does not answer", Holder::silent, Condition::notAnswering,
         "already running in this session (process #) but did not answer within 1 seconds, so this start ends; "
         "start Orvane again once it answers, or, if it is stuck, end it with \"kill #\" first."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ov::testing::TemporaryFolder folder;
        const auto socket = folder.path() / "app.instance";
        // The child reports through this pipe once its claim and socket are in place, so the
        // parent never begins its start too early.
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        // The claim has to be held by another process, because the refusal names the holder's
        // number and this test stops and kills it. The child leaves through _exit, so it never
        // runs the parent's cleanup, such as removing the shared folder.
        const pid_t copy = ::fork();
        if (copy == 0) {
            ::close(ready[0]);
            const auto claim = InstanceClaim::take(socket);
            asio::io_context io;
            std::unique_ptr<InstanceSocket> held;
            int listening = -1;
            if (c.holder == Holder::quitting) {
                // The last callback answers false, which makes this copy close each ask without an
                // answer, as one that is quitting does.
                held = InstanceSocket::hold(
                    io.get_executor(), socket, [](InstanceSocket::Request) {}, [] { return false; });
            } else if (c.holder != Holder::starting) {
                // A socket that is listened on and never served.
                listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
                // The address starts out all zero and at most its size less one is copied, so the
                // path always ends in a null character.
                sockaddr_un address{};
                address.sun_family = AF_UNIX;
                std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
                if (::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
                    ::listen(listening, 16) != 0) {
                    ::_exit(1);
                }
            }
            [[maybe_unused]] const auto told = ::write(ready[1], claim ? "y" : "n", 1);
            if (held) {
                // Only the quitting copy has to run its loop, since it must accept an ask in order
                // to close it. The others just stay alive; 30 seconds is far longer than the
                // parent's wait of one.
                io.run_for(std::chrono::seconds(30));
            } else {
                ::sleep(30);
            }
            ::_exit(listening >= 0 ? 0 : 2);
        }
        ::close(ready[1]);
        char took = 0;
        // Blocks until the child has reported. The parent has closed its own writing end, so a
        // child that dies early ends the pipe and the read gives 0 instead of waiting for ever.
        ASSERT_EQ(::read(ready[0], &took, 1), 1);
        ::close(ready[0]);
        ASSERT_EQ(took, 'y') << "the copy holds the claim";
        if (c.holder == Holder::stopped) {
            // Sent only after the child's report, for a child stopped sooner might hold neither
            // claim nor socket yet.
            ASSERT_EQ(::kill(copy, SIGSTOP), 0);
        }
        UptimeClock clock;
        const auto readyWait = TimeSpan::seconds(std::int64_t{1});
        ClaimedInstance copies(clock, socket);
        const auto decision =
            ov::testing::runNow(decideStart(copies, clock, readyWait, std::nullopt, folder.path() / "s.json"));
        // Checked while the child still exists and before the assertions that may leave the test,
        // so that the child is killed and reaped whatever they find.
        EXPECT_EQ(copies.holderCondition(), c.condition);
        ::kill(copy, SIGKILL);
        ::waitpid(copy, nullptr, 0);
        EXPECT_EQ(decision.step, StartDecision::Step::refused);
        ASSERT_TRUE(decision.problem);
        EXPECT_EQ(decision.problem->sentence, runningCopyDidNotAnswer(readyWait, copy, c.condition).sentence);
        auto cause = c.cause;
        // Each "#" becomes the child's number, and the search goes on behind the digits just put
        // in. With process 4321, "kill -CONT #" becomes "kill -CONT 4321".
        for (auto at = cause.find('#'); at != std::string::npos; at = cause.find('#', at)) {
            const auto number = std::to_string(copy);
            cause.replace(at, 1, number);
            at += number.size();
        }
        EXPECT_NE(decision.problem->sentence.find(cause), std::string::npos) << decision.problem->sentence;
    }
}

// Where the claim cannot be kept (here a directory stands at its lock file's name), no copy is
// waited for on its account: a copy that answers at the socket is handed over to as ever, and
// without one the start runs, knowing why it holds no claim.
TEST(StartDecisionTest, WhereTheClaimCannotBeKeptTheSocketAloneTellsWhetherACopyRuns) {
    using Step = StartDecision::Step;
    struct Case {
        const char* name;
        bool copyAnswers;
        Step step;
    };
    const std::vector<Case> cases{
        {"a copy answers at the socket", true, Step::handsOver},
        {"nobody at the socket", false, Step::runs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ov::testing::TemporaryFolder folder;
        std::optional<RunningCopy> copy;
        if (c.copyAnswers) {
            // Built in place, since a running copy cannot be copied, and only in the round that
            // needs one. It goes up before the directory below takes the lock file's name.
            copy.emplace(folder.path());
            ASSERT_TRUE(copy->holds());
        }
        const auto socket = folder.path() / "app.instance";
        // The lock file's name is the socket's with ".lock" added. A directory of that name cannot
        // be opened as a file for writing, and this is the cause that the text checked below
        // reports.
        std::filesystem::create_directory(socket.string() + ".lock");
        UptimeClock clock;
        ClaimedInstance copies(clock, socket);
        const auto begun = std::chrono::steady_clock::now();
        const auto decision = ov::testing::runNow(
            decideStart(copies, clock, TimeSpan::seconds(std::int64_t{20}), std::nullopt, folder.path() / "s.json"));
        // The wait allowed is 20 seconds, so finishing within 10 shows that the missing claim was
        // not taken for a copy that is still starting.
        EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(10)) << "it waited for nobody";
        EXPECT_EQ(decision.step, c.step);
        // Neither outcome holds a claim here, not even the start that runs; the reason is kept in
        // unavailable instead.
        EXPECT_FALSE(copies.claim());
        EXPECT_NE(copies.unavailable().find("cannot be opened (Is a directory)"), std::string::npos)
            << copies.unavailable();
        if (c.copyAnswers) {
            EXPECT_EQ(copy->asked(std::chrono::milliseconds(10'000)),
                      std::vector<InstanceSocket::Request>{InstanceSocket::Request::forward});
        }
    }
}

// A copy that holds the claim and its socket but is stuck (stopped: it accepts nothing and answers
// nothing) keeps every request for the whole of its limit; the wait is the clock's all the same,
// and the refusal names the process and how to end it, which its own "--quit" cannot.
TEST(StartDecisionTest, AStuckCopyIsWaitedForOnTheClockAndNamedWithHowToEndIt) {
    const ov::testing::TemporaryFolder folder;
    const auto socket = folder.path() / "app.instance";
    const auto claimed = InstanceClaim::take(socket);
    ASSERT_TRUE(claimed);
    EXPECT_EQ(InstanceClaim::holder(socket), ::getpid()) << "the holder names itself in the lock file";
    const int stuck = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(stuck, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The system completes connections up to this backlog though nobody accepts them. Each request
    // can therefore connect and then gets no answer, and 64 leaves room for repeated tries.
    ASSERT_EQ(::listen(stuck, 64), 0);
    UptimeClock clock;
    ClaimedInstance copies(clock, socket);
    // The bounds below follow from this limit: at least 1.9 seconds shows that the copy was given
    // its time, and less than 4 that the time spent inside unanswered requests counts towards it.
    const auto readyWait = TimeSpan::seconds(std::int64_t{2});
    const auto begun = std::chrono::steady_clock::now();
    const auto decision =
        ov::testing::runNow(decideStart(copies, clock, readyWait, std::nullopt, folder.path() / "s.json"));
    const auto took = std::chrono::steady_clock::now() - begun;
    ::close(stuck);
    EXPECT_EQ(decision.step, StartDecision::Step::refused);
    // No port is fixed in this test, so the refusal can only be about the copy, and this flag says
    // so apart from the sentence.
    EXPECT_TRUE(decision.runningCopyInTheWay);
    // Counting only the pauses between requests of a second each waited five times as long.
    EXPECT_LT(took, std::chrono::seconds(4));
    EXPECT_GE(took, std::chrono::milliseconds(1900));
    ASSERT_TRUE(decision.problem);
    const auto pid = std::to_string(::getpid());
    const auto& sentence = decision.problem->sentence;
    EXPECT_NE(sentence.find("(process " + pid + ")"), std::string::npos) << sentence;
    EXPECT_NE(sentence.find("end it with \"kill " + pid + "\""), std::string::npos) << sentence;
    EXPECT_EQ(sentence.find("--quit"), std::string::npos) << "a stuck copy answers no --quit: " << sentence;
}

} // namespace
} // namespace ov::app::startup_checks_test
