// A second copy of the program started in the same session gives way to the one that runs,
// whichever file it was started from: it asks the running copy, through the session's instance
// socket, to come forward (or, started by the desktop entry's actions, to show its settings or to
// quit), and ends. However close together starts come (a few tenths of a second apart, or ten at
// one instant, as at login where open at login and the person both start it), one copy runs and
// listens, and every other start hands over to it once it is ready and ends with 0; so it is in a
// session whose runtime folder cannot hold the copies' claim, where they meet in the fallback folder.

#include "app/e2e/ProgramOnLink.h"

#include <csignal>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ov::program_copies_test {
namespace {

using namespace std::chrono_literals;

/// This account's name, as the fallback runtime folder ("runtime-<name>") is named.
std::string userName() {
    const passwd* entry = ::getpwuid(::geteuid());
    return entry != nullptr && entry->pw_name != nullptr ? entry->pw_name : std::to_string(::geteuid());
}

class ProgramCopies : public e2e::ProgramOnLink {
protected:
    ProgramCopies() : ProgramOnLink("copies") {}

    void SetUp() override {
        ProgramOnLink::SetUp();
        if (!IsSkipped()) {
            startLink();
        }
    }
    void TearDown() override {
        if (HasFailure() && second) {
            std::cerr << "second copy's output:\n" << second->output();
        }
        second.reset();
        ProgramOnLink::TearDown();
    }

    /// A later copy in the same session: the same runtime folder (where the instance socket is),
    /// settings and log, started from `executable` with `arguments`.
    void startSecond(std::vector<std::string> arguments = {}, std::string executable = ORVANE_PROGRAM) {
        second = std::make_unique<e2e::ProgramRun>(std::filesystem::path(sandbox::Layout::root) / "copies-second",
                                                   std::move(executable), display.busAddress());
        second->sharesFoldersOf(*program);
        second->setArguments(std::move(arguments));
        second->start();
    }

    /// Checks that the later copy ended with 0 after bringing the running copy forward, and that
    /// only the running copy built a role.
    void expectSecondGaveWay() {
        const auto status = second->waitForEnd(30s);
        ASSERT_TRUE(status) << "the later copy did not give way";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "exit status " << *status;
        EXPECT_TRUE(program->waitForLog("another copy asked this one to come forward"));
        const auto log = program->log();
        // The log file is the running copy's: the later copy's start and end are not in it, and
        // nothing there says the program quits while it runs on.
        EXPECT_EQ(log.find("quitting"), std::string::npos) << log;
        EXPECT_EQ(log.find("is already running"), std::string::npos) << log;
        EXPECT_EQ(e2e::occurrences(log, "Windows are shown through Qt's"), 1u) << log;
        EXPECT_EQ(log.find(" WARN  [analytics] "), std::string::npos) << log;
        EXPECT_EQ(e2e::occurrences(log, " runs the display role"), 1u) << "the later copy built no role";
        // Its terminal says it gave way, as information, and that it ended (where a journal runs,
        // the lines of a program without a terminal go there instead).
        if (std::filesystem::exists("/run/systemd/journal/socket")) {
            EXPECT_FALSE(program->process().poll()) << "the running copy goes on";
            return;
        }
        const auto output = second->output();
        EXPECT_NE(output.find(" INFO  [app] Orvane is already running (process " + std::to_string(program->pid()) +
                              "); it came forward"),
                  std::string::npos)
            << output;
        EXPECT_NE(output.find(" INFO  [app] this copy handed over to the running one and ends"), std::string::npos)
            << output;
        EXPECT_EQ(output.find("quitting"), std::string::npos) << output;
        EXPECT_FALSE(program->process().poll()) << "the running copy goes on";
    }

    std::unique_ptr<e2e::ProgramRun> second;
};

TEST_F(ProgramCopies, ALaterCopyInTheSameSessionBringsTheRunningOneForwardAndEnds) {
    startAdvertised();
    startSecond();
    expectSecondGaveWay();
}

TEST_F(ProgramCopies, ACopyStartedFromAnotherFileGivesWayAsWell) {
    // A download of the program, its manifest beside it, started while the built one runs.
    const auto download = std::filesystem::path(sandbox::Layout::root) / "copies-download";
    std::filesystem::remove_all(download);
    const auto copy = e2e::placeProgramIn(download, true);
    ASSERT_NE(copy, std::filesystem::path(ORVANE_PROGRAM));
    startAdvertised();
    startSecond({}, copy.string());
    expectSecondGaveWay();
    std::filesystem::remove_all(download);
}

TEST_F(ProgramCopies, TheDesktopEntrysActionsReachTheRunningCopy) {
    startAdvertised();
    // Settings: the running copy shows its settings window, the later copy gives way.
    startSecond({"--settings"});
    auto status = second->waitForEnd(30s);
    ASSERT_TRUE(status) << "the later copy did not give way";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "exit status " << *status;
    EXPECT_TRUE(program->waitForLog("another copy asked this one to show its settings"));
    EXPECT_FALSE(program->process().poll()) << "the running copy goes on";

    // Quit: asked at once, without starting anything; the running copy quits as its Quit item
    // would (no computer shows a picture, so without a question), telling every computer goodbye.
    startSecond({"--quit"});
    status = second->waitForEnd(10s);
    ASSERT_TRUE(status) << "the quitting copy did not end";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "exit status " << *status;
    EXPECT_TRUE(program->waitForLog("another copy asked this one to quit"));
    const auto end = program->waitForEnd(30s);
    ASSERT_TRUE(end) << "the running copy did not quit";
    EXPECT_TRUE(WIFEXITED(*end) && WEXITSTATUS(*end) == 0) << "exit status " << *end;
    const auto log = program->log();
    EXPECT_NE(log.find("said goodbye to"), std::string::npos) << log;
    EXPECT_EQ(e2e::occurrences(log, " runs the display role"), 1u) << "neither later copy built a role";
}

// The claim cannot be kept where its lock file cannot be opened (a directory at the lock file's
// name, a lock file the program may not open), or where neither the session's runtime folder nor
// the user's fallback folder can hold it. No copy runs there, so the start runs, says once in its
// log why and that another copy may run beside it, and a computer greets it.
TEST_F(ProgramCopies, AStartWhoseClaimCannotBeKeptRunsSaysWhyAndIsGreeted) {
    struct Case {
        const char* what;
        /// Prepares the program's folders (`temporary` is its TMPDIR); answers the runtime folder
        /// it is started with.
        std::function<std::filesystem::path(const std::filesystem::path& runtime,
                                            const std::filesystem::path& temporary)>
            make;
        /// The warning the log has once, given the runtime folder.
        std::function<std::string(const std::filesystem::path& runtime, const std::filesystem::path& temporary)> said;
    };
    const std::string lockName = "app.orvane.Orvane.instance.lock";
    const auto lockFileSaid = [&lockName](std::string reason) {
        return [&lockName, reason](const std::filesystem::path& runtime, const std::filesystem::path&) {
            return "the copies' claim cannot be kept here: the lock file " + (runtime / lockName).string() + " " +
                   reason + "; this copy runs without it, and another copy may run beside it";
        };
    };
    const std::vector<Case> cases{
        // A session started through su, sudo -u or some remote logins, on a machine whose shared
        // temporary folder holds something else at the fallback folder's name.
        {"neither a runtime folder nor the fallback folder",
         [](const auto& runtime, const auto& temporary) {
             std::ofstream(temporary / ("runtime-" + userName())) << "";
             return runtime.parent_path() / "no-runtime-folder";
         },
         [](const auto& runtime, const auto& temporary) {
             return "there is no runtime folder for the copies' claim and socket: $XDG_RUNTIME_DIR names " +
                    (runtime.parent_path() / "no-runtime-folder").string() +
                    ", which does not exist, and the fallback folder in " + temporary.string() +
                    " cannot be used; this copy runs without the claim, and another copy may run beside it";
         }},
        {"a directory at the lock file's name",
         [&lockName](const auto& runtime, const auto&) {
             std::filesystem::create_directory(runtime / lockName);
             return runtime;
         },
         lockFileSaid("cannot be opened (Is a directory)")},
        // One that another account left (a run as root); run as root, a link at its name, which the
        // program does not follow either.
        {"a lock file the program may not open",
         [&lockName](const auto& runtime, const auto&) {
             if (::geteuid() == 0) {
                 std::filesystem::create_symlink(runtime / "elsewhere", runtime / lockName);
             } else {
                 std::ofstream(runtime / lockName) << "";
                 ::chmod((runtime / lockName).c_str(), 0000);
             }
             return runtime;
         },
         lockFileSaid(::geteuid() == 0 ? "cannot be opened (Too many levels of symbolic links)"
                                       : "cannot be opened (Permission denied)")},
    };
    const auto root = std::filesystem::path(sandbox::Layout::root);
    for (std::size_t at = 0; at < cases.size(); ++at) {
        const auto& c = cases[at];
        SCOPED_TRACE(c.what);
        program = std::make_unique<e2e::ProgramRun>(root / fmt::format("copies-unclaimed-{}", at), ORVANE_PROGRAM,
                                                    display.busAddress());
        program->writeReturningProfile();
        const auto temporary = program->folder() / "tmp";
        std::filesystem::create_directories(temporary);
        const auto runtime = c.make(program->folder() / "runtime", temporary);
        program->setEnvironment("XDG_RUNTIME_DIR", runtime.string());
        program->setEnvironment("TMPDIR", temporary.string());
        const auto begun = std::chrono::steady_clock::now();
        startAdvertised();
        if (HasFatalFailure()) {
            return;
        }
        EXPECT_LT(std::chrono::steady_clock::now() - begun, 20s) << "the start waited for a copy that does not run";
        const auto log = program->log();
        const auto said = c.said(runtime, temporary);
        EXPECT_EQ(e2e::occurrences(log, said), 1u) << log;
        EXPECT_NE(e2e::lineWith(log, said).find(" WARN  "), std::string_view::npos) << log;
        startComputer({"--greet"}, fmt::format("copies-unclaimed-computer-{}.out", at));
        EXPECT_TRUE(sandbox::eventually(
            [&] { return computer->output().find("greeted by display") != std::string::npos; }, 30s))
            << computer->output();
        computer.reset();
        ::kill(program->pid(), SIGTERM);
        const auto end = program->waitForEnd(30s);
        ASSERT_TRUE(end) << "the program did not quit";
        EXPECT_TRUE(WIFEXITED(*end) && WEXITSTATUS(*end) == 0) << "exit status " << *end;
    }
}

// The running copy stopped (SIGSTOP; a copy that is stuck is the same to a later start): a later
// start says within moments that it waits, and for which process; it ends within the wait's 30 s
// naming that process and how to end it, since "--quit" cannot reach it; a start that waits ends
// at once on SIGTERM. Once the copy goes on, the starts that gave up have left it nothing to do,
// and a start beside it hands over as ever.
TEST_F(ProgramCopies, AStartBesideAStoppedCopySaysItWaitsAndEndsNamingIt) {
    startAdvertised();
    if (HasFatalFailure()) {
        return;
    }
    const auto copy = std::to_string(program->pid());
    ASSERT_EQ(::kill(program->pid(), SIGSTOP), 0);
    const auto begun = std::chrono::steady_clock::now();
    startSecond();
    const std::string waits = "Orvane waits for the running copy (process " + copy + ")";
    EXPECT_TRUE(sandbox::eventually([&] { return second->output().find(waits) != std::string::npos; }, 5s))
        << second->output();
    EXPECT_LT(std::chrono::steady_clock::now() - begun, 3s) << "the start said late that it waits";
    const auto status = second->waitForEnd(40s);
    const auto took = std::chrono::steady_clock::now() - begun;
    ASSERT_TRUE(status) << "the start beside a stopped copy did not end";
    EXPECT_LT(took, 31s) << "it waited longer than its 30 s";
    EXPECT_GE(took, 29s) << "it gave up before its 30 s";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << "exit status " << *status;
    const auto output = second->output();
    EXPECT_NE(output.find("(process " + copy + ") but did not answer within 30 seconds"), std::string::npos) << output;
    // The cause is the one it sees: the copy is stopped, and how to let it go on or end it.
    EXPECT_NE(output.find("process " + copy + " is stopped: `kill -CONT " + copy + "` lets it answer, `kill " + copy +
                          "` ends it"),
              std::string::npos)
        << output;
    EXPECT_EQ(output.find("starting or quitting"), std::string::npos) << output;
    EXPECT_EQ(e2e::occurrences(output, waits), 1u) << "said once: " << output;

    // A start that waits ends on SIGTERM at once, before and after it said that it waits.
    for (const auto after : {500ms, 2500ms}) {
        startSecond();
        std::this_thread::sleep_for(after);
        ASSERT_FALSE(second->process().poll()) << second->output();
        ::kill(second->pid(), SIGTERM);
        const auto asked = std::chrono::steady_clock::now();
        const auto ended = second->waitForEnd(10s);
        ASSERT_TRUE(ended) << "the waiting start did not end on SIGTERM";
        EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s) << "it ended late";
        EXPECT_TRUE(WIFEXITED(*ended) && WEXITSTATUS(*ended) == 0) << "exit status " << *ended;
    }

    ASSERT_EQ(::kill(program->pid(), SIGCONT), 0);
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(program->log().find("another copy asked this one to come forward"), std::string::npos)
        << "a start that gave up brought the copy forward: " << program->log();
    startSecond();
    const auto handedOver = second->waitForEnd(30s);
    ASSERT_TRUE(handedOver) << "the later copy did not give way";
    EXPECT_TRUE(WIFEXITED(*handedOver) && WEXITSTATUS(*handedOver) == 0) << "exit status " << *handedOver;
    EXPECT_TRUE(program->waitForLog("another copy asked this one to come forward"));
    EXPECT_EQ(e2e::occurrences(program->log(), "another copy asked this one to come forward"), 1u) << program->log();
    EXPECT_FALSE(program->process().poll()) << "the running copy goes on";
}

/// Starts of the program on one fresh returning profile, each `offsets` after the first's; with
/// `holdsFirst`, the first start is held (stopped) from a moment after it began until 5 s, as a
/// loaded machine at login holds it. Returns what went wrong, empty when one copy ran the role and
/// listened once, and every other start ended with 0 having handed over to it.
std::string oneCopyOf(const std::string& name, const std::vector<std::chrono::milliseconds>& offsets,
                      const std::string& busAddress, bool holdsFirst = false,
                      const std::vector<std::pair<std::string, std::string>>& environment = {}) {
    std::vector<std::unique_ptr<e2e::ProgramRun>> runs;
    const auto root = std::filesystem::path(sandbox::Layout::root);
    for (std::size_t at = 0; at < offsets.size(); ++at) {
        runs.push_back(std::make_unique<e2e::ProgramRun>(root / fmt::format("{}-{}", name, at), ORVANE_PROGRAM, busAddress));
        if (at == 0) {
            runs.front()->writeReturningProfile();
        } else {
            runs.back()->sharesFoldersOf(*runs.front());
        }
        for (const auto& [variable, value] : environment) {
            runs.back()->setEnvironment(variable, value);
        }
    }
    const auto begun = std::chrono::steady_clock::now();
    for (std::size_t at = 0; at < runs.size(); ++at) {
        std::this_thread::sleep_until(begun + offsets[at]);
        runs[at]->start();
        if (at == 0 && holdsFirst) {
            std::this_thread::sleep_for(50ms);
            ::kill(runs[at]->pid(), SIGSTOP);
        }
    }
    if (holdsFirst) {
        std::this_thread::sleep_until(begun + 5s);
        ::kill(runs.front()->pid(), SIGCONT);
    }
    std::string wrong;
    const auto& first = *runs.front();
    // Every start but one ends: each of those waits for the copy that runs to be ready.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    std::vector<std::optional<int>> ended(runs.size());
    for (;;) {
        std::size_t count = 0;
        for (std::size_t at = 0; at < runs.size(); ++at) {
            if (!ended[at]) {
                ended[at] = runs[at]->process().poll();
            }
            count += ended[at] ? 1 : 0;
        }
        if (count >= runs.size() - 1 || std::chrono::steady_clock::now() > until) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // A moment for a second copy that runs beside to say so in the log.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    std::size_t running = 0;
    for (std::size_t at = 0; at < runs.size(); ++at) {
        if (!ended[at]) {
            ended[at] = runs[at]->process().poll();
        }
        if (!ended[at]) {
            ++running;
        } else if (!WIFEXITED(*ended[at]) || WEXITSTATUS(*ended[at]) != 0) {
            wrong += fmt::format("start {} ended with status {}:\n{}\n", at, *ended[at], runs[at]->output());
        } else if (!std::filesystem::exists("/run/systemd/journal/socket") &&
                   runs[at]->output().find("this copy handed over to the running one and ends") == std::string::npos) {
            wrong += fmt::format("start {} did not say it handed over:\n{}\n", at, runs[at]->output());
        }
    }
    if (running != 1) {
        wrong += fmt::format("{} copies run\n", running);
        for (std::size_t at = 0; at < runs.size(); ++at) {
            wrong += fmt::format("start {} said:\n{}\n", at, runs[at]->output());
        }
    }
    if (!sandbox::eventually([&] { return first.log().find("Listening on port ") != std::string::npos; },
                             std::chrono::seconds(30))) {
        wrong += "no copy listens\n";
    }
    const auto log = first.log();
    if (e2e::occurrences(log, "Listening on port ") != 1 || e2e::occurrences(log, " runs the display role") != 1) {
        wrong += fmt::format("the log is not one copy's: {} roles, {} listeners\n",
                             e2e::occurrences(log, " runs the display role"), e2e::occurrences(log, "Listening on port "));
    }
    for (auto& run : runs) {
        if (!run->process().poll()) {
            ::kill(run->pid(), SIGTERM);
            run->waitForEnd(std::chrono::seconds(15));
        }
    }
    return wrong;
}

TEST_F(ProgramCopies, StartsAFewTenthsOfASecondApartMakeOneCopy) {
    EXPECT_EQ(oneCopyOf("copies-apart", {0ms, 100ms, 300ms, 600ms, 1000ms}, display.busAddress()), "");
    // The first start held 5 s on its way (whether before or after it claimed being the copy).
    EXPECT_EQ(oneCopyOf("copies-held", {0ms, 100ms, 300ms, 600ms, 1000ms}, display.busAddress(), true), "");
}

TEST_F(ProgramCopies, TenStartsAtOneInstantMakeOneCopy) {
    EXPECT_EQ(oneCopyOf("copies-at-once", std::vector<std::chrono::milliseconds>(10, 0ms), display.busAddress()), "");
}

// A session whose runtime folder cannot hold the copies' claim (it does not exist, as after su, in
// a cron job or some remote sessions; a file stands at its name; it is another account's; others
// may enter it): the copies meet in the user's own fallback folder, and a second start hands over to
// the first as it does beside a claimed copy, instead of running and listening beside it.
TEST_F(ProgramCopies, WithAnUnusableRuntimeFolderASecondStartLeavesOneCopy) {
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path&)> make;
    };
    const std::vector<Case> cases{
        {"a runtime folder that does not exist", [](const std::filesystem::path&) {}},
        {"a file at its name", [](const std::filesystem::path& at) { std::ofstream(at) << ""; }},
        {"a folder of another account",
         [](const std::filesystem::path& at) {
             std::filesystem::create_directory(at);
             ::chmod(at.c_str(), 0700);
             [[maybe_unused]] const int changed = ::chown(at.c_str(), 65534, 65534);
         }},
        {"a folder others may enter",
         [](const std::filesystem::path& at) {
             std::filesystem::create_directory(at);
             ::chmod(at.c_str(), 0755);
         }},
    };
    const auto root = std::filesystem::path(sandbox::Layout::root);
    for (std::size_t at = 0; at < cases.size(); ++at) {
        const auto& c = cases[at];
        SCOPED_TRACE(c.what);
        const auto session = root / fmt::format("copies-runtime-{}-session", at);
        std::filesystem::remove_all(session);
        std::filesystem::create_directories(session / "tmp");
        c.make(session / "runtime");
        const std::vector<std::pair<std::string, std::string>> variables{
            {"XDG_RUNTIME_DIR", (session / "runtime").string()}, {"TMPDIR", (session / "tmp").string()}};
        EXPECT_EQ(oneCopyOf(fmt::format("copies-runtime-{}", at), {0ms, 3000ms}, display.busAddress(), false, variables),
                  "");
        EXPECT_FALSE(std::filesystem::exists(session / "runtime" / "app.orvane.Orvane.instance.lock"))
            << "the claim was kept in the folder that cannot hold it";
        std::filesystem::remove_all(session);
    }
}

} // namespace
} // namespace ov::program_copies_test
