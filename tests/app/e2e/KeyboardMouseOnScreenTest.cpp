// This machine's keyboard and pointer reach the computer shown on the stage: under a virtual X
// server of the test's own, the test computer (sealed, offering to take keyboard and mouse) shows a
// picture; the test moves the pointer over it, clicks and types through XTest, as a person's mouse
// and keyboard would, and the computer prints the samples it received, with their key codes and
// the pointer's place in its picture. Ctrl+Q typed for the computer goes to it and does not quit.
// The mouse's relative motion (xdotool through XTest, as a mouse moves) reaches a computer whose
// pointer is hidden whole, while the program holds this machine's pointer, and pushes past the
// screen's edge reach a computer whose pointer sits at that edge. A computer's request to control
// this machine's desktop is always answered: at once with `off`, and why in the log, where control
// is not given; once given, a key whose sample names shift goes down on this X server with Shift
// held, though no Shift key was sent. A computer approved before is given control at once only when
// it proved its key on its files connection; one that merely states the key is asked about.

#include "app/e2e/ProgramOnScreen.h"

#include "discovery/integration/support/ChildProcess.h"
#include "discovery/integration/support/Sandbox.h"
// Before Xlib, whose macros would break the bus headers.
#include "platform/integration/FakeScreenSaver.h"
#include "platform/integration/PrivateBus.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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

/// The `move` samples the computer printed from `from` on: how many, and the sum of their x.
struct Moves {
    int count = 0;
    long long sumX = 0;
};
Moves movesIn(const std::string& printed, std::size_t from = 0) {
    Moves moves;
    const std::string prefix = "input move ";
    for (auto at = printed.find(prefix, from); at != std::string::npos; at = printed.find(prefix, at + 1)) {
        long long dx = 0;
        long long dy = 0;
        if (std::sscanf(printed.c_str() + at + prefix.size(), "%lld %lld", &dx, &dy) == 2) {
            ++moves.count;
            moves.sumX += dx;
        }
    }
    return moves;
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

/// The desktop openbox shows (its _NET_CURRENT_DESKTOP); none where it says none.
std::optional<long> currentDesktop(const std::string& display) {
    Display* connection = XOpenDisplay(display.c_str());
    if (connection == nullptr) {
        return std::nullopt;
    }
    std::optional<long> desktop;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(connection, DefaultRootWindow(connection), XInternAtom(connection, "_NET_CURRENT_DESKTOP", False),
                           0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
        data != nullptr && count == 1 && format == 32) {
        desktop = *reinterpret_cast<long*>(data);
    }
    if (data != nullptr) {
        XFree(data);
    }
    XCloseDisplay(connection);
    return desktop;
}

TEST_F(KeyboardMouseOnScreen, controlWithAnArrowReachesAComputerWithTwoSeparateStageWindows) {
    // A returning user's stages are separate: each computer has a full-screen window of its own.
    startAdvertised();
    const std::vector<std::string> options{"--sealed", "--greet", "--raw", "1800", "--layout", "bgra", "--size",
                                           "320x240", "--rate", "30", "--print-input", "3"};
    startComputer(options, "test-computer-arrows-1.out");
    ASSERT_TRUE(program->waitForLog("first frame ")) << "no picture was shown on the stage";
    std::vector<std::string> arguments{ORVANE_TEST_COMPUTER, "--browse", "_orvane._tcp", "--wait", "20"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    sandbox::ChildProcess other(
        sandbox::avahiTool(peer, arguments, std::string(sandbox::Layout::root) + "/test-computer-arrows-2.out"));
    ASSERT_TRUE(sandbox::eventually([&] { return e2e::occurrences(program->log(), "first frame ") >= 2; }, 30s))
        << "the second computer's picture was not shown:\n" << program->log();
    ASSERT_TRUE(program->waitForLog("keyboard and mouse: inactive \u2192 forwarding", 20s))
        << "the stage did not start forwarding to a ready computer";
    std::this_thread::sleep_for(2s); // the second stage has settled with the keyboard
    const auto desktopBefore = currentDesktop(screen.display());

    XTestDevices devices(screen.display());
    ASSERT_TRUE(devices.isOpen());
    devices.moveTo(640, 360);
    devices.key(XK_Control_L, true);
    devices.type(XK_Left);
    devices.key(XK_Control_L, false);
    // Openbox's own combination to switch desktops: under the stage's keyboard grab it does not act,
    // so it reaches the computer like any other.
    devices.key(XK_Control_L, true);
    devices.key(XK_Alt_L, true);
    devices.type(XK_Right);
    devices.key(XK_Alt_L, false);
    devices.key(XK_Control_L, false);
    shoot("program-control-arrows-two-stages");
    const auto desktopAfter = currentDesktop(screen.display());

    ASSERT_TRUE(computer->waitFor(120s)) << "the first test computer did not end";
    ASSERT_TRUE(other.waitFor(120s)) << "the second test computer did not end";
    const std::string received = computer->output() + other.output();
    std::cout << "the computers received:\n" << received << "\n";
    EXPECT_NE(received.find("input keyDown 0x50 [control]"), std::string::npos)
        << "Control+Left did not reach a computer:\n" << received << program->log();
    EXPECT_NE(received.find("input keyUp 0x50 "), std::string::npos) << received;
    EXPECT_NE(received.find("input keyDown 0x4f [control"), std::string::npos)
        << "Control+Alt+Right did not reach a computer:\n" << received;
    EXPECT_EQ(desktopAfter, desktopBefore) << "the window manager switched desktops under the stage's grab";
}

/// The stage on a bare 1280 x 800 screen (no window manager), full screen, and xdotool to move the
/// mouse by relative motion, as a mouse does (XTest's relative moves reach the X server as a
/// pointing device's own motion).
class MouseMotionOnBareScreen : public e2e::ProgramOnScreen {
protected:
    MouseMotionOnBareScreen() : ProgramOnScreen("program-mouse-motion", "1280x800x24") { withWindowManager = false; }

    void SetUp() override {
        ProgramOnScreen::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        xdotool_ = sandbox::findProgram("xdotool");
        if (xdotool_.empty()) {
            GTEST_SKIP() << "xdotool is missing (package xdotool): the mouse's relative motion is not checked";
        }
    }

    void xdotool(const std::vector<std::string>& arguments) {
        sandbox::SpawnOptions options;
        options.arguments = {xdotool_};
        options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
        options.environment = {{"DISPLAY", screen.display()}};
        const auto run = sandbox::runToEnd(options, sandbox::Layout::root, std::chrono::seconds(10));
        ASSERT_EQ(run.exitCode, 0) << "xdotool failed: " << run.output;
    }
    /// `times` relative moves of `dx` pixels, 50 ms apart.
    void push(int dx, int times) {
        for (int i = 0; i < times; ++i) {
            xdotool({"mousemove_relative", "--", std::to_string(dx), "0"});
            std::this_thread::sleep_for(50ms);
        }
        std::this_thread::sleep_for(1s); // the last samples reach the computer
    }
    /// The stage full screen, forwarding to the test computer started with `options`, which prints
    /// to `outputName`.
    void startForwarding(const std::vector<std::string>& options, const std::string& outputName) {
        startAdvertised();
        startComputer(options, outputName);
        ASSERT_TRUE(program->waitForLog("first frame ")) << "no picture was shown on the stage";
        ASSERT_TRUE(program->waitForLog("keyboard and mouse: inactive \u2192 forwarding", 20s))
            << "the stage did not start forwarding to the ready computer";
    }

private:
    std::string xdotool_;
};

TEST_F(MouseMotionOnBareScreen, relativeMovesReachAComputerWithAHiddenPointerWholeInBothDirections) {
    // A 1280 x 720 picture across the 1280 x 800 screen: 240 px are 187,500 millionths of its width.
    startForwarding({"--sealed", "--greet", "--raw", "60", "--cursor", "--print-input", "20"},
                    "test-computer-motion-hidden.out");
    ASSERT_TRUE(sandbox::eventually([&] { return computer->output().find("hid the pointer") != std::string::npos; },
                                    30s))
        << "the computer did not hide its pointer";
    xdotool({"mousemove", "640", "400"}); // this machine's pointer at the middle of the stage
    std::this_thread::sleep_for(500ms);

    const std::size_t beforeRight = computer->output().size();
    push(8, 30);
    const Moves right = movesIn(computer->output(), beforeRight);
    const std::size_t beforeLeft = computer->output().size();
    push(-8, 30);
    const Moves left = movesIn(computer->output(), beforeLeft);
    shoot("program-mouse-motion");
    std::cout << right.count << " moves to the right summed " << right.sumX << " millionths of the picture's width, "
              << left.count << " to the left " << left.sumX << "\n";

    EXPECT_NEAR(static_cast<double>(right.sumX), 187'500.0, 187'500.0 * 0.05)
        << right.count << " moves to the right reached the computer:\n" << computer->output();
    EXPECT_NEAR(static_cast<double>(left.sumX), -187'500.0, 187'500.0 * 0.05)
        << left.count << " moves to the left reached the computer:\n" << computer->output();
    EXPECT_LE(e2e::occurrences(program->log(), "held pointer"), 1U)
        << "the held pointer's line repeats:\n" << program->log();
}

TEST_F(MouseMotionOnBareScreen, pushesPastTheScreensEdgeReachAComputerWithItsPointerAtThatEdge) {
    // The computer's pointer stays shown at the right edge of its picture, which is the screen's.
    startForwarding({"--sealed", "--greet", "--raw", "300", "--cursor", "--cursor-at", "1,0.5", "--print-input", "5"},
                    "test-computer-motion-edge.out");
    xdotool({"mousemove", "1279", "400"});
    std::this_thread::sleep_for(500ms);
    push(8, 20);
    ASSERT_EQ(computer->output().find("hid the pointer"), std::string::npos)
        << "the computer's pointer went before the pushes were made:\n" << computer->output();
    ASSERT_TRUE(computer->waitFor(60s)) << "the test computer did not end";
    const Moves past = movesIn(computer->output());
    std::cout << past.count << " moves past the edge summed " << past.sumX << " millionths of the picture's width\n";
    EXPECT_GE(static_cast<double>(past.sumX), 20 * 6'250.0 * 0.95)
        << past.count << " moves past the edge reached the computer:\n" << computer->output();
}

/// Every key press and release the X server makes, from any device, whichever window has the
/// focus: "press Shift_L", "release b".
class XKeyRecorder {
public:
    explicit XKeyRecorder(const std::string& display) : connection_(XOpenDisplay(display.c_str())) {
        int event = 0;
        int error = 0;
        int major = 2;
        int minor = 2;
        if (connection_ == nullptr || !XQueryExtension(connection_, "XInputExtension", &opcode_, &event, &error) ||
            XIQueryVersion(connection_, &major, &minor) != Success) {
            return;
        }
        unsigned char mask[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(mask, XI_RawKeyPress);
        XISetMask(mask, XI_RawKeyRelease);
        XIEventMask masks{XIAllMasterDevices, static_cast<int>(sizeof mask), mask};
        XISelectEvents(connection_, DefaultRootWindow(connection_), &masks, 1);
        XSync(connection_, False);
        listening_ = true;
    }
    ~XKeyRecorder() {
        if (connection_ != nullptr) {
            XCloseDisplay(connection_);
        }
    }
    XKeyRecorder(const XKeyRecorder&) = delete;
    XKeyRecorder& operator=(const XKeyRecorder&) = delete;

    bool isListening() const { return listening_; }
    /// What the server made since the recorder began (or was last asked).
    std::vector<std::string> keys() {
        XSync(connection_, False);
        std::vector<std::string> lines;
        while (XPending(connection_) > 0) {
            XEvent event;
            XNextEvent(connection_, &event);
            XGenericEventCookie& cookie = event.xcookie;
            if (cookie.type != GenericEvent || cookie.extension != opcode_ || !XGetEventData(connection_, &cookie)) {
                continue;
            }
            const auto& raw = *static_cast<const XIRawEvent*>(cookie.data);
            const char* name =
                XKeysymToString(XkbKeycodeToKeysym(connection_, static_cast<KeyCode>(raw.detail), 0, 0));
            lines.push_back(std::string(cookie.evtype == XI_RawKeyPress ? "press " : "release ") + (name ? name : "?"));
            XFreeEventData(connection_, &cookie);
        }
        return lines;
    }

private:
    Display* connection_;
    int opcode_ = 0;
    bool listening_ = false;
};

/// The milliseconds the computer printed for its first settled desktop control state, `state` as
/// it printed it ("off", "active", "off (declined)"); none when it printed no such state.
std::optional<long> answeredAfter(const std::string& printed, const std::string& state) {
    const std::string prefix = "desktop control " + state + " after ";
    const auto at = printed.find(prefix);
    long milliseconds = 0;
    if (at == std::string::npos || std::sscanf(printed.c_str() + at + prefix.size(), "%ld", &milliseconds) != 1) {
        return std::nullopt;
    }
    return milliseconds;
}

/// The stage full screen on a bare screen, where computers ask to control this machine's desktop.
class DesktopControlOnBareScreen : public e2e::ProgramOnScreen {
protected:
    DesktopControlOnBareScreen() : ProgramOnScreen("program-desktop-control", "1280x800x24") {
        withWindowManager = false;
    }

    /// A computer that asks for control 2 s into its pictures, with `options` beside; what it
    /// printed once it ended.
    std::string askingComputer(std::vector<std::string> options, const std::string& outputName) {
        const std::vector<std::string> asking{"--greet", "--raw", "150", "--desktop-control"};
        options.insert(options.end(), asking.begin(), asking.end());
        startComputer(options, outputName);
        EXPECT_TRUE(computer->waitFor(60s)) << "the test computer did not end";
        return computer->output();
    }
};

TEST_F(DesktopControlOnBareScreen, aRequestThatIsNotGrantedIsAnsweredOffAtOnceSayingWhy) {
    startAdvertised();
    struct Case {
        const char* what;
        std::vector<std::string> options;
        std::string refusal;
    };
    const Case cases[] = {
        {"a plain connection", {}, "its connection is not sealed"},
        {"only the control connection sealed", {"--sealed", "--control-only"}, "only its control connection is sealed"},
        // Sealed, but naming no identity key that the user could approve: nobody was asked.
        {"a sealed computer that names no key", {"--sealed"}, "it named no identity key to approve"},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string printed = askingComputer(c.options, "test-computer-refused-" + std::to_string(index++) + ".out");
        const auto after = answeredAfter(printed, "off");
        ASSERT_TRUE(after) << "no off answer:\n" << printed;
        EXPECT_LT(*after, 1000) << printed;
        EXPECT_EQ(printed.find("(declined)"), std::string::npos) << printed;
        EXPECT_NE(program->log().find(" refused: " + c.refusal), std::string::npos) << program->log();
    }
}

TEST_F(DesktopControlOnBareScreen, anEarlierApprovalCountsOnlyForAKeyTheComputerProvedOnItsFilesConnection) {
    const std::string seed(64, 'e');
    ASSERT_NO_THROW(program->writeProfileApprovingComputer(seed));
    startAdvertised();

    // Its public key is in its greetings and files offers: stating it proves nothing.
    const std::string stated = askingComputer({"--sealed", "--identity-seed", seed}, "test-computer-stated.out");
    EXPECT_TRUE(answeredAfter(stated, "needsPermission")) << stated;
    EXPECT_FALSE(answeredAfter(stated, "active")) << "control was given to a stated key:\n" << stated;
    EXPECT_NE(program->log().find("asks: its key is stated, not proven"), std::string::npos) << program->log();

    const std::string proven =
        askingComputer({"--sealed", "--files", "--files-seed", seed, "--files-list", ""}, "test-computer-proven.out");
    EXPECT_TRUE(answeredAfter(proven, "active")) << "control was not given:\n" << proven << program->log();
    EXPECT_FALSE(answeredAfter(proven, "needsPermission")) << proven;
    EXPECT_NE(program->log().find("starts: approved earlier (key proven on its files connection)"), std::string::npos)
        << program->log();

    // The way the test computer's help gives to prove a key, without any files work.
    const std::string recipe = askingComputer({"--sealed", "--identity-seed", seed, "--files", "--files-seed", seed},
                                              "test-computer-recipe.out");
    EXPECT_NE(recipe.find("files connection sealed with display installation"), std::string::npos) << recipe;
    EXPECT_TRUE(answeredAfter(recipe, "active")) << "control was not given:\n" << recipe << program->log();
    EXPECT_FALSE(answeredAfter(recipe, "needsPermission")) << recipe;
    EXPECT_EQ(program->log().find("Declined a files connection"), std::string::npos) << program->log();
}

TEST_F(DesktopControlOnBareScreen, aKeyGoesDownWithTheModifiersItsSampleNamesInForce) {
    // The computer's key was approved before, and it proves it: control is given at once.
    const std::string seed(64, 'e');
    ASSERT_NO_THROW(program->writeProfileApprovingComputer(seed));
    startAdvertised();

    XKeyRecorder recorder(screen.display());
    ASSERT_TRUE(recorder.isListening()) << "the X server offers no raw key events";
    const std::string printed =
        askingComputer({"--sealed", "--files", "--files-seed", seed, "--files-list", "", "--desktop-keys", "0x05+shift"},
                       "test-computer-keys.out");
    ASSERT_TRUE(answeredAfter(printed, "active")) << "control was not given:\n" << printed << program->log();
    ASSERT_NE(printed.find("typed 1 key(s)"), std::string::npos) << printed;
    EXPECT_EQ(recorder.keys(), (std::vector<std::string>{"press Shift_L", "press b", "release Shift_L", "release b"}))
        << "b went down without shift in force";
}

// A locker that sets no lock hint, seen through the desktop's screen saver on the session bus: the
// program tells the computers the screen is locked and ends the approved computer's control.
TEST_F(DesktopControlOnBareScreen, aScreenSaverThatSaysItIsActiveLocksTheScreenAndEndsDesktopControl) {
    const auto daemon = testing::findDbusDaemon();
    if (!daemon) {
        GTEST_SKIP() << "dbus-daemon is not installed (package dbus): no session bus of the test's own";
    }
    testing::PrivateBus sessionBus(*daemon);
    ASSERT_FALSE(sessionBus.address().empty()) << "the private session bus did not start";
    testing::FakeScreenSaver saver(sessionBus.address());
    ASSERT_TRUE(saver.isReady()) << "the screen saver could not be played on the session bus";
    program->setEnvironment("DBUS_SESSION_BUS_ADDRESS", sessionBus.address());
    const std::string seed(64, 'e');
    ASSERT_NO_THROW(program->writeProfileApprovingComputer(seed));
    startAdvertised();
    ASSERT_TRUE(program->waitForLog("the screen lock is also what org.freedesktop.ScreenSaver says", 15s))
        << "the screen saver was not asked";

    startComputer({"--sealed", "--files", "--files-seed", seed, "--files-list", "", "--desktop-keys", "0x04",
                   "--desktop-repeat", "40", "--greet", "--raw", "1800", "--desktop-control"},
                  "test-computer-screen-saver.out");
    ASSERT_TRUE(sandbox::eventually([&] { return computer->output().find("typed 1 key(s)") != std::string::npos; },
                                    40s))
        << "control was not given:\n"
        << computer->output() << program->log();
    saver.setActive(true);
    EXPECT_TRUE(program->waitForLog("the screen is locked or shows another session", 15s)) << program->log();
    EXPECT_TRUE(program->waitForLog(" ended (locked)", 15s)) << "desktop control outlived the lock:\n"
                                                              << program->log();
    EXPECT_TRUE(sandbox::eventually(
        [&] { return computer->output().find(" while typing") != std::string::npos; }, 15s))
        << "the computer was not told its control ended:\n"
        << computer->output();
    EXPECT_EQ(computer->output().find("desktop control active while typing"), std::string::npos) << computer->output();
    computer->stop();
}

} // namespace
} // namespace ov::keyboard_mouse_on_screen_test
