// The program at the end of the user's session: the test plays systemd-logind on the display
// host's system bus, and the computer whose picture is on the stage hears the farewell of the
// session's end (a log-out, a restart) when logind tells of it. The screen counts as locked when
// the session's lock hint says so: a lock that was only asked for (no screen locker ran) leaves the
// desktop open to the computers. A logind that restarts under the program is heard from then on.

#include "app/e2e/ProgramOnLink.h"
#include "platform/integration/FakeLogind.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <sys/wait.h>

namespace ov::program_session_end_test {
namespace {

using namespace std::chrono_literals;

class ProgramAtTheSessionsEnd : public e2e::ProgramOnLink {
protected:
    ProgramAtTheSessionsEnd() : ProgramOnLink("session-end") {}

    void SetUp() override {
        ProgramOnLink::SetUp();
        if (IsSkipped()) {
            return;
        }
        startLink();
        logind = std::make_unique<testing::FakeLogind>(display.busAddress(), true, false);
        ASSERT_TRUE(logind->isReady()) << "logind could not be played on the display's bus";
    }
    void TearDown() override {
        ProgramOnLink::TearDown();
        logind.reset();
    }

    /// The program with a computer's picture on the stage; logind then ends the session as
    /// `end` says, and the computer's words and the program's end are checked.
    void endTheSession(const std::function<void(testing::FakeLogind&)>& end, const std::string& farewell) {
        startAdvertised();
        ASSERT_TRUE(program->waitForLog("following sleep, lock and console facts of login session "))
            << "the program does not follow the played logind";
        startComputer({"--greet", "--raw", "1800", "--size", "320x240", "--rate", "30", "--until-goodbye"},
                      "session-end-computer.out");
        ASSERT_TRUE(program->waitForLog("first frame ")) << "no picture was shown on the stage";
        end(*logind);
        const auto status = program->waitForEnd(15s);
        ASSERT_TRUE(status) << "the program did not end with the session";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "exit status " << *status;
        ASSERT_TRUE(computer->waitFor(20s)) << "the test computer did not end";
        EXPECT_NE(computer->output().find("received goodbye: " + farewell), std::string::npos) << computer->output();
        const auto log = program->log();
        EXPECT_NE(log.find("said goodbye to 1 computer before quitting"), std::string::npos) << log;
    }

    std::unique_ptr<testing::FakeLogind> logind;
};

TEST_F(ProgramAtTheSessionsEnd, TheRemovalOfThisLoginSessionIsALogOutFarewell) {
    endTheSession([](testing::FakeLogind& l) { l.sessionRemoved(testing::fakeSessionId, testing::fakeSessionPath); },
                  "signingOut");
}

TEST_F(ProgramAtTheSessionsEnd, ARebootIsARestartFarewell) {
    endTheSession([](testing::FakeLogind& l) { l.shutdownWithMetadata(true, "reboot"); }, "restarting");
}

TEST_F(ProgramAtTheSessionsEnd, APowerOffIsAQuitFarewell) {
    endTheSession([](testing::FakeLogind& l) { l.managerSignal("PrepareForShutdown", true); }, "quit");
}

TEST_F(ProgramAtTheSessionsEnd, ALockOnlyAskedForLocksNothingAndTheSessionsHintDoes) {
    startAdvertised();
    ASSERT_TRUE(program->waitForLog("following sleep, lock and console facts of login session "))
        << "the program does not follow the played logind";
    const std::string locked = "the screen is locked or shows another session";
    // `loginctl lock-session` with no screen locker running: logind asks, nothing locks.
    logind->sessionSignal("Lock");
    std::this_thread::sleep_for(3s);
    EXPECT_EQ(program->log().find(locked), std::string::npos) << "a lock nobody made was told";
    // A locker sets the hint: locked, then unlocked.
    logind->setLocked(true);
    EXPECT_TRUE(program->waitForLog(locked, 15s));
    logind->sessionSignal("Unlock");
    logind->setLocked(false);
    EXPECT_TRUE(program->waitForLog("the screen is unlocked", 15s));
    EXPECT_EQ(e2e::occurrences(program->log(), locked), 1u) << program->log();
}

// logind restarts under the program (a package upgrade does it): the new one is heard from then on.
TEST_F(ProgramAtTheSessionsEnd, ARestartedLogindIsHeardFromThenOn) {
    startAdvertised();
    ASSERT_TRUE(program->waitForLog("following sleep, lock and console facts of login session "))
        << "the program does not follow the played logind";
    logind.reset();
    logind = std::make_unique<testing::FakeLogind>(display.busAddress(), true, false);
    ASSERT_TRUE(logind->isReady()) << "logind could not be played again on the display's bus";
    ASSERT_TRUE(program->waitForLog("systemd-logind is now run by ", 15s)) << "the restart was not followed";
    logind->managerSignal("PrepareForSleep", true);
    EXPECT_TRUE(program->waitForLog("systemd-logind: systemWillSleep", 15s)) << "the new logind's sleep was not heard";
    logind->managerSignal("PrepareForSleep", false);
    EXPECT_TRUE(program->waitForLog("systemd-logind: systemDidWake", 15s));
    logind->setLocked(true);
    EXPECT_TRUE(program->waitForLog("the screen is locked or shows another session", 15s))
        << "the new logind's lock was not heard";
    EXPECT_EQ(e2e::occurrences(program->log(), "systemd-logind is now run by "), 1u) << program->log();
}

} // namespace
} // namespace ov::program_session_end_test
