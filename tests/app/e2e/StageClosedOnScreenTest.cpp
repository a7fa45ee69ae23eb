// A person closes the waiting stage from its title bar (the window manager asks the window to
// close): the program keeps running without it, waiting for computers, and says so in one line of
// its log. A computer's stage that closes as its computer leaves (under openbox, on a 1280 x 800
// and a 1920 x 1080 screen) brings the other computer's stage forward only when it was the one the
// person saw, on top with the keyboard: not when another program's window stood over it and had
// the keyboard, not after Hide, and never a stage the person minimised.

#include "app/e2e/ProgramOnScreen.h"
#include "app/e2e/ScreenDesks.h"
#include "app/e2e/XDesk.h"
#include "app/e2e/XOtherProgram.h"
#include "app/e2e/XStacking.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <csignal>
#include <sstream>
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


using e2e::XStacking;
using Client = XStacking::Client;

/// How things stand when Alpha, the computer whose stage the person saw last, leaves; Bravo's
/// stage is full screen beneath Alpha's.
enum class Before {
    /// Alpha's stage on top with the keyboard.
    alphaInUse,
    /// Another program's window raised over both stages, the person typing in it.
    otherProgramOver,
    /// The program hidden (Ctrl+H): both stages minimised.
    hidden,
    /// Bravo's stage minimised by the person, Alpha's on top with the keyboard.
    bravoMinimised,
};

struct Closing {
    const char* name;
    Before before;
    /// Bravo's stage comes forward with the keyboard once Alpha's is gone.
    bool bravoComesForward;
};

struct ClosingOnDesk {
    e2e::Desk desk;
    Closing closing;
};

void PrintTo(const ClosingOnDesk& c, std::ostream* out) {
    *out << c.closing.name << " on ";
    e2e::PrintTo(c.desk, out);
}

class StageClosesAsItsComputerLeaves : public e2e::ProgramOnScreen,
                                       public ::testing::WithParamInterface<ClosingOnDesk> {
protected:
    StageClosesAsItsComputerLeaves() : ProgramOnScreen("stage-closes", GetParam().desk.screenSize()) {}

    const e2e::Desk& desk() const { return GetParam().desk; }
    std::string run() const {
        return std::string(GetParam().closing.name) + "-" + std::to_string(desk().width) + "x" +
               std::to_string(desk().height);
    }
    bool isFullScreenStage(const Client& c) const {
        return c.viewable && c.width == desk().width && c.height == desk().height;
    }
    std::string described(XStacking& x) {
        std::ostringstream out;
        for (const auto& c : x.clientsOf(program->pid())) {
            out << "\n  " << c << " at " << x.stackingPlace(c.window) << ", WM_STATE " << x.wmState(c.window).value_or(0);
        }
        out << "\n  focus 0x" << std::hex << x.focusedClient() << ", on top 0x" << x.topClient() << std::dec;
        return out.str();
    }
    bool isViewable(XStacking& x, Window window) {
        return x.clientOf(program->pid(), [&](const Client& c) { return c.window == window && c.viewable; }).has_value();
    }
};

TEST_P(StageClosesAsItsComputerLeaves, BringsAnotherForwardOnlyWhenItWasTheOneSeen) {
    const Closing& closing = GetParam().closing;
    program->writeReturningProfile();
    program->start();
    ASSERT_TRUE(program->waitForLog("Advertisement: registered(")) << "the display was not advertised";
    XStacking x(screen.display());
    e2e::XDesk desk(screen.display());

    // Alpha streams for 20 s, Bravo for longer; Bravo's stage comes beneath Alpha's, in use.
    auto alpha = streamingTestComputer("stage-closes-alpha-" + run() + ".out", {"--computer-name", "Alpha"}, "600");
    ASSERT_TRUE(sandbox::eventually([&] { return e2e::occurrences(program->log(), "first frame ") >= 1; }, 30s))
        << "Alpha showed no picture";
    const auto alphaStage = awaitShownClient(x, [&](const Client& c) { return isFullScreenStage(c); });
    ASSERT_TRUE(alphaStage) << "Alpha's stage is not shown" << described(x);
    ASSERT_TRUE(sandbox::eventually([&] { return x.sight().focus == alphaStage->window; }, 5s)) << described(x);
    auto bravo = streamingTestComputer("stage-closes-bravo-" + run() + ".out", {"--computer-name", "Bravo"}, "3000");
    ASSERT_TRUE(sandbox::eventually([&] { return e2e::occurrences(program->log(), "first frame ") >= 2; }, 30s))
        << "Bravo showed no picture";
    const auto bravoStage = awaitShownClient(
        x, [&](const Client& c) { return isFullScreenStage(c) && c.window != alphaStage->window; });
    ASSERT_TRUE(bravoStage) << "Bravo's stage is not shown" << described(x);
    std::this_thread::sleep_for(2000ms);

    e2e::XOtherProgram other(screen.display());
    switch (closing.before) {
    case Before::alphaInUse:
        break;
    case Before::otherProgramOver: {
        const Window window = other.open("Terminal", 100, 100, 640, 420);
        x.activate(window);
        ASSERT_TRUE(sandbox::eventually([&] { return x.sight().focus == window && x.sight().top == window; }, 5s))
            << "the other program did not take the keyboard" << described(x);
        break;
    }
    case Before::hidden:
        desk.press({XK_Control_L, XK_h});
        ASSERT_TRUE(sandbox::eventually(
            [&] { return !isViewable(x, alphaStage->window) && !isViewable(x, bravoStage->window); }, 5s))
            << "Ctrl+H did not hide the stages" << described(x);
        break;
    case Before::bravoMinimised:
        x.iconify(bravoStage->window);
        ASSERT_TRUE(sandbox::eventually([&] { return x.wmState(bravoStage->window) == IconicState; }, 5s))
            << "Bravo's stage was not minimised" << described(x);
        ASSERT_TRUE(sandbox::eventually([&] { return x.sight().focus == alphaStage->window; }, 5s)) << described(x);
        break;
    }
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(alpha->poll() == std::nullopt) << "Alpha left before the case was set up: the test proves nothing";
    ASSERT_TRUE(shoot("stage-closes-before-" + run()));

    ASSERT_TRUE(alpha->waitFor(60s)) << "Alpha did not end";
    ASSERT_TRUE(sandbox::eventually([&] { return !isViewable(x, alphaStage->window); }, 10s))
        << "Alpha's stage did not close" << described(x);
    other.keysPressed();
    if (closing.bravoComesForward) {
        EXPECT_TRUE(sandbox::eventually(
            [&] {
                const auto seen = x.sight();
                return seen.focus == bravoStage->window && seen.top == bravoStage->window;
            },
            8s))
            << "Bravo's stage did not come forward with the keyboard" << described(x);
        ASSERT_TRUE(shoot("stage-closes-after-" + run()));
        return;
    }
    // For 3 s after the close, read every 20 ms; a key typed at 2 s.
    int readings = 0;
    int wrong = 0;
    std::string firstWrong;
    bool typed = false;
    int reachedOther = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto now = start; now - start < 3s; now = std::chrono::steady_clock::now()) {
        ++readings;
        const auto seen = x.sight();
        std::string trouble;
        if (closing.before == Before::otherProgramOver && (seen.focus != other.window() || seen.top != other.window())) {
            trouble = "the other program's window lost the top or the keyboard";
        } else if (closing.before != Before::otherProgramOver && isViewable(x, bravoStage->window)) {
            trouble = closing.before == Before::bravoMinimised ? "Bravo's minimised stage came back"
                                                                : "Bravo's hidden stage came back";
        }
        if (!trouble.empty() && wrong++ == 0) {
            firstWrong = trouble + " after " +
                         std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count()) +
                         " ms" + described(x);
        }
        if (!typed && now - start >= 2s && closing.before == Before::otherProgramOver) {
            typed = true;
            e2e::pressKeyWithXTest(screen.display(), XK_x);
            reachedOther = other.keysPressed();
        }
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(shoot("stage-closes-after-" + run()));
    EXPECT_EQ(wrong, 0) << "in " << wrong << " of " << readings << " readings: " << firstWrong;
    if (closing.before == Before::otherProgramOver) {
        EXPECT_GT(reachedOther, 0) << "the key typed did not reach the other program's window" << described(x);
    }
    if (closing.before == Before::bravoMinimised) {
        EXPECT_EQ(x.wmState(bravoStage->window), IconicState) << described(x);
    }
}

std::vector<ClosingOnDesk> closings() {
    const Closing cases[] = {
        {"alphaInUse", Before::alphaInUse, true},
        {"otherProgramOver", Before::otherProgramOver, false},
        {"hidden", Before::hidden, false},
        {"bravoMinimised", Before::bravoMinimised, false},
    };
    std::vector<ClosingOnDesk> all;
    for (const e2e::Desk desk : {e2e::Desk{true, 1280, 800}, e2e::Desk{true, 1920, 1080}}) {
        for (const Closing& closing : cases) {
            all.push_back({desk, closing});
        }
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(Closings, StageClosesAsItsComputerLeaves, ::testing::ValuesIn(closings()),
                         [](const ::testing::TestParamInfo<ClosingOnDesk>& info) {
                             return std::string(info.param.closing.name) + "At" + std::to_string(info.param.desk.width);
                         });

} // namespace
} // namespace ov::stage_closed_on_screen_test
