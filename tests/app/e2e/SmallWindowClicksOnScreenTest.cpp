// A computer's small floating window over another computer's full-screen stage takes its own
// clicks and drags, on a 1280 x 800 and a 1920 x 1080 screen, under openbox and without a window
// manager, while the stage forwards this machine's keyboard and mouse and after the switch
// shortcut brought them back: a drag moves the small window by the distance dragged, a click
// without travel returns its computer to full screen, on top with the keyboard, and no button
// sample reaches either computer (both print what they receive). The screenshots are kept in the
// build folder for a person to look at.

#include "app/e2e/XTestKeyboard.h"
#include "app/e2e/ProgramOnScreen.h"
#include "app/e2e/ScreenDesks.h"
#include "app/e2e/XStacking.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>

namespace ov::small_window_clicks_on_screen_test {
namespace {

using namespace std::chrono_literals;
using e2e::XStacking;
using Client = XStacking::Client;

/// The pointer driven through XTest as a person's mouse: moved, pressed and let go, each step
/// waited for by the server.
class XPointer {
public:
    explicit XPointer(const std::string& display) : connection_(XOpenDisplay(display.c_str())) {}
    ~XPointer() {
        if (connection_ != nullptr) {
            XCloseDisplay(connection_);
        }
    }
    XPointer(const XPointer&) = delete;
    XPointer& operator=(const XPointer&) = delete;

    void moveTo(int x, int y) { step([&] { XTestFakeMotionEvent(connection_, -1, x, y, CurrentTime); }); }
    void button(bool down) { step([&] { XTestFakeButtonEvent(connection_, 1, down ? True : False, CurrentTime); }); }
    /// A press at (x, y), `steps` moves along the way by (dx, dy), and the release at its end.
    void drag(int x, int y, int dx, int dy, int steps) {
        moveTo(x, y);
        button(true);
        for (int i = 1; i <= steps; ++i) {
            moveTo(x + dx * i / steps, y + dy * i / steps);
        }
        button(false);
    }

private:
    template <class Act>
    void step(Act act) {
        act();
        XSync(connection_, False);
        std::this_thread::sleep_for(60ms);
    }

    Display* connection_;
};

class SmallWindowClicks : public e2e::ProgramOnScreen, public ::testing::WithParamInterface<e2e::Desk> {
protected:
    SmallWindowClicks() : ProgramOnScreen("small-window-clicks", GetParam().screenSize()) {}

    bool managed() const { return GetParam().managed; }
    std::string desktop() const { return GetParam().fileName(); }
    bool isFullScreenStage(const Client& c) const {
        return c.viewable && GetParam().isFilledBy(c.width, c.height);
    }
    bool isSmallWindow(const Client& c) const {
        return c.viewable && GetParam().isSmall(c.width, c.height);
    }

    std::string described(XStacking& x) {
        std::ostringstream out;
        for (const auto& c : x.clientsOf(program->pid())) {
            out << "\n  " << c << " at " << x.stackingPlace(c.window)
                << (x.hasState(c.window, "_NET_WM_STATE_FULLSCREEN") ? ", full screen" : "");
        }
        out << "\n  focus 0x" << std::hex << x.focusedClient() << ", on top 0x" << x.topClient() << std::dec;
        return out.str();
    }

    /// A computer that streams for `frames` (30 a second), takes this machine's keyboard and mouse
    /// and prints every sample it receives once its pictures end.
    std::unique_ptr<sandbox::ChildProcess> computer(const std::string& name, std::vector<std::string> options,
                                                    const std::string& frames) {
        options.insert(options.end(), {"--sealed", "--print-input", "3"});
        return streamingTestComputer(desktop() + "-small-window-clicks-" + name + ".out", options, frames);
    }

    /// Alpha full screen with the keyboard (forwarding, or brought back by the switch shortcut
    /// when `forwards` is false), Bravo's small window over it; then a drag of the small window
    /// and a click on it, as the file's comment says.
    void clickAndDrag(bool forwards) {
        const std::string run = desktop() + (forwards ? "-forwarding" : "-not-forwarding");
        if (!managed()) {
            manager.stop();
        }
        program->writeReturningProfile();
        program->start();
        ASSERT_TRUE(program->waitForLog("Advertisement: registered(")) << "the display was not advertised";
        XStacking x(screen.display());
        XPointer pointer(screen.display());

        auto alpha = computer("alpha", {"--computer-name", "Alpha"}, "1050");
        ASSERT_TRUE(sandbox::eventually([&] { return e2e::occurrences(program->log(), "first frame ") >= 1; }, 30s))
            << "Alpha showed no picture";
        ASSERT_TRUE(program->waitForLog("keyboard and mouse: inactive \u2192 forwarding", 20s))
            << "Alpha's stage did not start forwarding";
        const auto stage = awaitShownClient(x, [&](const Client& c) { return isFullScreenStage(c); });
        ASSERT_TRUE(stage) << "Alpha's stage is not shown" << described(x);
        ASSERT_TRUE(sandbox::eventually([&] { return x.sight().focus == stage->window; }, 5s)) << described(x);
        std::this_thread::sleep_for(500ms);
        // The pointer crosses Alpha's picture: while forwarding, Alpha receives it.
        pointer.moveTo(GetParam().width / 4, GetParam().height / 4);
        pointer.moveTo(GetParam().width / 3, GetParam().height / 3);
        if (!forwards) {
            EXPECT_TRUE(e2e::stepKeysWithXTest(screen.display(), {XK_Control_L, XK_Alt_L, XK_Super_L, XK_k}, true));
            EXPECT_TRUE(e2e::stepKeysWithXTest(screen.display(), {XK_k, XK_Super_L, XK_Alt_L, XK_Control_L}, false));
            ASSERT_TRUE(program->waitForLog("keyboard and mouse: forwarding \u2192 ", 5s))
                << "the switch shortcut did not bring the keyboard and mouse back";
        }

        auto bravo = computer("bravo", {"--computer-name", "Bravo", "--placement", "pip"}, "750");
        const auto small = awaitShownClient(x, [&](const Client& c) { return isSmallWindow(c); }, 40s);
        ASSERT_TRUE(small) << "Bravo's small window is not shown" << described(x);
        std::this_thread::sleep_for(1500ms);
        const auto before = x.frameOf(small->window);
        ASSERT_TRUE(before);
        ASSERT_TRUE(shoot("small-window-clicks-before-" + run));

        // A drag of 120 px left and 80 px up, in 12 moves, from the small window's middle.
        const int fromX = before->x + before->width / 2;
        const int fromY = before->y + before->height / 2;
        pointer.drag(fromX, fromY, -120, -80, 12);
        std::this_thread::sleep_for(500ms);
        const auto dragged = x.frameOf(small->window);
        ASSERT_TRUE(dragged) << "the small window went with the drag" << described(x);
        ASSERT_TRUE(shoot("small-window-clicks-dragged-" + run));
        EXPECT_NEAR(dragged->x - before->x, -120, 2) << "the drag did not move the small window" << described(x);
        EXPECT_NEAR(dragged->y - before->y, -80, 2) << "the drag did not move the small window" << described(x);
        EXPECT_EQ(dragged->width, before->width) << "a drag from the middle moves and keeps the size";
        EXPECT_TRUE(isSmallWindow(*x.clientOf(program->pid(), [&](const Client& c) { return c.window == small->window; })))
            << "a drag returned Bravo to full screen" << described(x);

        // A click without travel: Bravo full screen, on top with the keyboard.
        const auto clicked = std::chrono::steady_clock::now();
        pointer.moveTo(dragged->x + dragged->width / 2, dragged->y + dragged->height / 2);
        pointer.button(true);
        pointer.button(false);
        std::optional<Client> bravoStage;
        const bool inFront = sandbox::eventually(
            [&] {
                bravoStage = x.clientOf(program->pid(), [&](const Client& c) {
                    return isFullScreenStage(c) && c.window != stage->window;
                });
                if (!bravoStage) {
                    return false;
                }
                const auto seen = x.sight();
                return seen.top == bravoStage->window && seen.focus == bravoStage->window;
            },
            8s);
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - clicked).count();
        ASSERT_TRUE(shoot("small-window-clicks-clicked-" + run));
        std::cout << run << ": after the click Bravo's stage was full screen on top with the keyboard after " << took
                  << " ms" << described(x) << "\n";
        ASSERT_TRUE(inFront) << "the click did not bring Bravo's stage to the front with the keyboard" << described(x);
        if (managed()) {
            EXPECT_TRUE(x.hasState(bravoStage->window, "_NET_WM_STATE_FULLSCREEN")) << described(x);
        }
        EXPECT_GT(x.stackingPlace(bravoStage->window), x.stackingPlace(stage->window)) << described(x);

        ASSERT_TRUE(alpha->waitFor(90s)) << "Alpha did not end";
        ASSERT_TRUE(bravo->waitFor(90s)) << "Bravo did not end";
        const std::string toAlpha = alpha->output();
        const std::string toBravo = bravo->output();
        std::cout << run << ", Alpha received:\n" << toAlpha << "\nBravo received:\n" << toBravo << "\n";
        if (forwards) {
            EXPECT_GT(e2e::occurrences(toAlpha, "input point "), 0U)
                << "the pointer over Alpha's picture did not reach Alpha: the test proves nothing";
        }
        for (const char* sample : {"input buttonDown ", "input buttonUp "}) {
            EXPECT_EQ(e2e::occurrences(toAlpha, sample), 0U) << "a press on Bravo's small window reached Alpha";
            EXPECT_EQ(e2e::occurrences(toBravo, sample), 0U) << "a press on Bravo's small window reached Bravo";
        }
    }
};

TEST_P(SmallWindowClicks, TakeTheirOwnDragAndClickWhileTheStageBeneathForwards) {
    clickAndDrag(true);
}

TEST_P(SmallWindowClicks, TakeTheirOwnDragAndClickAfterTheSwitchShortcut) {
    clickAndDrag(false);
}

INSTANTIATE_TEST_SUITE_P(Desktops, SmallWindowClicks, e2e::everyDesk(), e2e::deskName);

} // namespace
} // namespace ov::small_window_clicks_on_screen_test
