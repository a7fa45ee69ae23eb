// A person closes the waiting stage from its title bar (the window manager asks the window to
// close): the program keeps running without it, waiting for computers, and says so in one line of
// its log.

#include "app/e2e/ProgramOnScreen.h"
#include "app/e2e/XDesk.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <thread>

namespace ov::stage_closed_on_screen_test {
namespace {

using namespace std::chrono_literals;

/// What a window manager sends when its close button is pressed: WM_DELETE_WINDOW.
bool askToClose(const std::string& display, Window window) {
    Display* connection = XOpenDisplay(display.c_str());
    if (connection == nullptr) {
        return false;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(connection, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(connection, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent(connection, window, False, NoEventMask, &event) != 0;
    XSync(connection, False);
    XCloseDisplay(connection);
    return sent;
}

class StageClosedOnScreen : public e2e::ProgramOnScreen {
protected:
    StageClosedOnScreen() : ProgramOnScreen("stage-closed", "1280x800x24") {}
};

TEST_F(StageClosedOnScreen, TheProgramGoesOnWithoutItsStageAndSaysSoOnce) {
    program->writeReturningProfile(true);
    program->start();
    ASSERT_TRUE(program->waitForLog(" runs the display role"));
    e2e::XDesk desk(screen.display());
    const auto stage = desk.awaitWindow("Orvane", 20s);
    ASSERT_TRUE(stage) << "the waiting stage was not shown";
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(askToClose(screen.display(), stage->window));
    const std::string line =
        "The stage window was closed; the display keeps running and waiting for computers, and starting the "
        "program again shows the stage";
    EXPECT_TRUE(program->waitForLog(line, 10s)) << "closing the stage left a silent log";
    std::this_thread::sleep_for(1s);
    EXPECT_FALSE(program->waitForEnd(0ms)) << "closing the stage ended the program";
    const auto log = program->log();
    std::size_t said = 0;
    for (auto at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) {
        ++said;
    }
    EXPECT_EQ(said, 1u) << "said once";
    ::kill(program->pid(), SIGTERM);
    ASSERT_TRUE(program->waitForEnd(20s)) << "the program did not end after SIGTERM";
}

} // namespace
} // namespace ov::stage_closed_on_screen_test
