#include "platform/workspace/WorkspaceLauncher.h"
#include "core/concurrency/ThreadReaper.h"
#include "support/LiveThreads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace ov::workspace_launcher_test {
namespace {

/// The processes this one started that have not been reaped, from every thread's list of children.
std::vector<pid_t> children() {
    std::vector<pid_t> found;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream list(task.path() / "children");
        for (pid_t pid = 0; list >> pid;) {
            found.push_back(pid);
        }
    }
    return found;
}

TEST(WorkspaceLauncherTest, AProgramThatStaysIsWaitedForUntilTheProgramsEndWhichLeavesItRunning) {
    const auto before = testsupport::threadBaseline();
    const auto childrenBefore = children();
    const auto outcome = workspaceLauncher::launch({"/bin/sleep", "30"}, std::chrono::milliseconds(0));
    EXPECT_EQ(outcome.kind, workspaceLauncher::LaunchOutcome::Kind::stillRunning);
    EXPECT_TRUE(outcome.succeeded());

    EXPECT_TRUE(ThreadReaper::program().finish(std::chrono::seconds(5)).empty());
    EXPECT_TRUE(testsupport::threadsComeDownTo(before)) << "the wait for the program outlived the program's end";
    auto left = children();
    std::erase_if(left, [&](pid_t pid) {
        return std::find(childrenBefore.begin(), childrenBefore.end(), pid) != childrenBefore.end();
    });
    ASSERT_EQ(left.size(), 1u) << "the program was not left running";
    ::kill(left.front(), SIGKILL);
    ::waitpid(left.front(), nullptr, 0);
}

TEST(WorkspaceLauncherTest, AProgramThatEndsAfterTheWaitIsReapedAndItsWaitEnds) {
    const auto before = testsupport::threadBaseline();
    const auto childrenBefore = children().size();
    const auto outcome = workspaceLauncher::launch({"/bin/sleep", "0.2"}, std::chrono::milliseconds(0));
    EXPECT_EQ(outcome.kind, workspaceLauncher::LaunchOutcome::Kind::stillRunning);
    EXPECT_TRUE(testsupport::threadsComeDownTo(before));
    EXPECT_EQ(children().size(), childrenBefore) << "the program that ended was not reaped";
}

} // namespace
} // namespace ov::workspace_launcher_test
