// A second copy of the program started in the same session gives way to the one that runs,
// whichever file it was started from: it asks the running copy, through the session's instance
// socket, to come forward (or, started by the desktop entry's actions, to show its settings or to
// quit), and ends.

#include "app/e2e/ProgramOnLink.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <csignal>

namespace ov::program_copies_test {
namespace {

using namespace std::chrono_literals;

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

} // namespace
} // namespace ov::program_copies_test
