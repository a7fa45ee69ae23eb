// After the switch shortcut the keyboard and mouse stay on this computer, whatever stage comes in
// front: a computer whose first picture comes then is told, on its notice, that a click on its
// picture gives it the keyboard and mouse, and that is what a typed key does. Under openbox on a
// 1280 x 800 screen; the notice read from the widgets as a screen reader reads them, the keys typed
// through XTest and read from what the test computers received.

#include "app/e2e/XTestKeyboard.h"
#include "app/e2e/ProgramReadOnScreen.h"
#include "app/e2e/XStacking.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace ov::keyboard_kept_here_on_screen_test {
namespace {

using namespace std::chrono_literals;

/// A left click where the pointer is moved to, through XTest.
void clickAt(const std::string& display, int x, int y) {
    Display* connection = XOpenDisplay(display.c_str());
    ASSERT_NE(connection, nullptr);
    XTestFakeMotionEvent(connection, -1, x, y, CurrentTime);
    XSync(connection, False);
    std::this_thread::sleep_for(150ms);
    XTestFakeButtonEvent(connection, 1, True, CurrentTime);
    XSync(connection, False);
    std::this_thread::sleep_for(150ms);
    XTestFakeButtonEvent(connection, 1, False, CurrentTime);
    XSync(connection, False);
    std::this_thread::sleep_for(150ms);
    XCloseDisplay(connection);
}

class KeyboardKeptHereOnScreen : public e2e::ProgramReadOnScreen {
protected:
    KeyboardKeptHereOnScreen() : ProgramReadOnScreen("keyboard-kept-here", "1280x800x24") {}

    /// A computer of `name` that streams for half a minute and prints the input it receives.
    std::unique_ptr<sandbox::ChildProcess> computerNamed(const std::string& name) {
        return streamingTestComputer("keyboard-kept-here-" + name + ".out",
                                     {"--sealed", "--computer-name", name, "--print-input", "10"}, "900");
    }
};

TEST_F(KeyboardKeptHereOnScreen, ANewComputersNoticeAfterTheSwitchShortcutSaysWhatATypedKeyDoes) {
    program->writeReturningProfile();
    ASSERT_NO_FATAL_FAILURE(startAdvertised());
    e2e::XStacking x(screen.display());
    auto alpha = computerNamed("Alpha");
    ASSERT_TRUE(program->waitForLog("first frame ", 30s)) << "Alpha's picture did not show";
    ASSERT_TRUE(program->waitForLog("keyboard and mouse: inactive \u2192 forwarding", 20s))
        << "the stage did not start forwarding to Alpha";
    std::this_thread::sleep_for(500ms);

    // The switch shortcut: the keyboard and mouse stay on this computer.
    EXPECT_TRUE(e2e::stepKeysWithXTest(screen.display(), {XK_Control_L, XK_Alt_L, XK_Super_L, XK_k}, true));
    EXPECT_TRUE(e2e::stepKeysWithXTest(screen.display(), {XK_k, XK_Super_L, XK_Alt_L, XK_Control_L}, false));
    ASSERT_TRUE(
        program->waitForLog("keyboard and mouse: forwarding \u2192 on this computer: switched to this computer", 5s))
        << program->log();

    auto bravo = computerNamed("Bravo");
    ASSERT_TRUE(sandbox::eventually([&] { return e2e::occurrences(program->log(), "first frame ") >= 2; }, 30s))
        << "Bravo's picture did not show";
    const std::string clickToUse = "Click the picture to use this computer\u2019s keyboard and mouse on Bravo.";
    const auto notice = awaitNode(
        [&](const e2e::AccessibleNode& n) { return n.name.find(clickToUse) != std::string::npos; }, 30s);
    EXPECT_TRUE(notice) << "Bravo's notice does not say that a click on its picture gives it the keyboard and mouse";
    if (notice) {
        std::cout << "Bravo's notice: " << notice->name << "\n";
        EXPECT_EQ(notice->name.find("Control+Alt+Super+K"), std::string::npos) << notice->name;
    }
    for (const auto& node : widgets->read()) {
        EXPECT_EQ(node.name.find("Use this computer\u2019s keyboard and mouse on Bravo"), std::string::npos)
            << "a notice says Bravo takes the keyboard and mouse at once: " << node.name;
    }
    std::this_thread::sleep_for(2s); // Bravo's stage has settled where it goes
    shoot("keyboard-kept-here-notice");

    // As the notice says: a key typed now reaches no computer; after a click on the picture in
    // front, the next one reaches that picture's computer.
    e2e::pressKeyWithXTest(screen.display(), XK_b);
    std::this_thread::sleep_for(500ms);
    const auto seen = x.sight();
    const auto front =
        x.clientOf(program->pid(), [&](const e2e::XStacking::Client& c) { return c.window == seen.top; });
    ASSERT_TRUE(front) << "no stage of the program is on top";
    clickAt(screen.display(), 640, 400);
    ASSERT_TRUE(program->waitForLog("keyboard and mouse: on this computer \u2192 forwarding", 5s)) << program->log();
    e2e::pressKeyWithXTest(screen.display(), XK_c);

    // What the computers received is read once they ended (their output reaches the file then).
    ASSERT_TRUE(alpha->waitFor(120s)) << "Alpha did not end";
    ASSERT_TRUE(bravo->waitFor(120s)) << "Bravo did not end";
    const bool bravoInFront = front->title.find("Bravo") != std::string::npos;
    const std::string inFront = bravoInFront ? bravo->output() : alpha->output();
    const std::string behind = bravoInFront ? alpha->output() : bravo->output();
    std::cout << "in front: " << front->title << "\n";
    EXPECT_EQ(e2e::occurrences(alpha->output() + bravo->output(), "input keyDown 0x05 "), 0U)
        << "a key reached a computer while the keyboard and mouse were kept here:\n"
        << alpha->output() << bravo->output();
    EXPECT_EQ(e2e::occurrences(inFront, "input keyDown 0x06 "), 1U)
        << "the key typed after the click did not reach the computer in front:\n" << inFront;
    EXPECT_EQ(e2e::occurrences(behind, "input keyDown 0x06 "), 0U) << behind;
}

} // namespace
} // namespace ov::keyboard_kept_here_on_screen_test
