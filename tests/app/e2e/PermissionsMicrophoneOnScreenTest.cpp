// A returning user on a machine whose sound server has no microphone (only its outputs' monitors):
// the real program, pointed at a private pulseaudio and started with --settings under a virtual X
// server and a window manager, shows its Permissions page, whose microphone row says there is no
// microphone; a microphone made the server's default then changes the row as it stands. The
// screenshots of the page are kept for a person to look at. The server then restarts, and the row
// follows it away and back.

#include "app/e2e/ProgramOnScreen.h"
#include "app/e2e/XDesk.h"
#include "sound/integration/support/PulseTestServer.h"
#include "text/SettingsWording.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace ov::permissions_microphone_on_screen_test {
namespace {

using namespace std::chrono_literals;

class PermissionsMicrophoneOnScreen : public e2e::ProgramOnScreen {
protected:
    PermissionsMicrophoneOnScreen() : ProgramOnScreen("permissions-microphone") {}

    void SetUp() override {
        ProgramOnScreen::SetUp();
        if (IsSkipped()) {
            return;
        }
        pulse = std::make_unique<sound::testing::PulseTestServer>();
        if (!pulse->isRunning()) {
            GTEST_SKIP() << "pulseaudio could not be started here, so the microphone row is not checked";
        }
        program->setEnvironment("PULSE_SERVER", pulse->address());
    }
    void TearDown() override {
        ProgramOnScreen::TearDown();
        pulse.reset();
    }

    std::unique_ptr<sound::testing::PulseTestServer> pulse;
};

TEST_F(PermissionsMicrophoneOnScreen, TheMicrophoneRowSaysThereIsNoneAndFollowsOneThatComes) {
    ASSERT_EQ(pulse->run({"pactl", "set-default-source", "ovfirst.monitor"}), 0);
    program->writeReturningProfile();
    program->setArguments({"--settings"});
    program->start();
    ASSERT_TRUE(program->waitForLog(" runs the display role")) << "the display role did not start";
    EXPECT_EQ(program->log().find("Whether there is a microphone cannot be followed"), std::string::npos);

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
    const auto none = shoot("permissions-no-microphone");
    ASSERT_TRUE(none);

    // A microphone becomes the default: the row changes while the page is shown.
    ASSERT_EQ(pulse->run({"pactl", "set-default-source", "ovmic"}), 0);
    std::this_thread::sleep_for(2s);
    const auto some = shoot("permissions-microphone");
    ASSERT_TRUE(some);
    EXPECT_NE(none->bgra, some->bgra) << "the page did not change when a microphone came";

    // The sound server restarts, as a desktop's does after a crash or an update: the row says there
    // is none while it is away, and follows the new server's microphone without a restart of ours.
    pulse->stop();
    EXPECT_TRUE(program->waitForLog("The sound server went away", 20s)) << "the loss was not heard";
    std::this_thread::sleep_for(2s);
    const auto away = shoot("permissions-microphone-server-away");
    ASSERT_TRUE(away);
    EXPECT_NE(away->bgra, some->bgra) << "the row still says Allowed while no server answers";
    ASSERT_TRUE(pulse->start());
    ASSERT_EQ(pulse->run({"pactl", "set-default-source", "ovmic"}), 0);
    EXPECT_TRUE(program->waitForLog("The sound server answers again; the microphone is followed", 20s));
    std::this_thread::sleep_for(2s);
    const auto back = shoot("permissions-microphone-server-back");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->bgra, some->bgra) << "the restarted server's microphone is not shown";
}

} // namespace
} // namespace ov::permissions_microphone_on_screen_test
