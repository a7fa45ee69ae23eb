// A first-time user on a machine without a camera (as the test machine is): the real program on a
// fresh profile, started with --settings under a virtual X server and a window manager, follows
// the camera from its start, before its onboarding reaches the cable step where the display first
// listens, so the settings window's Permissions page says there is no camera. A screenshot of the
// page is kept for a person to look at.

#include "app/e2e/ProgramOnScreen.h"
#include "app/e2e/XDesk.h"
#include "text/SettingsWording.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace ov::permissions_camera_on_screen_test {
namespace {

using namespace std::chrono_literals;

class PermissionsCameraOnScreen : public e2e::ProgramOnScreen {
protected:
    PermissionsCameraOnScreen() : ProgramOnScreen("permissions-camera") {}
};

bool hasCameraNode() {
    std::error_code error;
    for (std::filesystem::directory_iterator it("/dev", error), end; !error && it != end; it.increment(error)) {
        if (it->path().filename().string().starts_with("video")) {
            return true;
        }
    }
    return false;
}

TEST_F(PermissionsCameraOnScreen, AMachineWithoutACameraSaysSoBeforeTheDisplayFirstListens) {
    if (hasCameraNode()) {
        GTEST_SKIP() << "this machine has a camera node";
    }
    program->setArguments({"--settings"});
    program->start();
    ASSERT_TRUE(program->waitForLog(" runs the display role")) << "the display role did not start";
    ASSERT_TRUE(program->waitForLog("firstRun onboarding at welcome", 10s)) << "a fresh profile starts its first run";
    EXPECT_TRUE(program->waitForLog("the camera is absent", 10s)) << "the camera was not followed from the start";
    EXPECT_EQ(program->log().find("Listening on port"), std::string::npos)
        << "the display listens only from the cable step, which the first run has not reached";

    e2e::XDesk desk(screen.display());
    ASSERT_TRUE(desk.isOpen());
    const auto general = desk.awaitWindow(SettingsWording::windowTitle(SettingsTab::general), 10s);
    ASSERT_TRUE(general) << "--settings opened no settings window";
    std::this_thread::sleep_for(1s);
    // The toolbar's second item, its tabs centred above the page: General, Permissions, Advanced, About.
    desk.clickAt(general->x + general->width / 2 - 33, general->y + 35);
    const auto permissions = desk.awaitWindow(SettingsWording::windowTitle(SettingsTab::permissions), 10s);
    ASSERT_TRUE(permissions) << "the toolbar's Permissions item did not show its page";
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(shoot("permissions-camera-first-run"));
}

} // namespace
} // namespace ov::permissions_camera_on_screen_test
