// A sealed computer whose picture has lasted is kept as a wake target; then, within a second of its
// last stored statement (so that its "forget me" waits for the end of that second), it says goodbye
// for good 100 ms before the program is told to end. The settings file, where the wake targets are
// kept, holds no target once the program has ended: the display would otherwise call, for 30 days,
// a computer that asked to be forgotten.

#include "app/e2e/ProgramOnScreen.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>

namespace ov::forget_me_at_quit_test {
namespace {

using namespace std::chrono_literals;
using sandbox::eventually;

class ForgetMeAtQuit : public e2e::ProgramOnScreen {
protected:
    ForgetMeAtQuit() : ProgramOnScreen("forget-me-at-quit") {}
};

TEST_F(ForgetMeAtQuit, AGoodbyeForGoodJustBeforeTheQuitIsInTheSettingsFileAfterwards) {
    program->writeReturningProfile();
    ASSERT_NO_FATAL_FAILURE(startAdvertised());
    // A picture lasts once shown for 30 s: the computer sends 34 s of it, then states a new wake
    // address twenty times at once, and its goodbye for good straight after: the stores write a
    // computer's statements at most once a second, so the goodbye waits for the end of the second.
    startComputer({"--sealed", "--greet", "--raw", "1020", "--layout", "bgra", "--size", "320x240", "--rate", "30",
                   "--wake-addresses", "02:5e:10:20:30:40", "--wake-port", "50000", "--repeat",
                   "wake-addresses-changing", "--repeat-count", "20", "--goodbye-for-good"},
                  "forget-me.out");
    ASSERT_TRUE(program->waitForLog("first frame ")) << "no picture was shown on the stage";
    ASSERT_TRUE(program->waitForLog(" is kept with ", 50s)) << "the computer was not kept as a wake target";
    ASSERT_TRUE(eventually([&] { return computer->output().find("said goodbye for good") != std::string::npos; }, 60s))
        << computer->output();
    std::this_thread::sleep_for(100ms);
    ::kill(program->pid(), SIGTERM);
    ASSERT_TRUE(program->waitForEnd(20s)) << "the program did not end after SIGTERM";

    std::ifstream file(program->folder() / "config" / "orvane" / "app.orvane.Orvane.json");
    ASSERT_TRUE(file) << "no settings file";
    const auto settings = nlohmann::json::parse(std::string(std::istreambuf_iterator<char>(file), {}), nullptr, false);
    ASSERT_TRUE(settings.is_object());
    ASSERT_TRUE(settings.contains("power.computerWakeTargets")) << "the wake target was never written";
    const auto& targets = settings["power.computerWakeTargets"]["targets"];
    EXPECT_TRUE(targets.is_array() && targets.empty())
        << "the computer that asked to be forgotten is still kept: " << targets.dump(2);
    if (::testing::Test::HasFailure()) {
        std::cerr << program->log() << "\n" << computer->output() << "\n";
    }
}

} // namespace
} // namespace ov::forget_me_at_quit_test
