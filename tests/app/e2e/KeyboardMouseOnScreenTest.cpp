// This machine's keyboard and pointer reach the computer shown on the stage: under a virtual X
// server of the test's own, the test computer (sealed, offering to take keyboard and mouse) shows a
// picture; the test moves the pointer over it, clicks and types through XTest, as a person's mouse
// and keyboard would, and the computer prints the samples it received, with their key codes and
// the pointer's place in its picture. Ctrl+Q typed for the computer goes to it and does not quit.

#include "app/e2e/ProgramOnScreen.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>

namespace ov::keyboard_mouse_on_screen_test {
namespace {

using namespace std::chrono_literals;

/// Input made as the X server's own devices make it (XTest), so it goes where the pointer and the
/// keyboard focus are, grabs included.
class XTestDevices {
public:
    explicit XTestDevices(const std::string& display) : connection_(XOpenDisplay(display.c_str())) {}
    ~XTestDevices() {
        if (connection_ != nullptr) {
            XCloseDisplay(connection_);
        }
    }
    XTestDevices(const XTestDevices&) = delete;
    XTestDevices& operator=(const XTestDevices&) = delete;

    bool isOpen() const { return connection_ != nullptr; }
    void moveTo(int x, int y) {
        XTestFakeMotionEvent(connection_, -1, x, y, CurrentTime);
        settle();
    }
    void click(unsigned button) {
        XTestFakeButtonEvent(connection_, button, True, CurrentTime);
        settle();
        XTestFakeButtonEvent(connection_, button, False, CurrentTime);
        settle();
    }
    void key(KeySym symbol, bool down) {
        XTestFakeKeyEvent(connection_, XKeysymToKeycode(connection_, symbol), down ? True : False, CurrentTime);
        settle();
    }
    void type(KeySym symbol) {
        key(symbol, true);
        key(symbol, false);
    }

private:
    /// Each event is its own step for the program, as a person's are.
    void settle() {
        XSync(connection_, False);
        std::this_thread::sleep_for(150ms);
    }

    Display* connection_;
};

/// Whether the computer printed a point within a hundredth of (x, y) of its picture.
bool pointNear(const std::string& printed, double x, double y) {
    const std::string prefix = "input point ";
    for (auto at = printed.find(prefix); at != std::string::npos; at = printed.find(prefix, at + 1)) {
        double px = 0;
        double py = 0;
        if (std::sscanf(printed.c_str() + at + prefix.size(), "%lf %lf", &px, &py) == 2 && std::abs(px - x) < 0.01 &&
            std::abs(py - y) < 0.01) {
            return true;
        }
    }
    return false;
}

class KeyboardMouseOnScreen : public e2e::ProgramOnScreen {
protected:
    KeyboardMouseOnScreen() : ProgramOnScreen("program-keyboard-mouse") {}
};

TEST_F(KeyboardMouseOnScreen, thePointerClicksAndKeysReachTheComputerWithTheirCodesAndPlaces) {
    startAdvertised();
    // A 4:3 picture: on the 16:9 screen it is 960 x 720 from x = 160, letterboxed left and right.
    startComputer({"--sealed", "--greet", "--raw", "900", "--layout", "bgra", "--size", "320x240", "--rate", "30",
                   "--print-input", "3"},
                  "test-computer-input.out");
    ASSERT_TRUE(program->waitForLog("first frame ")) << "no picture was shown on the stage";
    ASSERT_TRUE(program->waitForLog("keyboard and mouse: inactive \u2192 forwarding", 20s))
        << "the stage did not start forwarding to the ready computer";

    XTestDevices devices(screen.display());
    ASSERT_TRUE(devices.isOpen());
    devices.moveTo(640, 360);
    devices.moveTo(400, 180); // a quarter into the picture both ways
    devices.click(1);
    devices.type(XK_a);
    devices.key(XK_Control_L, true);
    devices.type(XK_q);
    devices.key(XK_Control_L, false);
    shoot("program-keyboard-mouse");
    std::this_thread::sleep_for(1s);
    EXPECT_FALSE(program->process().poll()) << "Ctrl+Q typed for the computer quit the program";

    ASSERT_TRUE(computer->waitFor(60s)) << "the test computer did not end";
    const std::string received = computer->output();
    EXPECT_TRUE(pointNear(received, 0.25, 0.25)) << "no point a quarter into the picture:\n" << received;
    for (const std::string line : {"input buttonDown left []", "input buttonUp left []", "input keyDown 0x04 []",
                                   "input keyUp 0x04 ", "input keyDown 0xe0 ", "input keyDown 0x14 [control]",
                                   "input keyUp 0x14 ", "input keyUp 0xe0 "}) {
        EXPECT_NE(received.find(line), std::string::npos) << "the computer did not receive \"" << line << "\"";
    }
    EXPECT_LT(received.find("input buttonDown left"), received.find("input keyDown 0x04")) << "input keeps its order";
    EXPECT_LT(received.find("input keyDown 0x04"), received.find("input keyDown 0x14")) << "keys keep their order";
}

} // namespace
} // namespace ov::keyboard_mouse_on_screen_test
