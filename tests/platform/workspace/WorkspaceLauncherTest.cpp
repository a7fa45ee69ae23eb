/*
 * Launches real programs and checks the reported outcome, the reaping of ended children and the
 * end of the launcher's thread. Tests take a baseline of children or threads before launching and
 * compare against it afterwards, so what was already there does not count. Ending and reaping
 * happen in the background, so those checks poll with a time limit. The last test fills the
 * launcher to its bound, ends its wait through the ThreadReaper, and then clears up the programs
 * itself.
 */
#include "platform/workspace/WorkspaceLauncher.h"
#include "core/concurrency/ThreadReaper.h"
#include "platform/RunNow.h"
#include "support/LiveThreads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace ov::workspace_launcher_test {
namespace {

using testing::runNow;
using workspaceLauncher::LaunchOutcome;

/// The processes this one started that have not been reaped, from every thread's list of children.
std::vector<pid_t> children() {
    std::vector<pid_t> found;
    // Linux lists children under the thread that started them, so reading the main thread's list
    // alone would miss programs started from another thread.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream list(task.path() / "children");
        // Extraction fails at the end of the list, and also when the file could not be opened, so
        // a thread that ends during the walk just adds nothing.
        for (pid_t pid = 0; list >> pid;) {
            found.push_back(pid);
        }
    }
    return found;
}

std::vector<pid_t> childrenBeyond(const std::vector<pid_t>& before) {
    auto now = children();
    std::erase_if(now, [&](pid_t pid) { return std::find(before.begin(), before.end(), pid) != before.end(); });
    return now;
}

// Tests done before the deadline on each pass, so a condition that holds is accepted even when the
// time is already up. The steady clock keeps the limit unaffected by changes to the wall clock.
template <class Done>
bool waitFor(Done done, std::chrono::seconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

LaunchOutcome launched(std::vector<std::string> arguments, std::chrono::milliseconds waitLimit) {
    return runNow(workspaceLauncher::launch(std::move(arguments), waitLimit));
}

TEST(WorkspaceLauncherTest, TheOutcomeSaysHowTheProgramEndedWithinTheWait) {
    using Kind = LaunchOutcome::Kind;
    struct Row {
        std::vector<std::string> arguments;
        std::chrono::milliseconds waitLimit;
        LaunchOutcome outcome;
    };
    // The number is the program's own status only if it exited by itself: "exit 3" gives 3, while
    // a program killed by a signal still counts as exited but with -1. A zero limit returns while
    // the 0.3 s sleep is running. An unknown name and an empty argument list both give notStarted.
    const Row rows[] = {
        {{"true"}, std::chrono::seconds(5), {Kind::exited, 0}},
        {{"/bin/sh", "-c", "exit 3"}, std::chrono::seconds(5), {Kind::exited, 3}},
        {{"/bin/sh", "-c", "kill -9 $$"}, std::chrono::seconds(5), {Kind::exited, -1}},
        {{"/bin/sleep", "0.3"}, std::chrono::milliseconds(0), {Kind::stillRunning, -1}},
        {{"no-such-program-here"}, std::chrono::seconds(5), {Kind::notStarted, -1}},
        {{"relative/sleep"}, std::chrono::seconds(5), {Kind::notStarted, -1}},
        {{}, std::chrono::seconds(5), {Kind::notStarted, -1}},
    };
    const auto before = children();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.arguments.empty() ? std::string("(none)") : row.arguments.front());
        EXPECT_EQ(launched(row.arguments, row.waitLimit), row.outcome);
    }
    // The sleep outlives its own row, so the list of children becomes empty only some time after
    // the loop.
    EXPECT_TRUE(waitFor([&] { return childrenBeyond(before).empty(); })) << "a program that ended was not reaped";
}

TEST(WorkspaceLauncherTest, AProgramThatEndsAfterTheWaitIsReapedAndTheLaunchersThreadEnds) {
    // Taken before the launch, so that a thread the launcher starts counts as one too many until
    // it ends.
    const auto before = testsupport::threadBaseline();
    const auto childrenBefore = children();
    EXPECT_EQ(launched({"/bin/sleep", "0.2"}, std::chrono::milliseconds(0)).kind, LaunchOutcome::Kind::stillRunning);
    // Another thread of the test's process may end meanwhile and bring the count down first, so
    // the reaping is waited for as well rather than read at once.
    EXPECT_TRUE(waitFor([&] { return childrenBeyond(childrenBefore).empty() && workspaceLauncher::watchedNow() == 0; }))
        << "the program that ended was not reaped";
    EXPECT_TRUE(testsupport::threadsComeDownTo(before)) << "the launcher's thread stayed with nothing to watch";
    EXPECT_EQ(workspaceLauncher::watchedNow(), 0u);
}

TEST(WorkspaceLauncherTest, ProgramsThatNeverEndAreBoundedAndTheirWaitEndsWithTheProgram) {
    const auto before = testsupport::threadBaseline();
    const auto childrenBefore = children();
    // Zero waits leave each program running and watched, and 30 seconds is long enough that none
    // should end and free a place during the checks.
    for (std::size_t started = 0; started < workspaceLauncher::maximumWatched; ++started) {
        ASSERT_EQ(launched({"/bin/sleep", "30"}, std::chrono::milliseconds(0)).kind, LaunchOutcome::Kind::stillRunning);
    }
    // A full launcher answers refused, which a caller can tell from notStarted, the answer for a
    // program that could not be run.
    EXPECT_EQ(launched({"/bin/sleep", "30"}, std::chrono::milliseconds(0)).kind, LaunchOutcome::Kind::refused)
        << "one more than the bound was started";
    EXPECT_EQ(workspaceLauncher::watchedNow(), workspaceLauncher::maximumWatched);

    // The program's end stops the wait and leaves every program running.
    EXPECT_TRUE(ThreadReaper::program().finish(std::chrono::seconds(5)).empty());
    EXPECT_TRUE(testsupport::threadsComeDownTo(before)) << "the wait for the programs outlived the program's end";
    const auto left = childrenBeyond(childrenBefore);
    EXPECT_EQ(left.size(), workspaceLauncher::maximumWatched) << "a program was not left running";
    // The wait has ended, so these children are the test's to clear up. Without the kill, waitpid
    // would block until the sleep ran out; without waitpid, the killed programs would stay listed
    // as children.
    for (const auto pid : left) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    // A launch after that starts the launcher again.
    EXPECT_EQ(launched({"true"}, std::chrono::seconds(5)), (LaunchOutcome{LaunchOutcome::Kind::exited, 0}));
}

} // namespace
} // namespace ov::workspace_launcher_test
