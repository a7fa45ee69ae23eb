// Desktop control is offered only where this desktop can take a computer's input. The real program
// on a virtual X server and a window manager, its widgets read from outside through the
// accessibility bus as a screen reader reads them (the X server without XTest has no way to press
// keys for the test): on an X server without the XTEST extension, and on a Wayland session (where
// XTest would reach only XWayland's windows), the onboarding's and the Permissions page's
// desktop-control rows say why in the catalogue's sentence and offer no button that would open
// nothing, and a computer is not offered desktop control. An X11 session whose environment names a
// Wayland display as well is an X11 session. Screenshots are kept for a person.

#include "app/e2e/ProgramReadOnScreen.h"
#include "app/e2e/XDesk.h"
#include "text/CommonWording.h"
#include "text/PermissionsWording.h"
#include "text/SettingsWording.h"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>

#include <csignal>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace ov::desktop_control_offers_on_screen_test {
namespace {

using namespace std::chrono_literals;
using e2e::AccessibleNode;

/// A click of the first button at `x`, `y` in `window`, sent to it as an event of the X server (an X
/// server without XTest has no other way to click).
void sendClick(const std::string& display, Window window, int x, int y) {
    Display* connection = XOpenDisplay(display.c_str());
    if (connection == nullptr) {
        return;
    }
    for (const int type : {ButtonPress, ButtonRelease}) {
        XEvent event{};
        event.xbutton.type = type;
        event.xbutton.display = connection;
        event.xbutton.window = window;
        event.xbutton.root = DefaultRootWindow(connection);
        event.xbutton.x = x;
        event.xbutton.y = y;
        event.xbutton.button = Button1;
        event.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
        event.xbutton.same_screen = True;
        event.xbutton.time = CurrentTime;
        XSendEvent(connection, window, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
        XFlush(connection);
        std::this_thread::sleep_for(100ms);
    }
    XCloseDisplay(connection);
}

class DesktopControlOffersOnScreen : public e2e::ProgramReadOnScreen {
protected:
    explicit DesktopControlOffersOnScreen(std::vector<std::string> options)
        : ProgramReadOnScreen("program-desktop-control-offers") {
        serverOptions = std::move(options);
    }

    std::optional<AccessibleNode> awaitLabel(const std::string& text) {
        return awaitNode([&](const AccessibleNode& n) { return n.role == "label" && n.name == text; });
    }

    /// The desktop-control row of a fresh profile's onboarding (its second page), then, started
    /// again for a returning user with --settings, of the Permissions page: each says `gap`'s
    /// sentence with no button that would open nothing; both are kept as screenshots.
    void expectRowsSayWhy(DesktopInputGap gap, const std::string& shotPrefix) {
        const std::string why = PermissionsWording::desktopInputGap(gap);
        const std::string openSettings = CommonWording::openSystemSettingsTitle();
        program->start();
        ASSERT_TRUE(program->waitForLog(" runs the display role")) << "the display role did not start";
        ASSERT_TRUE(program->waitForLog("firstRun onboarding at welcome", 15s)) << "a fresh profile starts its first run";
        // The onboarding's Continue, pressed as a screen reader presses it.
        const auto next = awaitNode([](const AccessibleNode& n) {
            return n.role == "push button" && n.name == CommonWording::continueTitle();
        });
        ASSERT_TRUE(next) << "the onboarding shows no Continue";
        ASSERT_TRUE(widgets->press(*next));
        const auto onboardingRow = awaitLabel(why);
        ASSERT_TRUE(onboardingRow) << "the onboarding's desktop-control row does not say why";
        std::this_thread::sleep_for(1s);
        shoot(shotPrefix + "-onboarding");
        const auto onboardingButtons = namesIn(onboardingRow->window, "push button");
        EXPECT_EQ(std::count(onboardingButtons.begin(), onboardingButtons.end(), openSettings), 0)
            << "the onboarding offers a button that opens nothing";
        ::kill(program->pid(), SIGTERM);
        ASSERT_TRUE(program->waitForEnd(20s)) << "the program did not end after SIGTERM";

        program->writeReturningProfile();
        program->setArguments({"--settings"});
        program->start();
        ASSERT_TRUE(program->waitForLog(" runs the display role", 30s)) << "the display role did not start again";
        e2e::XDesk desk(screen.display());
        const auto general = desk.awaitWindow(SettingsWording::windowTitle(SettingsTab::general), 20s);
        ASSERT_TRUE(general) << "--settings opened no settings window";
        std::this_thread::sleep_for(1s);
        // The toolbar's second item, its tabs centred above the page: General, Permissions, Advanced, About.
        sendClick(screen.display(), general->window, general->width / 2 - 33, 35);
        ASSERT_TRUE(desk.awaitWindow(SettingsWording::windowTitle(SettingsTab::permissions), 10s))
            << "the toolbar's Permissions item did not show its page";
        const auto permissionsRow = awaitLabel(why);
        if (!permissionsRow) {
            shoot(shotPrefix + "-permissions-missing");
            for (const auto& node : widgets->read()) {
                std::cout << "[ " << node.window << " " << node.role << " ] " << node.name << "\n";
            }
        }
        ASSERT_TRUE(permissionsRow) << "the Permissions page's desktop-control row does not say why";
        std::this_thread::sleep_for(1s);
        shoot(shotPrefix + "-permissions");
        const auto permissionsButtons = namesIn(permissionsRow->window, "push button");
        EXPECT_EQ(std::count(permissionsButtons.begin(), permissionsButtons.end(), openSettings), 0)
            << "the Permissions page offers a button that opens nothing";
    }
};

/// An X server started without its XTEST extension.
class WithoutXTest : public DesktopControlOffersOnScreen {
protected:
    WithoutXTest() : DesktopControlOffersOnScreen({"-extension", "XTEST"}) {}
};

TEST_F(WithoutXTest, theDesktopControlRowsSayXTestIsMissingAndOfferNoButton) {
    expectRowsSayWhy(DesktopInputGap::noXTest, "offers-no-xtest");
    EXPECT_TRUE(program->waitForLog("computers cannot control this desktop: no X display with the XTest extension"));
}

/// A Wayland session, whose X server (XWayland's part here) has XTest.
class OnWayland : public DesktopControlOffersOnScreen {
protected:
    OnWayland() : DesktopControlOffersOnScreen({}) {}
    void SetUp() override {
        DesktopControlOffersOnScreen::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        program->setEnvironment("XDG_SESSION_TYPE", "wayland");
        program->setEnvironment("WAYLAND_DISPLAY", "wayland-0");
    }
};

TEST_F(OnWayland, desktopControlIsNotOfferedAndTheRowsSayWhyAndWhatToDo) {
    expectRowsSayWhy(DesktopInputGap::wayland, "offers-wayland");
    EXPECT_TRUE(program->waitForLog("computers cannot control this desktop: it is a Wayland session"));
    EXPECT_EQ(program->log().find("desktopControl=granted"), std::string::npos) << program->log();
}

// A returning user's display on a Wayland session greets a computer that asks for desktop control:
// the greeting does not offer it, as where XTest is missing, and the computer's ask gets no control.
TEST_F(OnWayland, aComputerIsNotOfferedDesktopControl) {
    program->writeReturningProfile();
    ProgramOnLink::startAdvertised();
    startComputer(
        {"--greet", "--desktop-control", "--raw", "150", "--layout", "bgra", "--size", "320x240", "--rate", "30"},
        "test-computer-wayland.out");
    ASSERT_TRUE(sandbox::eventually(
        [&] { return computer->output().find("the display's features:") != std::string::npos; }, 30s))
        << computer->output();
    EXPECT_TRUE(computer->waitFor(60s)) << "the test computer did not end";
    const std::string output = computer->output();
    const auto line = output.find("the display's features:");
    const std::string features = output.substr(line, output.find('\n', line) - line) + " ";
    std::cout << features << "\n";
    EXPECT_EQ(features.find(" desktopControl "), std::string::npos)
        << "desktop control offered on Wayland: " << features;
    EXPECT_EQ(output.find("desktop control active"), std::string::npos) << output;
    EXPECT_TRUE(program->waitForLog("computers cannot control this desktop: it is a Wayland session"));
}

/// An X11 session whose environment still names a Wayland display (left from another session, or
/// a nested compositor): the session type says what the desktop is.
class X11WithAWaylandDisplayNamed : public DesktopControlOffersOnScreen {
protected:
    X11WithAWaylandDisplayNamed() : DesktopControlOffersOnScreen({}) {}
    void SetUp() override {
        DesktopControlOffersOnScreen::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        program->setEnvironment("XDG_SESSION_TYPE", "x11");
        program->setEnvironment("WAYLAND_DISPLAY", "wayland-0");
    }
};

TEST_F(X11WithAWaylandDisplayNamed, aComputerIsOfferedDesktopControl) {
    program->writeReturningProfile();
    ProgramOnLink::startAdvertised();
    startComputer({"--greet"}, "test-computer-x11-stray-wayland.out");
    ASSERT_TRUE(sandbox::eventually(
        [&] { return computer->output().find("the display's features:") != std::string::npos; }, 30s))
        << computer->output();
    const std::string output = computer->output();
    const auto line = output.find("the display's features:");
    const std::string features = output.substr(line, output.find('\n', line) - line) + " ";
    EXPECT_NE(features.find(" desktopControl "), std::string::npos) << "desktop control not offered: " << features;
    EXPECT_EQ(program->log().find("it is a Wayland session"), std::string::npos) << program->log();
}

} // namespace
} // namespace ov::desktop_control_offers_on_screen_test
