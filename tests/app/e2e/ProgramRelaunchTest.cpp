// The program starts itself again: asked with SIGUSR1, it arms the delayed reopen, quits in order,
// and a new process of the same program runs soon after and says so in the log.

#include "app/e2e/ProgramOnLink.h"

#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <iostream>

namespace ov::program_relaunch_test {
namespace {

using namespace std::chrono_literals;
using sandbox::eventually;

/// The processes other than `except` whose program file is `program`.
std::vector<pid_t> processesOf(const std::filesystem::path& program, pid_t except) {
    std::vector<pid_t> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const auto name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::error_code unreadable;
        const auto exe = std::filesystem::read_symlink(entry.path() / "exe", unreadable);
        const pid_t pid = std::stoi(name);
        if (!unreadable && exe == program && pid != except) {
            found.push_back(pid);
        }
    }
    return found;
}

class ProgramRelaunch : public e2e::ProgramOnLink {
protected:
    ProgramRelaunch() : ProgramOnLink("relaunch") {}

    void SetUp() override {
        ProgramOnLink::SetUp();
        if (IsSkipped()) {
            return;
        }
        // The waiter and the program it starts outlive their parent; as the subreaper this test
        // adopts them, so it can end and reap the new program.
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        startLink();
        // The program under a path of this test's own: the reopen gives way to a running copy of
        // the same program file, and other tests run copies of the built one meanwhile.
        const auto bin = std::filesystem::path(ORVANE_E2E_SCRATCH) / "relaunch" / "bin";
        std::filesystem::remove_all(bin);
        std::filesystem::create_directories(bin);
        programFile = e2e::placeProgramIn(bin, true);
        program = std::make_unique<e2e::ProgramRun>(std::filesystem::path(sandbox::Layout::root) / "relaunch",
                                                    programFile.string(), display.busAddress());
    }
    void TearDown() override {
        for (const pid_t pid : started) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        ProgramOnLink::TearDown();
        ::prctl(PR_SET_CHILD_SUBREAPER, 0);
        std::filesystem::remove_all(std::filesystem::path(ORVANE_E2E_SCRATCH) / "relaunch");
    }

    std::vector<pid_t> started;
    std::filesystem::path programFile;
};

TEST_F(ProgramRelaunch, TheProgramEndsAndANewProcessOfItRunsAndSaysSo) {
    startAdvertised();
    const auto& file = programFile;
    const pid_t first = program->pid();
    ::kill(first, SIGUSR1);
    const auto status = program->waitForEnd(20s);
    ASSERT_TRUE(status) << "the program did not end";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "exit status " << *status;
    const auto ended = std::chrono::steady_clock::now();

    std::vector<pid_t> next;
    ASSERT_TRUE(eventually([&] { return !(next = processesOf(file, first)).empty(); }, 20s))
        << "no new process of the program started";
    const auto appeared = std::chrono::steady_clock::now();
    started = next;
    std::cout << "a new process of the program ran "
              << std::chrono::duration_cast<std::chrono::milliseconds>(appeared - ended).count()
              << " ms after the old one ended (the reopen waits 1 s)\n";

    ASSERT_TRUE(eventually([&] { return e2e::occurrences(program->log(), " runs the display role") == 2; }, 30s))
        << "the new process did not start the display role";
    const auto log = program->log();
    const auto asked = log.find("asked to start again by signal 10");
    const auto armed = log.find("The app opens again 1 s after it ended, unless it runs by then");
    const auto quitting = log.find("] quitting");
    const auto again = log.rfind(" runs the display role");
    ASSERT_NE(asked, std::string::npos) << log;
    ASSERT_NE(armed, std::string::npos) << log;
    ASSERT_NE(quitting, std::string::npos) << log;
    EXPECT_LT(asked, armed);
    EXPECT_LT(armed, quitting);
    EXPECT_LT(quitting, again) << "the new process started after the old one quit";
    EXPECT_EQ(next.size(), 1u) << "exactly one new process";
}

} // namespace
} // namespace ov::program_relaunch_test
