// The settings window of the real program on a virtual X server with a window manager: Ctrl+,
// typed on the stage opens it on its first tab, titled as that tab, and a screenshot of the screen
// is kept for a person to look at. Input is made as the X server's own devices make it (XTest).

#include "app/e2e/ProgramOnScreen.h"
#include "app/e2e/XDesk.h"
#include "text/SettingsWording.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

#include <unistd.h>

namespace ov::settings_on_screen_test {
namespace {

using namespace std::chrono_literals;

using Desk = e2e::XDesk;

class SettingsOnScreen : public e2e::ProgramOnScreen {
protected:
    SettingsOnScreen() : ProgramOnScreen("program-settings-window") {}

    void TearDown() override {
        if (ipv6TurnedOff_) {
            switchIPv6(true);
        }
        ProgramOnScreen::TearDown();
    }

    /// IPv6 on the display's link, as its kernel setting says.
    bool switchIPv6(bool on) {
        ipv6TurnedOff_ = ipv6TurnedOff_ || !on;
        std::ofstream setting(std::string("/proc/sys/net/ipv6/conf/") + sandbox::Layout::displayInterface +
                              "/disable_ipv6");
        setting << (on ? "0\n" : "1\n");
        setting.close();
        return static_cast<bool>(setting);
    }

    std::optional<Desk::Place> awaitWindow(Desk& desk, const std::string& title) {
        std::optional<Desk::Place> found;
        sandbox::eventually([&] { return (found = desk.windowTitled(title)).has_value(); }, 10s);
        return found;
    }

    /// A capture of one window alone, kept as `name`.xwd in the screenshot folder (the screen's own
    /// capture leaves out windows of another depth than the screen's); true when one was taken.
    bool shootWindow(const Desk::Place& place, const std::string& name) {
        const auto file = std::filesystem::path(ORVANE_SCREENSHOT_DIR) / (name + ".xwd");
        const std::string command = "xwd -silent -display " + screen.display() + " -id " +
                                    std::to_string(place.window) + " -out " + file.string();
        if (std::system(command.c_str()) != 0 || !std::filesystem::exists(file)) {
            return false;
        }
        std::cout << "window capture: " << file.string() << "\n";
        return true;
    }

private:
    bool ipv6TurnedOff_ = false;
};

TEST_F(SettingsOnScreen, CtrlCommaOnTheStageOpensTheSettingsWindowOnItsFirstTab) {
    startAdvertised();
    Desk desk(screen.display());
    ASSERT_TRUE(desk.isOpen());
    std::this_thread::sleep_for(1s);
    desk.clickAt(640, 360); // the stage window takes the keyboard
    desk.press({XK_Control_L, XK_comma});
    const auto window = awaitWindow(desk, SettingsWording::windowTitle(SettingsTab::general));
    ASSERT_TRUE(window) << "Ctrl+, opened no settings window";
    EXPECT_GE(window->width, 640);
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(shoot("program-settings-window"));
}

TEST_F(SettingsOnScreen, ThePermissionsPageOffersTheRepairWhereIPv6IsOffForAnAdministrator) {
    // The display's link carries IPv4 but, with IPv6 off, no link-local address: after 15 s the
    // program names it, and the test runs as root, who administers the machine.
    ASSERT_TRUE(switchIPv6(false));
    startAdvertised();
    ASSERT_TRUE(program->waitForLog(std::string("No IPv6 link-local on ") + sandbox::Layout::displayInterface, 45s));
    Desk desk(screen.display());
    ASSERT_TRUE(desk.isOpen());
    desk.clickAt(640, 360);
    desk.press({XK_Control_L, XK_comma});
    const auto general = awaitWindow(desk, SettingsWording::windowTitle(SettingsTab::general));
    ASSERT_TRUE(general) << "Ctrl+, opened no settings window";
    std::this_thread::sleep_for(1s);
    // The toolbar's second item, its tabs centred above the page: General, Permissions, Advanced, About.
    desk.clickAt(general->x + general->width / 2 - 33, general->y + 35);
    const auto permissions = awaitWindow(desk, SettingsWording::windowTitle(SettingsTab::permissions));
    ASSERT_TRUE(permissions) << "the toolbar's Permissions item did not show its page";
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(shootWindow(*permissions, "program-settings-permissions-repair"));
    if (::access("/usr/bin/pkexec", X_OK) != 0) {
        // Without pkexec the repair cannot ask for the right, so the row names the command to run
        // instead of offering a button that would do nothing.
        EXPECT_TRUE(program->waitForLog("pkexec is not installed, so no link-local repair is offered", 10s))
            << "a machine without pkexec was offered the repair";
        return;
    }

    // The link-local row comes first, its Repair button at the right end; the question it asks is
    // confirmed with Return, and the administrator batch is asked for.
    desk.clickAt(permissions->x + permissions->width - 70, permissions->y + 118);
    std::this_thread::sleep_for(1s);
    desk.press({XK_Return});
    EXPECT_TRUE(program->waitForLog("Repairing the IPv6 link-local addresses", 10s)) << "the Repair button did not repair";
    EXPECT_TRUE(program->waitForLog("The link-local repair", 60s)) << "the repair did not end";
    std::this_thread::sleep_for(1s);
    if (const auto after = desk.windowTitled(SettingsWording::windowTitle(SettingsTab::permissions))) {
        shootWindow(*after, "program-settings-permissions-repaired");
    }
}

} // namespace
} // namespace ov::settings_on_screen_test
