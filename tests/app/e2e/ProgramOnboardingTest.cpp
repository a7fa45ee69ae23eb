// A fresh profile's first run: the display is advertised only once its onboarding has reached the
// cable step, a computer's first picture on the waiting step completes it, the stored settings
// then hold the display role as onboarded, and the next start opens no onboarding.

#include "app/e2e/ProgramOnLink.h"
#include "platform/store/JsonDocumentSettingsStore.h"

#include <gtest/gtest.h>

#include <csignal>

#include <sys/wait.h>

namespace ov::program_onboarding_test {
namespace {

using namespace std::chrono_literals;

class ProgramOnboarding : public e2e::ProgramOnLink {
protected:
    ProgramOnboarding() : ProgramOnLink("onboarding") {}

    void SetUp() override {
        ProgramOnLink::SetUp();
        if (!IsSkipped()) {
            startLink();
        }
    }

    ApplicationState storedState() const {
        return JsonDocumentSettingsStore::storedApplicationState(PreferencesSuite::named("app.orvane.Orvane"),
                                                                 program->folder() / "config" / "orvane");
    }

    void endProgram() {
        ::kill(program->pid(), SIGTERM);
        ASSERT_TRUE(program->waitForEnd(20s)) << "the program did not end after SIGTERM";
    }
};

TEST_F(ProgramOnboarding, AFreshDisplayIsAdvertisedFromItsCableStepAndTheFirstPictureCompletesItsOnboarding) {
    EXPECT_FALSE(storedState().role.has_value()) << "a fresh profile";
    startAdvertised();
    auto log = program->log();
    const auto opened = log.find("firstRun onboarding at welcome");
    ASSERT_NE(opened, std::string::npos) << log;
    EXPECT_LT(opened, log.find("Advertisement: registered(")) << "advertised before the first run reached its cable step";

    startComputer({"--greet", "--raw", "60", "--size", "320x240", "--rate", "30"}, "onboarding-computer.out");
    ASSERT_TRUE(program->waitForLog("first frame ")) << "no picture was shown on the stage";
    ASSERT_TRUE(program->waitForLog("firstRun onboarding finished")) << "the first picture did not complete the first run";
    ASSERT_TRUE(computer->waitFor(40s)) << "the test computer did not end";
    endProgram();

    const auto state = storedState();
    EXPECT_EQ(state.role, Role::display);
    EXPECT_TRUE(state.hasCompletedOnboarding(Role::display));
    EXPECT_EQ(state.resumeStep, std::nullopt);

    // The next start advertises at once and opens no onboarding.
    program->start();
    ASSERT_TRUE(sandbox::eventually([&] { return e2e::occurrences(program->log(), "Advertisement: registered(") >= 2; },
                                    30s))
        << "the second start was not advertised";
    log = program->log();
    EXPECT_EQ(e2e::occurrences(log, "onboarding at "), 1u) << log;
    endProgram();
}

TEST_F(ProgramOnboarding, AQuitAsTheFirstRunOpensEndsEverythingTheStartBegan) {
    // Right after the start, while the first run's fact feeds have just begun to follow: nothing of
    // them, nor any thread, may outlive the quit. In the sanitizer build the program's own leak check
    // at its end fails its exit status when something did.
    program->start();
    ASSERT_TRUE(program->waitForLog("firstRun onboarding at welcome")) << "a fresh profile opened no onboarding";
    ::kill(program->pid(), SIGTERM);
    const auto status = program->waitForEnd(20s);
    ASSERT_TRUE(status) << "the program did not end after SIGTERM";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "exit status " << *status;
    const auto log = program->log();
    EXPECT_NE(log.find("] quitting"), std::string::npos) << log;
    EXPECT_EQ(log.find("did not end within"), std::string::npos) << log;
}

} // namespace
} // namespace ov::program_onboarding_test
