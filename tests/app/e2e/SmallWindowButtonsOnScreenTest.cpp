// The buttons of a person's mouse on a computer's small floating window over another computer's
// full-screen stage that forwards this machine's keyboard and mouse, on a 1280 x 800 screen under
// openbox and without a window manager: only the primary button's click without travel returns
// the small window's computer to full screen; the secondary button opens the window's menu; the
// middle and the back button do nothing; a secondary click in the middle of a drag changes
// nothing (the window goes the whole way dragged and stays small); a drag whose release falls
// outside the window stays a drag; and when the small window goes away in the middle of a drag
// (its computer leaves) and the button is let go over another program's window, where this program
// hears nothing of it, the pointer is the stage's again. After each sequence a middle click on the
// stage's picture reaches its computer, and no press made on the small window reaches either
// computer (both print what they receive). The screenshots are kept in the build folder for a
// person to look at.

#include "app/e2e/ProgramOnScreen.h"
#include "app/e2e/XOtherProgram.h"
#include "app/e2e/XStacking.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace ov::small_window_buttons_on_screen_test {
namespace {

using namespace std::chrono_literals;
using e2e::XStacking;
using Client = XStacking::Client;

constexpr int screenWidth = 1280;
constexpr int screenHeight = 800;

/// The pointer driven through XTest as a person's mouse, each step waited for by the server.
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
    /// Button 1 the primary, 2 the middle, 3 the secondary, 8 the back button.
    void button(unsigned which, bool down) {
        step([&] { XTestFakeButtonEvent(connection_, which, down ? True : False, CurrentTime); });
    }
    void click(unsigned which) {
        button(which, true);
        button(which, false);
    }

private:
    template <class Act>
    void step(Act act) {
        act();
        XSync(connection_, False);
        std::this_thread::sleep_for(80ms);
    }

    Display* connection_;
};

/// A sequence of the person's buttons on the small window, and what it must leave.
struct Sequence {
    const char* name;
    enum Kind { leftClick, rightClick, middleClick, backClick, rightClickMidDrag, releaseOutside, closedMidDrag } kind;
    /// The small window's computer is back in full screen afterwards.
    bool returns;
};

class SmallWindowButtons : public e2e::ProgramOnScreen,
                           public ::testing::WithParamInterface<std::tuple<bool, Sequence>> {
protected:
    SmallWindowButtons() : ProgramOnScreen("small-window-buttons", "1280x800x24") {
        withWindowManager = managed();
    }

    bool managed() const { return std::get<0>(GetParam()); }
    const Sequence& sequence() const { return std::get<1>(GetParam()); }
    std::string run() const {
        return std::string(managed() ? "openbox-" : "bare-") + sequence().name;
    }
    static bool isFullScreenStage(const Client& c) {
        return c.viewable && c.width == screenWidth && c.height == screenHeight;
    }
    static bool isSmallWindow(const Client& c) {
        return c.viewable && c.width < screenWidth / 2 && c.height < screenHeight / 2 && c.width >= 200;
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
        return streamingTestComputer(run() + "-" + name + ".out", options, frames);
    }
};

TEST_P(SmallWindowButtons, DoWhatEachButtonIsFor) {
    const Sequence& s = sequence();
    program->writeReturningProfile();
    program->start();
    ASSERT_TRUE(program->waitForLog("Advertisement: registered(")) << "the display was not advertised";
    XStacking x(screen.display());
    XPointer pointer(screen.display());

    auto alpha = computer("alpha", {"--computer-name", "Alpha"}, "1500");
    ASSERT_TRUE(sandbox::eventually([&] { return e2e::occurrences(program->log(), "first frame ") >= 1; }, 30s))
        << "Alpha showed no picture";
    ASSERT_TRUE(program->waitForLog("keyboard and mouse: inactive \u2192 forwarding", 20s))
        << "Alpha's stage did not start forwarding";
    const auto stage = awaitShownClient(x, [&](const Client& c) { return isFullScreenStage(c); });
    ASSERT_TRUE(stage) << "Alpha's stage is not shown" << described(x);
    ASSERT_TRUE(sandbox::eventually([&] { return x.sight().focus == stage->window; }, 5s)) << described(x);
    std::this_thread::sleep_for(500ms);
    pointer.moveTo(screenWidth / 4, screenHeight / 4);
    pointer.moveTo(screenWidth / 3, screenHeight / 3);

    // Bravo, in the small window; the one that leaves mid-drag streams only a little longer.
    const bool leaves = s.kind == Sequence::closedMidDrag;
    auto bravo = computer("bravo", {"--computer-name", "Bravo", "--placement", "pip"}, leaves ? "3600" : "750");
    const auto small = awaitShownClient(x, [&](const Client& c) { return isSmallWindow(c); }, 40s);
    ASSERT_TRUE(small) << "Bravo's small window is not shown" << described(x);
    std::this_thread::sleep_for(1500ms);
    const auto before = x.frameOf(small->window);
    ASSERT_TRUE(before);
    const int midX = before->x + before->width / 2;
    const int midY = before->y + before->height / 2;

    e2e::XOtherProgram other(screen.display());
    ASSERT_TRUE(shoot("small-window-buttons-before-" + run()));

    std::optional<XStacking::Frame> after;
    switch (s.kind) {
    case Sequence::leftClick:
        pointer.moveTo(midX, midY);
        pointer.click(1);
        break;
    case Sequence::rightClick:
        pointer.moveTo(midX, midY);
        pointer.click(3);
        std::this_thread::sleep_for(700ms);
        ASSERT_TRUE(shoot("small-window-buttons-menu-" + run()));
        {
            // The window's menu: a window of the program's own beside the stage and the small one.
            const auto menu = awaitShownClient(
                x, [&](const Client& c) { return c.window != stage->window && c.window != small->window; }, 3s);
            EXPECT_TRUE(menu) << "a right click opened no menu" << described(x);
        }
        // Escape closes the menu; the small window stays as it was.
        e2e::pressKeyWithXTest(screen.display(), e2e::escapeKeysym);
        break;
    case Sequence::middleClick:
        pointer.moveTo(midX, midY);
        pointer.click(2);
        break;
    case Sequence::backClick:
        pointer.moveTo(midX, midY);
        pointer.click(8);
        break;
    case Sequence::rightClickMidDrag:
        // A drag of 200 px left and 120 px up in 20 moves, with a right click halfway.
        pointer.moveTo(midX, midY);
        pointer.button(1, true);
        for (int i = 1; i <= 20; ++i) {
            pointer.moveTo(midX - 200 * i / 20, midY - 120 * i / 20);
            if (i == 10) {
                pointer.click(3);
            }
        }
        pointer.button(1, false);
        break;
    case Sequence::releaseOutside:
        // From 4 px inside the left edge (the band that resizes) to the right by 500 px: the window
        // is at its narrowest long before, and the release falls on the stage beside it.
        pointer.moveTo(before->x + 4, midY);
        pointer.button(1, true);
        for (int i = 1; i <= 20; ++i) {
            pointer.moveTo(std::min(before->x + 4 + 500 * i / 20, screenWidth - 2), midY);
        }
        pointer.button(1, false);
        break;
    case Sequence::closedMidDrag:
        // A drag to the screen's middle; Bravo leaves while the button is down, another program's
        // window (Notes) opens under the pointer, and the button is let go over it. Notes then
        // closes and the pointer comes back over Alpha's picture.
        pointer.moveTo(midX, midY);
        pointer.button(1, true);
        for (int i = 1; i <= 10; ++i) {
            pointer.moveTo(midX - (midX - 640) * i / 10, midY - (midY - 400) * i / 10);
        }
        ::kill(bravo->pid(), SIGKILL);
        ASSERT_TRUE(sandbox::eventually(
            [&] {
                return !x.clientOf(program->pid(), [&](const Client& c) { return c.window == small->window && c.viewable; });
            },
            20s))
            << "Bravo's small window did not go" << described(x);
        ASSERT_TRUE(other.isOpen());
        other.open("Notes", 440, 250, 400, 300);
        std::this_thread::sleep_for(1000ms);
        ASSERT_TRUE(shoot("small-window-buttons-notes-" + run()));
        pointer.moveTo(650, 410);
        pointer.button(1, false);
        other.close();
        std::this_thread::sleep_for(700ms);
        break;
    }
    std::this_thread::sleep_for(1500ms);
    ASSERT_TRUE(shoot("small-window-buttons-after-" + run()));

    const auto bravoFull = x.clientOf(program->pid(), [&](const Client& c) {
        return isFullScreenStage(c) && c.window != stage->window;
    });
    if (!leaves) {
        EXPECT_EQ(bravoFull.has_value(), s.returns) << (s.returns ? "the click did not return Bravo to full screen"
                                                                  : "Bravo returned to full screen")
                                                    << described(x);
    }
    if (!s.returns && !leaves) {
        after = x.frameOf(small->window);
        ASSERT_TRUE(after) << "the small window went" << described(x);
        if (s.kind == Sequence::rightClickMidDrag) {
            EXPECT_NEAR(after->x - before->x, -200, 3) << "the drag did not go the whole way" << described(x);
            EXPECT_NEAR(after->y - before->y, -120, 3) << "the drag did not go the whole way" << described(x);
        } else if (s.kind != Sequence::releaseOutside) {
            EXPECT_EQ(after->x, before->x) << described(x);
            EXPECT_EQ(after->y, before->y) << described(x);
        }
    }

    // The pointer is the stage's: a middle click on Alpha's picture, away from every small window,
    // reaches Alpha. (Where the click brought Bravo to full screen, Bravo takes it.)
    if (!s.returns) {
        ASSERT_TRUE(sandbox::eventually([&] { return x.sight().focus == stage->window; }, 5s))
            << "Alpha's stage does not have the keyboard" << described(x);
        pointer.moveTo(screenWidth / 2, screenHeight / 2);
        pointer.moveTo(screenWidth / 2 + 10, screenHeight / 2 + 10);
        pointer.click(2);
    }

    ASSERT_TRUE(alpha->waitFor(120s)) << "Alpha did not end";
    if (!leaves) {
        ASSERT_TRUE(bravo->waitFor(120s)) << "Bravo did not end";
    }
    const std::string toAlpha = alpha->output();
    const std::string toBravo = leaves ? std::string() : bravo->output();
    std::cout << run() << ", Alpha received:\n" << toAlpha << "\nBravo received:\n" << toBravo << "\n";
    std::cout << "the program's log:\n" << program->log() << "\n";
    EXPECT_GT(e2e::occurrences(toAlpha, "input point "), 0U) << "the pointer never reached Alpha: the test proves nothing";
    for (const char* button : {"left", "right", "back"}) {
        for (const char* sample : {"input buttonDown ", "input buttonUp "}) {
            EXPECT_EQ(e2e::occurrences(toAlpha, sample + std::string(button)), 0U)
                << "a press on Bravo's small window reached Alpha";
            EXPECT_EQ(e2e::occurrences(toBravo, sample + std::string(button)), 0U)
                << "a press on Bravo's small window reached Bravo";
        }
    }
    EXPECT_EQ(e2e::occurrences(toBravo, "input buttonDown middle"), 0U) << "the middle click reached Bravo";
    if (!s.returns) {
        EXPECT_EQ(e2e::occurrences(toAlpha, "input buttonDown middle"), 1U)
            << "the middle click on Alpha's picture after the sequence did not reach Alpha";
        EXPECT_EQ(e2e::occurrences(toAlpha, "input buttonUp middle"), 1U)
            << "the middle click on Alpha's picture after the sequence did not reach Alpha";
    }
    EXPECT_FALSE(program->process().poll()) << "the program ended";
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, SmallWindowButtons,
    ::testing::Combine(::testing::Values(true, false),
                       ::testing::Values(Sequence{"left", Sequence::leftClick, true},
                                         Sequence{"right", Sequence::rightClick, false},
                                         Sequence{"middle", Sequence::middleClick, false},
                                         Sequence{"back", Sequence::backClick, false},
                                         Sequence{"rightMidDrag", Sequence::rightClickMidDrag, false},
                                         Sequence{"releaseOutside", Sequence::releaseOutside, false},
                                         Sequence{"closedMidDrag", Sequence::closedMidDrag, false})),
    [](const auto& info) {
        return std::string(std::get<0>(info.param) ? "underOpenbox" : "withoutWindowManager") +
               std::get<1>(info.param).name;
    });

} // namespace
} // namespace ov::small_window_buttons_on_screen_test
