// The orvane program as a user runs it: it starts without a screen, advertises on the link, the
// test computer on the other end finds it, connects and greets; SIGTERM ends it in order.

#include "app/e2e/ProgramOnLink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <sstream>
#include <sys/wait.h>

namespace ov::display_program_test {
namespace {

using namespace std::chrono_literals;
using sandbox::eventually;

// Fixture for one running program and, when a test asks for it, one test computer on the other end
// of the link. A test calls startAdvertised() first, since the computer has to find the display
// before it can do anything else, and then judges the run by the computer's output, the program's
// log and the program's wait status.
class DisplayProgram : public e2e::ProgramOnLink {
protected:
    DisplayProgram() : ProgramOnLink("program") {}

    void SetUp() override {
        ProgramOnLink::SetUp();
        // A skip in the base class only returns from its own SetUp, so without this check the link
        // would be started for a test that will not run.
        if (!IsSkipped()) {
            startLink();
        }
    }

    /// The test computer on the peer: it browses for the display, then acts as `options` say.
    void startComputer(std::vector<std::string> options) { ProgramOnLink::startComputer(options, "test-computer.out"); }

    // Empty when no computer was started, so a search in it finds nothing instead of dereferencing
    // a null pointer.
    std::string computerSaid() const { return computer ? computer->output() : std::string(); }

    /// SIGTERM, then the time until the program ended and how it ended.
    std::pair<std::chrono::milliseconds, std::optional<int>> terminate() {
        // Taken before the signal goes out, so the time covers the whole shutdown; the steady
        // clock ignores changes of the wall clock.
        const auto asked = std::chrono::steady_clock::now();
        ::kill(program->pid(), SIGTERM);
        // This is the raw wait status, to be taken apart with WIFEXITED and WEXITSTATUS. It is
        // empty when the program did not end in time, so callers assert it before dereferencing.
        const auto status = program->waitForEnd(10s);
        return {std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked), status};
    }
};

TEST_F(DisplayProgram, StartsHeadlessAdvertisesAndTheTestComputerFindsConnectsAndGreetsIt) {
    startAdvertised();
    startComputer({"--greet", "--count", "0"});
    // The output is read after the computer has ended, so it is complete; an earlier search could
    // miss a line still to come.
    const auto status = computer->waitFor(40s);
    ASSERT_TRUE(status) << "the test computer did not finish";
    const auto said = computerSaid();
    EXPECT_NE(said.find("found display"), std::string::npos);
    EXPECT_NE(said.find(sandbox::Layout::displayAddress), std::string::npos) << "found over the link";
    EXPECT_NE(said.find("plain session, display protocol 3"), std::string::npos);
    EXPECT_NE(said.find("sent a greeting as installation "), std::string::npos);
    EXPECT_NE(said.find("greeted by display \""), std::string::npos) << "the display greeted back";
    EXPECT_TRUE(program->waitForLog("accepted over ")) << "the registry admitted the computer";
}

TEST_F(DisplayProgram, TheTestComputersRawPictureReachesTheStageAndSigtermSaysGoodbyeToIt) {
    startAdvertised();
    // Frames for a minute: the program is asked to quit while they still come.
    startComputer({"--greet", "--raw", "1800", "--size", "320x240", "--rate", "30", "--until-goodbye"});
    // SIGTERM goes out only after a frame was shown; earlier there might be no computer to say
    // goodbye to, and the goodbye to 1 computer expected below would not hold.
    ASSERT_TRUE(program->waitForLog("first frame ")) << "no picture was shown on the stage";
    const auto [took, status] = terminate();
    ASSERT_TRUE(status) << "the program did not end after SIGTERM";
    // A program killed by the signal itself fails here, because WIFEXITED is false for it. The
    // number printed is the raw status, so an exit code of 1 shows as 256.
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "exit status " << *status;
    std::cout << "with a computer on the stage, the program ended " << took.count() << " ms after SIGTERM\n";
    ASSERT_TRUE(computer->waitFor(20s)) << "the test computer did not end";
    EXPECT_NE(computerSaid().find("received goodbye: quit"), std::string::npos) << "the computer was told goodbye";
    const auto log = program->log();
    EXPECT_NE(log.find("said goodbye to 1 computer before quitting"), std::string::npos) << log;
    EXPECT_LT(log.find("asked to quit by signal 15"), log.find("] quitting"));
}

/// A computer's picture statistics line of the log: its window's length and frames per second.
struct LoggedPictureWindow {
    double seconds = 0;
    int framesPerSecond = 0;
};

// Picks the picture lines out of a whole log, in log order. A line without the peer tag, the
// display role with its period, or the rate is passed over, so a log with no such line gives an
// empty vector.
std::vector<LoggedPictureWindow> loggedPictureWindows(const std::string& log) {
    std::vector<LoggedPictureWindow> windows;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        const auto period = line.find(" role=display period_s=");
        const auto rate = line.find(" fps=");
        if (line.find("[statistics] peer=") == std::string::npos || period == std::string::npos ||
            rate == std::string::npos) {
            continue;
        }
        // 23 and 5 are the lengths of the two search texts, so each conversion starts right at its
        // number and stops at the first character that cannot belong to it: " role=display
        // period_s=5.0 fps=30" gives {5.0, 30}. A changed search text needs its offset changed
        // too.
        windows.push_back({std::atof(line.c_str() + period + 23), std::atoi(line.c_str() + rate + 5)});
    }
    return windows;
}

TEST_F(DisplayProgram, WhileAComputerStreamsTheStatisticsLinesLogItsFrameRate) {
    startAdvertised();
    // 900 frames at 30 per second last 30 s, enough for several windows of 5 s.
    startComputer({"--greet", "--raw", "900", "--size", "320x240", "--rate", "30", "--until-goodbye"});
    ASSERT_TRUE(program->waitForLog("first frame ")) << "no picture was shown on the stage";
    // The windows close every 5 s; the first one opens with the picture and is shorter.
    const auto fullWindow = [](const LoggedPictureWindow& window) { return window.seconds >= 4.5; };
    const bool sawFullWindow = eventually(
        [&] {
            const auto windows = loggedPictureWindows(program->log());
            return std::any_of(windows.begin(), windows.end(), fullWindow);
        },
        30s);
    const auto log = program->log();
    EXPECT_TRUE(sawFullWindow) << "no statistics line of a full window of the computer's picture";
    // Every window has to keep the upper length limit, but only full ones are held to the rate, 20
    // to 35 around the 30 sent.
    for (const auto& window : loggedPictureWindows(log)) {
        EXPECT_LE(window.seconds, 6.0) << "a window outlasted the tick";
        if (fullWindow(window)) {
            EXPECT_GE(window.framesPerSecond, 20) << "the 30 frames per second sent";
            EXPECT_LE(window.framesPerSecond, 35) << "the 30 frames per second sent";
        }
    }
    const auto [took, status] = terminate();
    ASSERT_TRUE(status) << "the program did not end after SIGTERM";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "exit status " << *status;
}

TEST_F(DisplayProgram, SigtermEndsTheProgramInOrderAndItSaysSoInTheLog) {
    startAdvertised();
    const auto [took, status] = terminate();
    ASSERT_TRUE(status) << "the program did not end after SIGTERM";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "exit status " << *status;
    std::cout << "the program ended " << took.count() << " ms after SIGTERM\n";
    const auto log = program->log();
    EXPECT_EQ(e2e::occurrences(log, "asked to quit by signal 15"), 1U);
    EXPECT_EQ(e2e::occurrences(log, "] quitting"), 1U);
    // Both texts were just counted once each, so this compares two real positions.
    EXPECT_LT(log.find("asked to quit by signal 15"), log.find("] quitting"));
}

/// Ctrl-C, and the terminal that started the program closing, quit without asking as SIGTERM does.
class DisplayProgramSignals : public DisplayProgram, public ::testing::WithParamInterface<int> {};

TEST_P(DisplayProgramSignals, QuitsWithoutAskingAsSigtermDoes) {
    startAdvertised();
    ::kill(program->pid(), GetParam());
    // terminate() is not used here because it sends SIGTERM; this test sends its parameter. Left
    // unhandled, SIGINT and SIGHUP would kill the process, so a normal exit shows that the program
    // handled them.
    const auto status = program->waitForEnd(10s);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "exit status " << *status;
    EXPECT_TRUE(program->waitForLog("asked to quit by signal " + std::to_string(GetParam())));
    EXPECT_TRUE(program->waitForLog("] quitting"));
}

INSTANTIATE_TEST_SUITE_P(InterruptAndHangUp, DisplayProgramSignals, ::testing::Values(SIGINT, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                             // Test names may hold only letters, digits and underscores; without
                             // this function the two cases would be named by their index, 0 and 1.
                             return info.param == SIGINT ? std::string("Sigint") : std::string("Sighup");
                         });

} // namespace
} // namespace ov::display_program_test
