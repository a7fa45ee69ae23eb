// A desktop without a session bus (none in the environment, no socket in the runtime folder) but
// with the bus library's X11 autolaunch installed: the program starts on the X screen, shows its
// stage, quits, and leaves no process behind: no bus of its own (dbus-launch and the dbus-daemon it
// forks outlive whoever asked for them), nothing else it started.

#include "app/e2e/ProgramOnScreen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace ov::program_without_session_bus_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

/// The live processes (not yet-unreaped ones) whose environment holds `variable` exactly, with
/// their command lines: every process the program starts inherits its runtime folder.
std::vector<std::string> processesWith(const std::string& variable) {
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const auto name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream status(entry.path() / "stat");
        std::string pid, command, state;
        status >> pid >> command >> state;
        if (state == "Z" || state == "X") {
            continue;
        }
        std::ifstream environ(entry.path() / "environ", std::ios::binary);
        std::string item;
        bool holds = false;
        while (std::getline(environ, item, '\0')) {
            holds = holds || item == variable;
        }
        if (!holds) {
            continue;
        }
        std::ifstream cmdline(entry.path() / "cmdline", std::ios::binary);
        std::string words((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
        std::replace(words.begin(), words.end(), '\0', ' ');
        found.push_back(pid + ": " + words);
    }
    return found;
}

class ProgramWithoutSessionBus : public e2e::ProgramOnScreen {
protected:
    ProgramWithoutSessionBus() : ProgramOnScreen("no-session-bus", "1280x800x24") { withWindowManager = false; }

    // The program inherits this process's environment: whatever bus the test runs beside is not its.
    void SetUp() override {
        if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
            kept_ = address;
            ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        }
        ProgramOnScreen::SetUp();
    }
    void TearDown() override {
        ProgramOnScreen::TearDown();
        if (kept_) {
            ::setenv("DBUS_SESSION_BUS_ADDRESS", kept_->c_str(), 1);
        }
    }

private:
    std::optional<std::string> kept_;
};

TEST_F(ProgramWithoutSessionBus, StartsNoBusOfItsOwnAndLeavesNoProcessWhenItQuits) {
    if (ui::xvfbtest::onPath("dbus-launch").empty()) {
        GTEST_SKIP() << "dbus-launch is missing (package dbus-x11): there is no autolaunch to keep from starting";
    }
    const std::string runtime = "XDG_RUNTIME_DIR=" + (program->folder() / "runtime").string();
    program->writeReturningProfile(true);
    program->start();
    ASSERT_TRUE(program->waitForLog(" runs the display role"));
    EXPECT_TRUE(program->waitForLog("There is no session bus: the program starts none and goes on without one", 5s));
    ASSERT_TRUE(program->waitForLog("Advertisement: registered(")) << "the display was not advertised";
    std::this_thread::sleep_for(2s); // the stage and the desktop's services have asked what they ask
    ::kill(program->pid(), SIGTERM);
    ASSERT_TRUE(program->waitForEnd(20s)) << "the program did not end after SIGTERM";
    ASSERT_TRUE(program->waitForLog("quitting", 1s));
    // A process that a start left behind is there once the program ended; give a forking one a moment.
    std::this_thread::sleep_for(500ms);
    const auto left = processesWith(runtime);
    std::ostringstream listed;
    for (const auto& process : left) {
        listed << "  " << process << "\n";
    }
    EXPECT_TRUE(left.empty()) << "processes the program started are still running after it quit:\n" << listed.str();
}

} // namespace
} // namespace ov::program_without_session_bus_test
