// The keyboard is where the person sees it, read from the X server every 20 ms on a 1280 x 800 and
// a 1920 x 1080 screen, under openbox and without a window manager: in every reading the window
// with the X input focus is the top-most window shown, and a key typed reaches that window alone.
// A computer's first picture over another program's window that has the keyboard ends either with
// its stage on top with the keyboard or beneath that window asking for attention, also while other
// stages and a small window show; a second computer's first picture never takes the keyboard from
// the stage the person types in, whose computer receives every key; a computer that asks for the
// small window hands the keyboard on only to the window on top, never to one a stage covers; and
// the switch shortcut, named on the stage as the keys go over, brings the keyboard back while the
// stage holds it, letting go of every key held on the computer.

#include "app/e2e/XTestKeyboard.h"
#include "app/e2e/ProgramOnScreen.h"
#include "app/e2e/ScreenDesks.h"
#include "app/e2e/XOtherProgram.h"
#include "app/e2e/XStacking.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace ov::keyboard_where_seen_on_screen_test {
namespace {

using namespace std::chrono_literals;
using e2e::XStacking;
using Client = XStacking::Client;

using e2e::Desk;

/// A key typed, when it was typed, and who was on top then.
struct Typed {
    Window top = 0;
    int reachedOther = 0;
};

class KeyboardWhereSeen : public e2e::ProgramOnScreen, public ::testing::WithParamInterface<Desk> {
protected:
    KeyboardWhereSeen() : ProgramOnScreen("keyboard-where-seen", GetParam().screenSize()) {}

    bool managed() const { return GetParam().managed; }
    std::string desktop() const { return GetParam().fileName(); }
    bool isFullScreenStage(const Client& c) const {
        return c.viewable && GetParam().isFilledBy(c.width, c.height);
    }
    bool isSmallWindow(const Client& c) const {
        return c.viewable && GetParam().isSmall(c.width, c.height);
    }

    void startReturning() {
        if (!managed()) {
            manager.stop();
        }
        program->writeReturningProfile();
        program->start();
        ASSERT_TRUE(program->waitForLog("Advertisement: registered(")) << "the display was not advertised";
    }

    /// A computer that streams a small moving picture (`frames` of them, 30 a second), with
    /// `options` besides. Each desktop's run writes a file of its own: a file of an earlier run
    /// would be added to.
    std::unique_ptr<sandbox::ChildProcess> startStreamingComputer(const std::string& outputName,
                                                                  const std::vector<std::string>& options = {},
                                                                  const std::string& frames = "3600") {
        return streamingTestComputer(desktop() + "-" + outputName, options, frames);
    }

    bool awaitPictures(std::size_t count) {
        return sandbox::eventually([&] { return e2e::occurrences(program->log(), "first frame ") >= count; }, 30s);
    }

    template <class Match>
    std::optional<Client> awaitClient(XStacking& x, Match matches, std::chrono::milliseconds timeout = 10s) {
        return awaitShownClient(x, matches, timeout);
    }

    /// Streaming computers in full screen, one after the other, each stage shown and settled before
    /// the next comes; their stages, oldest first.
    void addFullScreenComputers(XStacking& x, std::size_t count, std::vector<Client>& stages) {
        for (std::size_t index = 0; index < count; ++index) {
            computers.push_back(startStreamingComputer("keyboard-where-seen-" + std::to_string(computers.size() + 1) + ".out"));
            ASSERT_TRUE(awaitPictures(computers.size())) << "computer " << computers.size() << " showed no picture";
            const auto stage = awaitClient(x, [&](const Client& c) {
                return isFullScreenStage(c) &&
                       std::none_of(stages.begin(), stages.end(), [&](const Client& s) { return s.window == c.window; });
            });
            ASSERT_TRUE(stage) << "no stage for computer " << computers.size() << described(x);
            stages.push_back(*stage);
            std::this_thread::sleep_for(2000ms);
        }
    }

    /// Opens another program's window, over the stages, and gives it the keyboard as a person's
    /// click does (through the window manager where one runs).
    Window openOtherProgram(XStacking& x, e2e::XOtherProgram& other) {
        const Window window = other.open("Terminal", 100, 100, 640, 420);
        if (managed()) {
            x.activate(window);
        } else {
            Display* connection = XOpenDisplay(screen.display().c_str());
            XSetInputFocus(connection, window, RevertToParent, CurrentTime);
            XSync(connection, False);
            XCloseDisplay(connection);
        }
        EXPECT_TRUE(sandbox::eventually([&] { return x.focusedClient() == window; }, 5s))
            << "the other program did not take the keyboard" << described(x);
        std::this_thread::sleep_for(1000ms);
        other.keysPressed();
        return window;
    }

    /// Whether the keyboard is in a window that is not on top. A window manager raises and focuses
    /// a window it activates in two requests of its own, so one reading can fall between them: a
    /// reading apart counts only when a second one 20 ms later is apart too (the program's own way
    /// back, a stage put beneath when it got no keyboard, takes up to a second and is still seen).
    bool keyboardApart(XStacking& x, int& settled) {
        const auto seen = x.sight();
        if (seen.focus == seen.top) {
            return false;
        }
        if (managed()) {
            std::this_thread::sleep_for(20ms);
            const auto again = x.sight();
            if (again.focus == again.top) {
                ++settled;
                return false;
            }
        }
        return true;
    }

    /// Every 20 ms until the program has shown `count` first pictures: the client with the
    /// keyboard is the one on top (a computer's window that comes as it connects takes nothing).
    void expectKeyboardOnTopUntilPictures(XStacking& x, std::size_t count, const std::string& what) {
        int readings = 0;
        int apart = 0;
        int settled = 0;
        std::string firstApart;
        const auto start = std::chrono::steady_clock::now();
        while (e2e::occurrences(program->log(), "first frame ") < count &&
               std::chrono::steady_clock::now() - start < 30s) {
            const auto seen = x.sight();
            ++readings;
            if (keyboardApart(x, settled) && apart++ == 0) {
                std::ostringstream out;
                out << " (first at "
                    << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                           .count()
                    << " ms: focus 0x" << std::hex << seen.focus << ", on top 0x" << seen.top << std::dec << ")";
                firstApart = out.str() + described(x);
            }
            std::this_thread::sleep_for(20ms);
        }
        if (settled > 0) {
            std::cout << what << ", before its first picture: " << settled << " of " << readings
                      << " readings fell between the window manager's raise and its focus\n";
        }
        EXPECT_EQ(apart, 0) << what << ", before its first picture: of " << readings << " readings, " << apart
                            << " had the keyboard in a window that is not on top" << firstApart;
    }

    /// Every 20 ms for `during`: the client with the keyboard is the one on top. At `typeAt` a key
    /// is typed, which must reach the other program's window exactly when that window is on top.
    void expectKeyboardOnTop(XStacking& x, e2e::XOtherProgram& other, std::chrono::milliseconds during,
                             std::chrono::milliseconds typeAt, const std::string& what) {
        int readings = 0;
        int apart = 0;
        int settled = 0;
        std::string firstApart;
        std::optional<Typed> typed;
        const auto start = std::chrono::steady_clock::now();
        for (auto now = start; now - start < during; now = std::chrono::steady_clock::now()) {
            const auto seen = x.sight();
            ++readings;
            if (keyboardApart(x, settled) && apart++ == 0) {
                std::ostringstream out;
                out << " (first at " << std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count()
                    << " ms: focus 0x" << std::hex << seen.focus << ", on top 0x" << seen.top << std::dec << ")";
                firstApart = out.str() + described(x);
            }
            if (!typed && now - start >= typeAt) {
                typed = Typed{seen.top, 0};
                other.keysPressed();
                e2e::pressKeyWithXTest(screen.display(), XK_x);
                typed->reachedOther = other.keysPressed();
                if (x.sight().top != typed->top) {
                    typed.reset();  // the top changed as the key went: typed again later
                }
            }
            std::this_thread::sleep_for(20ms);
        }
        std::cout << desktop() << ", " << what << ": " << readings << " readings, " << apart
                  << " with the keyboard elsewhere than on top, " << settled
                  << " between the window manager's raise and its focus" << described(x) << "\n";
        EXPECT_EQ(apart, 0) << what << ": of " << readings << " readings, " << apart
                            << " had the keyboard in a window that is not on top" << firstApart;
        ASSERT_TRUE(typed) << what << ": no key was typed";
        if (typed->top == other.window()) {
            EXPECT_GT(typed->reachedOther, 0) << what << ": the key typed did not reach the window on top" << described(x);
        } else {
            EXPECT_EQ(typed->reachedOther, 0) << what << ": the key typed reached a window beneath the one on top"
                                              << described(x);
        }
    }

    std::string described(XStacking& x) {
        std::ostringstream out;
        for (const auto& c : x.clientsOf(program->pid())) {
            out << "\n  " << c << " at " << x.stackingPlace(c.window)
                << (x.hasState(c.window, "_NET_WM_STATE_FULLSCREEN") ? ", full screen" : "")
                << (x.hasState(c.window, "_NET_WM_STATE_DEMANDS_ATTENTION") ? ", asks for attention" : "");
        }
        out << "\n  focus 0x" << std::hex << x.focusedClient() << ", on top 0x" << x.topClient() << ", active 0x"
            << x.activeWindow() << std::dec;
        return out.str();
    }

    /// `stage` is on top with the keyboard, or beneath the window on top asking for attention.
    void expectOnTopOrAsking(XStacking& x, const Client& stage, const std::string& what) {
        const auto seen = x.sight();
        if (seen.top == stage.window) {
            EXPECT_EQ(seen.focus, stage.window) << what << described(x);
            return;
        }
        EXPECT_LT(x.stackingPlace(stage.window), x.stackingPlace(seen.top)) << what << described(x);
        if (managed()) {
            EXPECT_TRUE(x.hasState(stage.window, "_NET_WM_STATE_DEMANDS_ATTENTION"))
                << what << ": the stage beneath does not ask for attention" << described(x);
        }
    }

    /// A new computer streams while another program's window has the keyboard over `stages`: from
    /// its arrival on the keyboard is with the window on top, and its stage ends on top with the
    /// keyboard or beneath that window asking for attention.
    void expectANewFirstPictureOverTheOtherProgram(XStacking& x, e2e::XOtherProgram& other,
                                                   const std::vector<Client>& stages, const std::string& what) {
        const std::size_t pictures = computers.size() + 1;
        computers.push_back(startStreamingComputer("keyboard-where-seen-" + std::to_string(pictures) + ".out"));
        expectKeyboardOnTopUntilPictures(x, pictures, what);
        ASSERT_TRUE(awaitPictures(pictures)) << what << " showed no picture";
        expectKeyboardOnTop(x, other, 3000ms, 2000ms, what + "'s first picture");
        ASSERT_TRUE(shoot("keyboard-where-seen-picture-" + std::to_string(pictures) + "-" + desktop()));
        const auto stage = awaitClient(x, [&](const Client& c) {
            return isFullScreenStage(c) &&
                   std::none_of(stages.begin(), stages.end(), [&](const Client& s) { return s.window == c.window; });
        });
        ASSERT_TRUE(stage) << "no stage for " << what << described(x);
        expectOnTopOrAsking(x, *stage, what + "'s stage");
    }

    std::vector<std::unique_ptr<sandbox::ChildProcess>> computers;
};

TEST_P(KeyboardWhereSeen, AFirstPictureOverAnotherProgramsWindowLeavesTheKeyboardWithTheWindowOnTop) {
    ASSERT_NO_FATAL_FAILURE(startReturning());
    XStacking x(screen.display());
    std::vector<Client> stages;
    ASSERT_NO_FATAL_FAILURE(addFullScreenComputers(x, 1, stages));
    e2e::XOtherProgram terminal(screen.display());
    ASSERT_TRUE(terminal.isOpen());
    openOtherProgram(x, terminal);

    expectANewFirstPictureOverTheOtherProgram(x, terminal, stages, "the second computer");
}

TEST_P(KeyboardWhereSeen, AFirstPictureBesideTwoStagesAndASmallWindowLeavesTheKeyboardWithTheWindowOnTop) {
    ASSERT_NO_FATAL_FAILURE(startReturning());
    XStacking x(screen.display());
    std::vector<Client> stages;
    ASSERT_NO_FATAL_FAILURE(addFullScreenComputers(x, 2, stages));
    computers.push_back(startStreamingComputer("keyboard-where-seen-charlie.out", {"--placement", "pip"}));
    ASSERT_TRUE(awaitPictures(3)) << "the small window's computer showed no picture";
    ASSERT_TRUE(awaitClient(x, [&](const Client& c) { return isSmallWindow(c); }, 20s))
        << "no small window" << described(x);
    std::this_thread::sleep_for(1500ms);
    e2e::XOtherProgram terminal(screen.display());
    ASSERT_TRUE(terminal.isOpen());
    openOtherProgram(x, terminal);

    expectANewFirstPictureOverTheOtherProgram(x, terminal, stages, "the fourth computer");
}

TEST_P(KeyboardWhereSeen, AComputerAskingForTheSmallWindowHandsTheKeyboardOnlyToTheWindowOnTop) {
    ASSERT_NO_FATAL_FAILURE(startReturning());
    XStacking x(screen.display());
    std::vector<Client> stages;
    ASSERT_NO_FATAL_FAILURE(addFullScreenComputers(x, 1, stages));
    e2e::XOtherProgram terminal(screen.display());
    ASSERT_TRUE(terminal.isOpen());
    const Window window = openOtherProgram(x, terminal);

    // Over the other program's window: a second computer's first picture comes forward with the
    // keyboard; it asks for the small window two seconds later, and the keyboard goes on to the
    // window on top.
    computers.push_back(startStreamingComputer("keyboard-where-seen-small-1.out", {"--placement", "pip"}));
    expectKeyboardOnTopUntilPictures(x, 2, "a computer asking for the small window");
    ASSERT_TRUE(awaitPictures(2)) << "the second computer showed no picture";
    expectKeyboardOnTop(x, terminal, 4500ms, 4000ms, "a computer asking for the small window over another program");
    ASSERT_TRUE(awaitClient(x, [&](const Client& c) { return isSmallWindow(c); }, 20s)) << "no small window"
                                                                                          << described(x);
    std::this_thread::sleep_for(1000ms);
    ASSERT_TRUE(shoot("keyboard-where-seen-small-over-other-" + desktop()));
    const auto after = x.sight();
    EXPECT_EQ(after.focus, after.top) << described(x);
    EXPECT_NE(after.top, 0UL) << described(x);

    // The first stage with the keyboard, over the other program's window, in use: a third computer
    // asking for the small window takes nothing from it.
    if (managed()) {
        x.activate(stages[0].window);
    } else {
        Display* connection = XOpenDisplay(screen.display().c_str());
        XRaiseWindow(connection, stages[0].window);
        XSetInputFocus(connection, stages[0].window, RevertToParent, CurrentTime);
        XSync(connection, False);
        XCloseDisplay(connection);
    }
    ASSERT_TRUE(sandbox::eventually([&] { return x.sight().focus == stages[0].window; }, 5s)) << described(x);
    std::this_thread::sleep_for(1500ms);
    ASSERT_LT(x.stackingPlace(window), x.stackingPlace(stages[0].window)) << described(x);
    // The person uses it (a key typed into it): a stage that only holds the keyboard is not in use.
    ASSERT_TRUE(e2e::pressKeyWithXTest(screen.display(), XK_Shift_L));
    computers.push_back(startStreamingComputer("keyboard-where-seen-small-2.out", {"--placement", "pip"}));
    int readings = 0;
    int elsewhere = 0;
    std::string firstElsewhere;
    const auto read = [&] {
        const auto seen = x.sight();
        ++readings;
        if ((seen.focus != stages[0].window || seen.top != stages[0].window) && elsewhere++ == 0) {
            std::ostringstream out;
            out << " (first: focus 0x" << std::hex << seen.focus << ", on top 0x" << seen.top << std::dec << ")";
            firstElsewhere = out.str() + described(x);
        }
        std::this_thread::sleep_for(20ms);
    };
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (e2e::occurrences(program->log(), "first frame ") < 3 && std::chrono::steady_clock::now() < until) {
        read();
    }
    ASSERT_TRUE(awaitPictures(3)) << "the third computer showed no picture";
    for (const auto end = std::chrono::steady_clock::now() + 4500ms; std::chrono::steady_clock::now() < end;) {
        read();
    }
    ASSERT_TRUE(shoot("keyboard-where-seen-small-beside-stage-" + desktop()));
    std::cout << desktop() << ", a computer asking for the small window beside the stage in use: " << readings
              << " readings" << described(x) << "\n";
    EXPECT_EQ(elsewhere, 0) << "in " << elsewhere << " of " << readings
                            << " readings the stage in use was not on top with the keyboard" << firstElsewhere;
    EXPECT_EQ(terminal.keysPressed(), 0);
}

/// The key-downs of the A key (0x04) that a test computer printed.
std::size_t aKeysIn(const std::string& printed) { return e2e::occurrences(printed, "input keyDown 0x04 "); }

TEST_P(KeyboardWhereSeen, ASecondComputersFirstPictureLeavesTheKeyboardWithTheStageInUse) {
    ASSERT_NO_FATAL_FAILURE(startReturning());
    XStacking x(screen.display());
    // Sealed computers that take this machine's keyboard and mouse and print what they receive;
    // twenty seconds of pictures each.
    const std::vector<std::string> forwarding{"--sealed", "--print-input", "3"};
    auto alpha = startStreamingComputer("keyboard-where-seen-typed-alpha.out", forwarding, "600");
    ASSERT_TRUE(awaitPictures(1)) << "the first computer showed no picture";
    ASSERT_TRUE(program->waitForLog("keyboard and mouse: inactive \u2192 forwarding", 20s))
        << "the stage did not start forwarding to its computer";
    const auto stage = awaitClient(x, [&](const Client& c) { return isFullScreenStage(c); });
    ASSERT_TRUE(stage) << described(x);
    ASSERT_TRUE(sandbox::eventually([&] { return x.sight().focus == stage->window; }, 5s)) << described(x);
    std::this_thread::sleep_for(1000ms);

    // The person types into the first computer, a key every 100 ms, while the second arrives.
    std::atomic<bool> typing{true};
    std::atomic<int> typed{0};
    std::thread person([&] {
        while (typing) {
            if (e2e::pressKeyWithXTest(screen.display(), XK_a)) {
                ++typed;
            }
            std::this_thread::sleep_for(100ms);
        }
    });
    auto bravo = startStreamingComputer("keyboard-where-seen-typed-bravo.out", forwarding, "600");
    int readings = 0;
    int elsewhere = 0;
    std::string firstElsewhere;
    const auto read = [&] {
        const auto seen = x.sight();
        ++readings;
        if ((seen.focus != stage->window || seen.top != stage->window) && elsewhere++ == 0) {
            firstElsewhere = described(x);
        }
        std::this_thread::sleep_for(20ms);
    };
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (e2e::occurrences(program->log(), "first frame ") < 2 && std::chrono::steady_clock::now() < until) {
        read();
    }
    const bool arrived = e2e::occurrences(program->log(), "first frame ") >= 2;
    for (const auto end = std::chrono::steady_clock::now() + 3s; arrived && std::chrono::steady_clock::now() < end;) {
        read();
    }
    typing = false;
    person.join();
    ASSERT_TRUE(arrived) << "the second computer showed no picture";
    ASSERT_TRUE(shoot("keyboard-where-seen-typed-" + desktop()));
    std::cout << desktop() << ", " << typed << " keys typed into the first computer while the second arrived, "
              << readings << " readings:" << described(x) << "\n";
    EXPECT_EQ(elsewhere, 0) << "in " << elsewhere << " of " << readings
                            << " readings the stage in use was not on top with the keyboard" << firstElsewhere;
    const auto newer = awaitClient(x, [&](const Client& c) { return isFullScreenStage(c) && c.window != stage->window; });
    ASSERT_TRUE(newer) << "the second computer's stage is not shown" << described(x);
    EXPECT_LT(x.stackingPlace(newer->window), x.stackingPlace(stage->window)) << described(x);
    if (managed()) {
        EXPECT_TRUE(x.hasState(newer->window, "_NET_WM_STATE_DEMANDS_ATTENTION"))
            << "the second computer's stage does not ask for attention" << described(x);
    }

    ASSERT_TRUE(alpha->waitFor(60s)) << "the first computer did not end";
    ASSERT_TRUE(bravo->waitFor(60s)) << "the second computer did not end";
    EXPECT_EQ(aKeysIn(alpha->output()), static_cast<std::size_t>(typed.load()))
        << "not every key typed reached the first computer:\n" << alpha->output();
    EXPECT_EQ(aKeysIn(bravo->output()), 0U) << "keys typed into the first computer reached the second:\n"
                                            << bravo->output();
}

/// Whether another client may take the keyboard now (XGrabKeyboard), that is whether nobody holds
/// it; the grab is given back at once.
bool keyboardIsFree(const std::string& display) {
    Display* connection = XOpenDisplay(display.c_str());
    if (connection == nullptr) {
        return false;
    }
    const int answer = XGrabKeyboard(connection, DefaultRootWindow(connection), False, GrabModeAsync, GrabModeAsync,
                                     CurrentTime);
    if (answer == GrabSuccess) {
        XUngrabKeyboard(connection, CurrentTime);
    }
    XSync(connection, False);
    XCloseDisplay(connection);
    return answer == GrabSuccess;
}

TEST_P(KeyboardWhereSeen, TheSwitchShortcutBringsTheKeyboardBackWhileTheStageHoldsItAndNamesIt) {
    ASSERT_NO_FATAL_FAILURE(startReturning());
    XStacking x(screen.display());
    auto alpha = startStreamingComputer("keyboard-where-seen-switch.out", {"--sealed", "--print-input", "3"}, "450");
    ASSERT_TRUE(awaitPictures(1)) << "the computer showed no picture";
    ASSERT_TRUE(program->waitForLog("keyboard and mouse: inactive \u2192 forwarding", 20s))
        << "the stage did not start forwarding to its computer";
    std::this_thread::sleep_for(500ms);
    // The way back is named in the notice the person sees as the keys go over (the screenshot
    // shows it; the wording is the stage's own test's).
    ASSERT_TRUE(shoot("keyboard-where-seen-switch-named-" + desktop()));
    EXPECT_FALSE(keyboardIsFree(screen.display())) << "the stage does not hold the keyboard while forwarding";

    // A key held on the computer, then the shortcut, then every key let go, and one more key.
    EXPECT_TRUE(e2e::stepKeysWithXTest(screen.display(), {XK_a}, true));
    EXPECT_TRUE(e2e::stepKeysWithXTest(screen.display(), {XK_Control_L, XK_Alt_L, XK_Super_L, XK_k}, true));
    EXPECT_TRUE(e2e::stepKeysWithXTest(screen.display(), {XK_k, XK_Super_L, XK_Alt_L, XK_Control_L, XK_a}, false));
    ASSERT_TRUE(program->waitForLog("keyboard and mouse: forwarding \u2192 ", 5s))
        << "the shortcut did not bring the keyboard and mouse back";
    EXPECT_TRUE(sandbox::eventually([&] { return keyboardIsFree(screen.display()); }, 3s))
        << "the stage still holds the keyboard";
    e2e::pressKeyWithXTest(screen.display(), XK_b);

    ASSERT_TRUE(alpha->waitFor(60s)) << "the computer did not end";
    const std::string received = alpha->output();
    std::cout << desktop() << ", the computer received:\n" << received << "\n";
    // Every key that went down on the computer came up again, the one held let go by the switch;
    // neither the shortcut's K nor the key typed after it reached the computer.
    for (const char* usage : {"0x04", "0xe0", "0xe2", "0xe3"}) {
        EXPECT_EQ(e2e::occurrences(received, std::string("input keyDown ") + usage + " "),
                  e2e::occurrences(received, std::string("input keyUp ") + usage + " "))
            << usage << " was left down on the computer:\n" << received;
    }
    EXPECT_EQ(e2e::occurrences(received, "input keyDown 0x04 "), 1U) << received;
    EXPECT_EQ(e2e::occurrences(received, "input keyDown 0x0e "), 0U) << "the shortcut's K reached the computer";
    EXPECT_EQ(e2e::occurrences(received, "input keyDown 0x05 "), 0U) << "a key typed after the switch reached it";
}

INSTANTIATE_TEST_SUITE_P(Desktops, KeyboardWhereSeen, e2e::everyDesk(), e2e::deskName);

} // namespace
} // namespace ov::keyboard_where_seen_on_screen_test
