// A first-time user on a screen: the real program on a fresh profile, under a virtual X server with
// a window manager, opens its onboarding window; keys posted through XTest walk it through
// welcome, control and files and the cable step to the waiting page (screenshots of each are kept);
// a computer browsing the network does not find the display before the cable step and does after;
// the first computer's picture then ends the first run, which the log says, and fills the stage.
// A picture that comes while the cable page still waits for a cable moves the first run on by itself.
// Escape and Ctrl+W close the onboarding window, with a window manager and without one.
//
// Over the stage's software-drawn picture window, a capture of the whole virtual screen shows the
// program's other windows as black (the files question too); each page is therefore also kept as
// a capture of the onboarding window itself (onboarding-window-<page>.xwd).

#include "app/e2e/ProgramOnScreen.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace ov::program_onboarding_on_screen_test {
namespace {

using namespace std::chrono_literals;
using e2e::colourNear;

class ProgramOnboardingOnScreen : public e2e::ProgramOnScreen {
protected:
    ProgramOnboardingOnScreen() : ProgramOnScreen("onboarding-on-screen") {}
};

/// The onboarding window's id on `display`: the program's only window of 780 x 560.
std::string onboardingWindow(const std::string& display) {
    const std::string command = "xwininfo -root -tree -display " + display + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return {};
    }
    std::string id;
    char line[512];
    while (id.empty() && std::fgets(line, sizeof line, pipe) != nullptr) {
        const std::string text(line);
        if (text.find("780x560") != std::string::npos && text.find("0x") != std::string::npos) {
            const auto start = text.find("0x");
            id = text.substr(start, text.find(' ', start) - start);
        }
    }
    pclose(pipe);
    return id;
}

/// Whether the onboarding window is mapped and viewable on `display`.
bool onboardingShown(const std::string& display) {
    const std::string id = onboardingWindow(display);
    if (id.empty()) {
        return false;
    }
    const std::string command = "xwininfo -id " + id + " -display " + display + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return false;
    }
    bool viewable = false;
    char line[512];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        viewable = viewable || std::string(line).find("Map State: IsViewable") != std::string::npos;
    }
    pclose(pipe);
    return viewable;
}

/// Waits up to `timeout` for the onboarding window to be shown (or, with `shown` false, to go).
bool awaitOnboarding(const std::string& display, bool shown, std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (onboardingShown(display) != shown) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return true;
}

/// Keeps a capture of the onboarding window alone; its size in bytes, 0 when none was taken.
std::uintmax_t shootWindow(const std::string& display, const std::string& page) {
    const std::string id = onboardingWindow(display);
    if (id.empty()) {
        return 0;
    }
    const auto file = std::filesystem::path(ORVANE_SCREENSHOT_DIR) / ("onboarding-window-" + page + ".xwd");
    const std::string command = "xwd -silent -display " + display + " -id " + id + " -out " + file.string();
    if (std::system(command.c_str()) != 0 || !std::filesystem::exists(file)) {
        return 0;
    }
    std::printf("window capture: %s\n", file.c_str());
    return std::filesystem::file_size(file);
}

TEST_F(ProgramOnboardingOnScreen, TheKeyboardWalksTheFirstRunAndTheFirstPictureEndsIt) {
    program->start();
    ASSERT_TRUE(program->waitForLog(" runs the display role")) << "the display role did not start";
    ASSERT_TRUE(program->waitForLog("firstRun onboarding at welcome")) << "a fresh profile opened no onboarding";
    {
        // Not set up yet: a computer that looks for displays on the network does not find this one.
        sandbox::ChildProcess look(sandbox::avahiTool(
            peer, {ORVANE_TEST_COMPUTER, "--browse", "_orvane._tcp", "--wait", "5"},
            std::string(sandbox::Layout::root) + "/onboarding-browse-before.out"));
        const auto status = look.waitFor(30s);
        ASSERT_TRUE(status.has_value()) << "the browse did not end";
        EXPECT_NE(look.output().find("no display of type"), std::string::npos)
            << "the display was found before its first run reached the cable step: " << look.output();
    }
    passOnboarding([&](const std::string& page) {
        ASSERT_TRUE(shoot("program-onboarding-" + page));
        // 780 x 560 pixels of 4 bytes: the window is there and mapped.
        EXPECT_GT(shootWindow(screen.display(), page), 780u * 560u * 3u) << page << ": no onboarding window";
    });
    ASSERT_TRUE(program->waitForLog("Advertisement: registered(")) << "the cable step did not advertise the display";
    std::this_thread::sleep_for(1000ms);
    ASSERT_TRUE(shoot("program-onboarding-waiting"));
    EXPECT_GT(shootWindow(screen.display(), "waiting"), 780u * 560u * 3u) << "no onboarding window on the waiting page";

    startComputer({"--greet", "--raw", "600", "--size", "320x240", "--rate", "30"}, "onboarding-on-screen-computer.out");
    ASSERT_TRUE(program->waitForLog("first frame ")) << "no picture was shown on the stage";
    EXPECT_NE(computer->output().find("found display"), std::string::npos)
        << "the computer did not find the display by browsing: " << computer->output();
    ASSERT_TRUE(program->waitForLog("firstRun onboarding finished")) << "the first picture did not end the first run";
    std::this_thread::sleep_for(1500ms);
    const auto stage = shoot("program-onboarding-stage-picture");
    ASSERT_TRUE(stage);
    EXPECT_FALSE(colourNear(stage->rgb(640, 360), {0, 0, 0}, 10)) << "the stage shows the computer's picture";
    ASSERT_TRUE(computer->waitFor(40s)) << "the test computer did not end";
}

TEST_F(ProgramOnboardingOnScreen, AComputersPictureBehindTheCablePageMovesTheFirstRunOn) {
    // The person stops at the cable page, with no cable; a computer finds the display over the
    // network and fills the screen with its picture: the wizard goes on by the network by itself.
    program->start();
    ASSERT_TRUE(program->waitForLog("firstRun onboarding at welcome")) << "a fresh profile opened no onboarding";
    ASSERT_TRUE(awaitOnboarding(screen.display(), true, 10s)) << "no onboarding window on the screen";
    std::this_thread::sleep_for(1500ms); // the window comes forward and takes the keyboard
    for (int page = 0; page < 2; ++page) {
        ASSERT_TRUE(e2e::pressKeyWithXTest(screen.display(), e2e::returnKeysym)) << "no XTest keyboard";
        std::this_thread::sleep_for(1200ms);
    }
    ASSERT_TRUE(program->waitForLog("Advertisement: registered(")) << "the cable page did not advertise the display";
    ASSERT_TRUE(shoot("program-onboarding-cable-before-picture"));
    EXPECT_GT(shootWindow(screen.display(), "cable-before-picture"), 780u * 560u * 3u) << "no onboarding window";

    startComputer({"--greet", "--raw", "600", "--size", "320x240", "--rate", "30"}, "onboarding-cable-computer.out");
    ASSERT_TRUE(program->waitForLog("first frame ")) << "no picture was shown on the stage";
    EXPECT_TRUE(program->waitForLog("came over the network on the cable step", 10s))
        << "the cable page did not go on when the picture came";
    EXPECT_TRUE(program->waitForLog("firstRun onboarding finished", 10s)) << "the first run did not end";
    EXPECT_TRUE(awaitOnboarding(screen.display(), false, 10s)) << "the wizard still stands over the picture";
    std::this_thread::sleep_for(1000ms);
    const auto stage = shoot("program-onboarding-cable-page-moved-on");
    ASSERT_TRUE(stage);
    EXPECT_FALSE(colourNear(stage->rgb(640, 360), {0, 0, 0}, 10)) << "the stage shows the computer's picture";
    ASSERT_TRUE(computer->waitFor(40s)) << "the test computer did not end";
}

TEST_F(ProgramOnboardingOnScreen, CtrlWClosesTheOnboardingWindow) {
    program->start();
    ASSERT_TRUE(program->waitForLog("firstRun onboarding at welcome")) << "a fresh profile opened no onboarding";
    ASSERT_TRUE(awaitOnboarding(screen.display(), true, 10s)) << "no onboarding window on the screen";
    std::this_thread::sleep_for(1500ms); // the window comes forward and takes the keyboard
    ASSERT_TRUE(e2e::pressChordWithXTest(screen.display(), {e2e::leftControlKeysym, e2e::wKeysym})) << "no XTest keyboard";
    EXPECT_TRUE(awaitOnboarding(screen.display(), false, 5s)) << "Ctrl+W left the onboarding window open";
    ASSERT_TRUE(shoot("program-onboarding-closed-by-ctrl-w"));
}

/// The same first run on a bare X server: no window manager, so no title bar to close the window
/// by; the program's own keys must.
class ProgramOnboardingOnBareScreen : public e2e::ProgramOnScreen {
protected:
    ProgramOnboardingOnBareScreen() : ProgramOnScreen("onboarding-on-bare-screen") { withWindowManager = false; }
};

TEST_F(ProgramOnboardingOnBareScreen, EscapeClosesTheOnboardingWindow) {
    program->start();
    ASSERT_TRUE(program->waitForLog("firstRun onboarding at welcome")) << "a fresh profile opened no onboarding";
    ASSERT_TRUE(awaitOnboarding(screen.display(), true, 10s)) << "no onboarding window on the screen";
    std::this_thread::sleep_for(1500ms); // the window takes the keyboard
    ASSERT_TRUE(shoot("program-onboarding-bare-open"));
    ASSERT_TRUE(e2e::pressKeyWithXTest(screen.display(), e2e::escapeKeysym)) << "no XTest keyboard";
    EXPECT_TRUE(awaitOnboarding(screen.display(), false, 5s)) << "Escape left the onboarding window open";
    ASSERT_TRUE(shoot("program-onboarding-bare-closed"));
}

} // namespace
} // namespace ov::program_onboarding_on_screen_test
