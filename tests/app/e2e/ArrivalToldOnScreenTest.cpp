// A computer that arrives where the person cannot see its stage is told by the desktop's
// notification, under openbox and without a window manager on a 1280 x 800 and a 1920 x 1080
// screen, with a session bus of the test's own and a notification server on it that keeps what it
// is sent. Beside a small window, a new computer's first picture does not come over another
// program's window the person types into: that window keeps the screen and the keyboard, the new
// stage comes beneath it, and one notification names the computer and how to reach its stage
// (under openbox Alt+Tab, as it says, brings the stage forward). A first picture after Ctrl+H or beside a stage minimised with
// Ctrl+M (under openbox: without a window manager nothing hides) brings the new stage in front
// with the keyboard, as does one with nothing in use: seen, it is told by its own notice, and the
// desktop by nothing. The screenshots are kept in the build folder.

#include "app/e2e/ProgramOnScreen.h"
#include "app/e2e/ScreenDesks.h"
#include "app/e2e/XDesk.h"
#include "app/e2e/XOtherProgram.h"
#include "app/e2e/XStacking.h"
#include "app/e2e/XTestKeyboard.h"
#include "platform/integration/FakeNotificationServer.h"
#include "platform/integration/PrivateBus.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace ov::arrival_told_on_screen_test {
namespace {

using namespace std::chrono_literals;
using e2e::Desk;
using e2e::XStacking;
using Client = XStacking::Client;

class ArrivalTold : public e2e::ProgramOnScreen, public ::testing::WithParamInterface<Desk> {
protected:
    ArrivalTold() : ProgramOnScreen("arrival-told", GetParam().screenSize()) {}

    void SetUp() override {
        ProgramOnScreen::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        bus = std::make_unique<testing::PrivateBus>(testing::findDbusDaemon().value_or("dbus-daemon"));
        ASSERT_FALSE(bus->address().empty()) << "no private dbus-daemon could be started";
        server = std::make_unique<testing::FakeNotificationServer>(bus->address());
        ASSERT_TRUE(server->isReady()) << "the notification server did not take its name on the bus";
        program->setEnvironment("DBUS_SESSION_BUS_ADDRESS", bus->address());
        if (!managed()) {
            manager.stop();
        }
        program->writeReturningProfile();
        program->start();
        ASSERT_TRUE(program->waitForLog("Advertisement: registered(")) << "the display was not advertised";
    }

    void TearDown() override {
        if (HasFailure() && server) {
            std::cerr << "notifications:" << notifications() << "\n";
        }
        ProgramOnScreen::TearDown();
    }

    bool managed() const { return GetParam().managed; }
    std::string desktop() const { return GetParam().fileName(); }
    bool isFullScreenStage(const Client& c) const {
        return c.viewable && GetParam().isFilledBy(c.width, c.height);
    }

    std::unique_ptr<sandbox::ChildProcess> computer(const std::string& name, const std::string& frames = "3600") {
        return streamingTestComputer("arrival-told-" + desktop() + "-" + name + ".out", {"--computer-name", name},
                                     frames);
    }

    bool awaitPictures(std::size_t count) {
        return sandbox::eventually([&] { return e2e::occurrences(program->log(), "first frame ") >= count; }, 30s);
    }

    std::string notifications() const {
        std::ostringstream out;
        for (const auto& n : server->received()) {
            out << "\n  #" << n.id << " (replacing " << n.replaces << ") from \"" << n.application << "\": \""
                << n.summary << "\" / \"" << n.body << "\"";
        }
        return out.str();
    }

    std::string described(XStacking& x) {
        std::ostringstream out;
        for (const auto& c : x.clientsOf(program->pid())) {
            out << "\n  " << c << " at " << x.stackingPlace(c.window) << ", WM_STATE "
                << x.wmState(c.window).value_or(0)
                << (x.hasState(c.window, "_NET_WM_STATE_DEMANDS_ATTENTION") ? ", asks for attention" : "");
        }
        out << "\n  focus 0x" << std::hex << x.focusedClient() << ", on top 0x" << x.topClient() << std::dec;
        return out.str();
    }

    /// Gives `window`, another program's, the keyboard as a person's click would.
    void focus(XStacking& x, Window window) {
        if (managed()) {
            x.activate(window);
        } else {
            Display* connection = XOpenDisplay(screen.display().c_str());
            XSetInputFocus(connection, window, RevertToParent, CurrentTime);
            XSync(connection, False);
            XCloseDisplay(connection);
        }
    }

    std::unique_ptr<testing::PrivateBus> bus;
    std::unique_ptr<testing::FakeNotificationServer> server;
};

TEST_P(ArrivalTold, AnArrivalBeneathAnotherProgramsWindowInUseIsToldOnceByTheDesktop) {
    XStacking x(screen.display());
    // Alpha shows in the small window, which takes no keyboard: beside it a new computer's stage
    // does not come over the window the person works in.
    auto alpha = streamingTestComputer("arrival-told-" + desktop() + "-small.out",
                                       {"--computer-name", "Alpha", "--placement", "pip"});
    ASSERT_TRUE(awaitPictures(1)) << "Alpha showed no picture";
    ASSERT_TRUE(awaitShownClient(x, [&](const Client& c) { return GetParam().isSmall(c.width, c.height); }))
        << "no small window" << described(x);
    std::this_thread::sleep_for(1500ms);
    e2e::XOtherProgram other(screen.display());
    ASSERT_TRUE(other.isOpen());
    const Window terminal = other.open("Terminal", 40, 40, GetParam().width - 80, GetParam().height - 120);
    focus(x, terminal);
    ASSERT_TRUE(sandbox::eventually([&] { return x.sight().focus == terminal; }, 5s)) << described(x);

    // The person types into the terminal, a key every 100 ms, while Bravo arrives and for 3 s after
    // the desktop told of it.
    std::atomic<bool> typing{true};
    std::thread person([&] {
        while (typing) {
            e2e::pressKeyWithXTest(screen.display(), XK_a);
            std::this_thread::sleep_for(100ms);
        }
    });
    other.keysPressed();
    auto bravo = computer("Bravo");
    const bool arrived = awaitPictures(2);
    const bool told = arrived && sandbox::eventually([&] { return !server->received().empty(); }, 10s);
    if (told) {
        std::this_thread::sleep_for(3000ms);
    }
    const auto seen = x.sight();
    typing = false;
    person.join();
    const int reached = other.keysPressed();
    ASSERT_TRUE(arrived) << "Bravo showed no picture";
    ASSERT_TRUE(shoot("arrival-told-beneath-terminal-" + desktop()));
    const auto stage = awaitShownClient(x, [&](const Client& c) { return isFullScreenStage(c); });
    ASSERT_TRUE(stage) << "Bravo's stage is not shown" << described(x);
    EXPECT_TRUE(seen.focus == terminal && seen.top == terminal)
        << "the terminal lost the top or the keyboard" << described(x);
    EXPECT_LT(x.stackingPlace(stage->window), x.stackingPlace(terminal)) << described(x);
    EXPECT_GT(reached, 0) << "the keys typed did not reach the terminal";

    ASSERT_TRUE(told) << "the desktop was not told of Bravo" << described(x);
    const auto received = server->received();
    ASSERT_EQ(received.size(), 1u) << "one notification, not one per state:" << notifications();
    EXPECT_EQ(received[0].application, "Orvane");
    EXPECT_EQ(received[0].summary, "Bravo joined");
    EXPECT_EQ(received[0].body, managed() ? "Its window is behind the window you are using: Alt+Tab brings it forward."
                                          : "Its window is behind the window you are using.");
    EXPECT_EQ(e2e::occurrences(program->log(), "the desktop's notification tells of it"), 1u);
    EXPECT_EQ(e2e::occurrences(program->log(), "Notifications cannot be shown"), 0u);

    if (managed()) {
        // What the notification says: Alt+Tab brings the stage forward, with the keyboard.
        e2e::XDesk desk(screen.display());
        desk.press({XK_Alt_L, XK_Tab});
        EXPECT_TRUE(sandbox::eventually([&] { return x.isInFrontWithKeyboard(stage->window); }, 10s))
            << "Alt+Tab did not bring Bravo's stage forward" << described(x);
        ASSERT_TRUE(shoot("arrival-told-alt-tab-" + desktop()));
    }
}

TEST_P(ArrivalTold, AnArrivalInFrontIsToldByItsStageAlone) {
    XStacking x(screen.display());
    auto bravo = computer("Bravo");
    ASSERT_TRUE(awaitPictures(1)) << "Bravo showed no picture";
    const auto stage = awaitShownClient(x, [&](const Client& c) { return isFullScreenStage(c); });
    ASSERT_TRUE(stage) << "Bravo's stage is not shown" << described(x);
    EXPECT_TRUE(sandbox::eventually([&] { return x.isInFrontWithKeyboard(stage->window); }, 10s))
        << "Bravo's stage did not come in front with the keyboard" << described(x);
    // The desktop would have been told by now.
    std::this_thread::sleep_for(3000ms);
    ASSERT_TRUE(shoot("arrival-told-in-front-" + desktop()));
    EXPECT_TRUE(server->received().empty()) << "the desktop was told of a stage in front:" << notifications();
}

/// Hiding is the window manager's: without one nothing hides, so these run under openbox alone.
class ArrivalWhileHidden : public ArrivalTold {
protected:
    /// Alpha's stage on top with the keyboard, then `key` with Control (Ctrl+H hides the
    /// program's windows, Ctrl+M minimises the stage), then Bravo arrives.
    void hideThenArrive(KeySym key, const std::string& name) {
        XStacking x(screen.display());
        e2e::XDesk desk(screen.display());
        auto alpha = computer("Alpha");
        ASSERT_TRUE(awaitPictures(1)) << "Alpha showed no picture";
        const auto alphaStage = awaitShownClient(x, [&](const Client& c) { return isFullScreenStage(c); });
        ASSERT_TRUE(alphaStage) << described(x);
        ASSERT_TRUE(sandbox::eventually([&] { return x.sight().focus == alphaStage->window; }, 10s)) << described(x);
        std::this_thread::sleep_for(1500ms);
        desk.press({XK_Control_L, key});
        ASSERT_TRUE(sandbox::eventually([&] { return x.wmState(alphaStage->window) == IconicState; }, 5s))
            << "the stage was not hidden" << described(x);
        std::this_thread::sleep_for(1000ms);

        // A first picture is a way back to the program: the new computer's stage comes in front
        // with the keyboard, where the person sees it and its own notice; the hidden one stays
        // hidden.
        auto bravo = computer("Bravo");
        ASSERT_TRUE(awaitPictures(2)) << "Bravo showed no picture";
        const auto stage = awaitShownClient(
            x, [&](const Client& c) { return isFullScreenStage(c) && c.window != alphaStage->window; });
        ASSERT_TRUE(stage) << "Bravo's stage is not shown" << described(x);
        EXPECT_TRUE(sandbox::eventually([&] { return x.isInFrontWithKeyboard(stage->window); }, 10s))
            << "Bravo's stage did not come in front with the keyboard" << described(x);
        std::this_thread::sleep_for(3000ms);
        ASSERT_TRUE(shoot("arrival-told-after-" + name + "-" + desktop()));
        EXPECT_EQ(x.wmState(alphaStage->window), IconicState) << "Alpha's stage came back" << described(x);
        EXPECT_TRUE(server->received().empty()) << "the desktop was told of a stage in front:" << notifications();
    }
};

TEST_P(ArrivalWhileHidden, AfterHideANewComputersStageComesInFrontAndTheDesktopIsNotTold) {
    hideThenArrive(XK_h, "hide");
}

TEST_P(ArrivalWhileHidden, BesideAMinimisedStageANewComputersStageComesInFrontAndTheDesktopIsNotTold) {
    hideThenArrive(XK_m, "minimise");
}

INSTANTIATE_TEST_SUITE_P(Desktops, ArrivalTold, e2e::everyDesk(), e2e::deskName);
INSTANTIATE_TEST_SUITE_P(Desktops, ArrivalWhileHidden, ::testing::Values(Desk{true, 1280, 800}, Desk{true, 1920, 1080}),
                         e2e::deskName);

} // namespace
} // namespace ov::arrival_told_on_screen_test
