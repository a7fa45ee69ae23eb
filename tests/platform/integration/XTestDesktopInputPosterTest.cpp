// A controlling computer's input posted on an X server of the test's own (Xvfb): the pointer moves
// by whole pixels with fractions carried, keys arrive by position as the keys of this machine's
// keyboard would, buttons and wheel clicks reach a window, and ending control lets go of every key
// and button still held. The poster never waits on the X server: its calls into it run on a queue
// of the poster's own, so a server that does not answer holds up no caller.

#include "platform/input/XTestDesktopInputPoster.h"
#include "rendering/support/XvfbScreen.h"

// gtest before Xlib, whose None and Bool macros break gtest's own names.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <asio/io_context.hpp>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace ov::x_test_desktop_input_poster_test {
namespace {

using E = DesktopInputEvent;

class XTestPosting : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string xvfb = xvfbtest::onPath("Xvfb");
        if (xvfb.empty() || !screen.start(xvfb)) {
            GTEST_SKIP() << "no Xvfb could be started (package xvfb): posting on an X desktop is not checked";
        }
        // The poster's queue is run by the test, so what a call did is there once it is run.
        poster = XTestDesktopInputPoster::open(screen.display(), queue.get_executor());
        ASSERT_NE(poster, nullptr) << "the X server has no XTest extension";
        watcher = XOpenDisplay(screen.display().c_str());
        ASSERT_NE(watcher, nullptr);
        // A window over the whole screen that has the keyboard focus and hears keys and buttons.
        window = XCreateSimpleWindow(watcher, DefaultRootWindow(watcher), 0, 0,
                                     static_cast<unsigned>(DisplayWidth(watcher, DefaultScreen(watcher))),
                                     static_cast<unsigned>(DisplayHeight(watcher, DefaultScreen(watcher))), 0, 0, 0);
        XSelectInput(watcher, window,
                     KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | ExposureMask);
        XMapWindow(watcher, window);
        XEvent event;
        XWindowEvent(watcher, window, ExposureMask, &event);
        XSetInputFocus(watcher, window, RevertToParent, CurrentTime);
        XWarpPointer(watcher, None, DefaultRootWindow(watcher), 0, 0, 0, 0, 100, 100);
        XSync(watcher, False);
    }

    void TearDown() override {
        poster.reset();
        if (watcher != nullptr) {
            XCloseDisplay(watcher);
        }
    }

    /// The pointer as the server has it: where it is on the root window and its buttons' mask.
    struct PointerReading {
        int x = 0;
        int y = 0;
        unsigned int mask = 0;
    };
    PointerReading readPointer() {
        ::Window root = 0;
        ::Window child = 0;
        PointerReading reading;
        int wx = 0;
        int wy = 0;
        XQueryPointer(watcher, DefaultRootWindow(watcher), &root, &child, &reading.x, &reading.y, &wx, &wy,
                      &reading.mask);
        return reading;
    }

    std::pair<int, int> pointer() {
        const auto reading = readPointer();
        return {reading.x, reading.y};
    }

    /// The key and button events the window heard, as "press a", "release Shift_L", "button 1 down".
    std::vector<std::string> heard() {
        XSync(watcher, False);
        std::vector<std::string> lines;
        while (XPending(watcher) > 0) {
            XEvent event;
            XNextEvent(watcher, &event);
            if (event.type == KeyPress || event.type == KeyRelease) {
                const KeySym sym = XLookupKeysym(&event.xkey, 0);
                const char* name = XKeysymToString(sym);
                lines.push_back(std::string(event.type == KeyPress ? "press " : "release ") + (name ? name : "?"));
            } else if (event.type == ButtonPress || event.type == ButtonRelease) {
                lines.push_back("button " + std::to_string(event.xbutton.button) +
                                (event.type == ButtonPress ? " down" : " up"));
            }
        }
        return lines;
    }

    /// The key presses and releases the window heard, a press with the modifiers in force at it:
    /// "press b +shift +control".
    std::vector<std::string> heardKeys() {
        XSync(watcher, False);
        std::vector<std::string> lines;
        while (XPending(watcher) > 0) {
            XEvent event;
            XNextEvent(watcher, &event);
            if (event.type != KeyPress && event.type != KeyRelease) {
                continue;
            }
            const char* name = XKeysymToString(XLookupKeysym(&event.xkey, 0));
            std::string line = std::string(event.type == KeyPress ? "press " : "release ") + (name ? name : "?");
            const std::pair<unsigned int, const char*> masks[] = {
                {ShiftMask, "shift"}, {ControlMask, "control"}, {Mod1Mask, "alt"}, {Mod4Mask, "super"}};
            for (const auto& [mask, modifier] : masks) {
                if (event.type == KeyPress && (event.xkey.state & mask) != 0) {
                    line += std::string(" +") + modifier;
                }
            }
            lines.push_back(line);
        }
        return lines;
    }

    /// Reads the server: no key is down and no button of the pointer.
    void expectNothingHeld() {
        char keys[32] = {};
        XQueryKeymap(watcher, keys);
        for (std::size_t i = 0; i < sizeof keys; ++i) {
            EXPECT_EQ(keys[i], 0) << "a key is still down: byte " << i;
        }
        EXPECT_EQ(readPointer().mask & (Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask), 0U)
            << "a button is still down";
    }

    void postNow(std::vector<DesktopInputEvent> events) {
        poster->post(std::move(events));
        runQueue();
    }
    void releaseNow() {
        poster->releaseHeldInput();
        runQueue();
    }
    void runQueue() {
        queue.restart();
        queue.poll();
    }

    xvfbtest::VirtualScreen screen;
    asio::io_context queue;
    std::unique_ptr<XTestDesktopInputPoster> poster;
    ::Display* watcher = nullptr;
    ::Window window = 0;
};

// XTest on a Wayland session reaches only XWayland's windows: the session type tells that the
// desktop is one, whatever X display is reachable too; without a session type, a Wayland display
// named in the environment does. A Wayland display left in an X11 session's environment is none.
TEST(XTestReach, AWaylandSessionIsToldFromItsTypeOrItsDisplay) {
    struct Case {
        const char* sessionType;
        const char* waylandDisplay;
        bool wayland;
    };
    const Case cases[] = {
        {"wayland", "", true},
        {"wayland", "wayland-0", true},
        {"x11", "wayland-0", false},
        {"tty", "wayland-0", false},
        {"", "wayland-1", true},
        {"x11", "", false},
        {"tty", "", false},
        {"", "", false},
        {"Wayland", "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(XTestDesktopInputPoster::isWaylandSession(c.sessionType, c.waylandDisplay), c.wayland)
            << "XDG_SESSION_TYPE=" << c.sessionType << " WAYLAND_DISPLAY=" << c.waylandDisplay;
    }
}

TEST_F(XTestPosting, ThePointerMovesByWholePixelsAndCarriesTheFractions) {
    struct Step {
        std::int32_t dx;
        std::int32_t dy;
        std::pair<int, int> at;
    };
    const Step steps[] = {
        {25'500, -10'000, {125, 90}}, // half a pixel waits
        {500, 0, {126, 90}},          // and joins the next
        {-400, -400, {126, 90}},      // less than a pixel moves nothing yet
        {-700, -700, {125, 89}},      {0, 0, {125, 89}},
    };
    for (const auto& step : steps) {
        postNow({E::Move{step.dx, step.dy}});
        XSync(watcher, False);
        EXPECT_EQ(pointer(), step.at) << step.dx << "," << step.dy;
    }
}

TEST_F(XTestPosting, KeysArriveByPositionAsThisMachinesKeyboardWould) {
    struct Case {
        std::uint16_t usage;
        const char* keysym;
    };
    const Case cases[] = {
        {0x04, "a"},       {0x1D, "z"},         {0x1E, "1"},       {0x27, "0"},        {0x28, "Return"},
        {0x29, "Escape"},  {0x2A, "BackSpace"}, {0x2B, "Tab"},     {0x2C, "space"},    {0x3A, "F1"},
        {0x45, "F12"},     {0x4C, "Delete"},    {0x52, "Up"},      {0x58, "KP_Enter"}, {0xE0, "Control_L"},
        {0xE1, "Shift_L"}, {0xE2, "Alt_L"},     {0xE3, "Super_L"}, {0xE5, "Shift_R"},
    };
    for (const auto& item : cases) {
        postNow({E::KeyDown{KeyUsage(item.usage), KeyModifiers()}, E::KeyUp{KeyUsage(item.usage), KeyModifiers()}});
        EXPECT_EQ(heard(), (std::vector<std::string>{std::string("press ") + item.keysym,
                                                     std::string("release ") + item.keysym}))
            << "usage 0x" << std::hex << item.usage;
    }
    // A usage with no key here, and a release of a key never pressed, post nothing.
    postNow({E::KeyDown{KeyUsage(0x03), KeyModifiers()}, E::KeyUp{KeyUsage(0x05), KeyModifiers()}});
    EXPECT_TRUE(heard().empty());
}

TEST_F(XTestPosting, AKeyGoesDownWithTheModifiersItsEventNamesInForce) {
    const KeyUsage b(0x05);
    const KeyUsage leftShift(0xE1);
    const KeyUsage rightControl(0xE4);
    struct Case {
        const char* what;
        std::vector<DesktopInputEvent> events;
        std::vector<std::string> heard;
    };
    const Case cases[] = {
        {"shift named, no shift key sent",
         {E::KeyDown{b, KeyModifiers::shift}, E::KeyUp{b, KeyModifiers::shift}},
         {"press Shift_L", "press b +shift", "release Shift_L", "release b"}},
        {"control, option and command named",
         {E::KeyDown{b, KeyModifiers::control | KeyModifiers::option | KeyModifiers::command}, E::KeyUp{b, KeyModifiers()}},
         {"press Control_L", "press Alt_L +control", "press Super_L +control +alt", "press b +control +alt +super",
          "release Super_L", "release Alt_L", "release Control_L", "release b"}},
        {"shift held by an earlier event is left as it is",
         {E::KeyDown{leftShift, KeyModifiers::shift}, E::KeyDown{b, KeyModifiers::shift},
          E::KeyUp{b, KeyModifiers::shift}, E::KeyUp{leftShift, KeyModifiers()}},
         {"press Shift_L", "press b +shift", "release b", "release Shift_L"}},
        {"the right control key held stands for control",
         {E::KeyDown{rightControl, KeyModifiers::control}, E::KeyDown{b, KeyModifiers::control},
          E::KeyUp{b, KeyModifiers::control}, E::KeyUp{rightControl, KeyModifiers()}},
         {"press Control_R", "press b +control", "release b", "release Control_R"}},
        {"Caps Lock is a state, never pressed",
         {E::KeyDown{b, KeyModifiers::capsLock}, E::KeyUp{b, KeyModifiers::capsLock}},
         {"press b", "release b"}},
    };
    for (const auto& c : cases) {
        postNow(c.events);
        EXPECT_EQ(heardKeys(), c.heard) << c.what;
        char keys[32] = {};
        XQueryKeymap(watcher, keys);
        for (const char byte : keys) {
            EXPECT_EQ(byte, 0) << c.what << ": a key is still down";
        }
    }
    // A modifier this machine's own keyboard holds is left as it is (XTest on another connection
    // stands for the keyboard here).
    XTestFakeKeyEvent(watcher, XKeysymToKeycode(watcher, XK_Shift_L), True, CurrentTime);
    XSync(watcher, False);
    postNow({E::KeyDown{b, KeyModifiers::shift}, E::KeyUp{b, KeyModifiers::shift}});
    XTestFakeKeyEvent(watcher, XKeysymToKeycode(watcher, XK_Shift_L), False, CurrentTime);
    EXPECT_EQ(heardKeys(), (std::vector<std::string>{"press Shift_L", "press b +shift", "release b", "release Shift_L"}));
}

TEST_F(XTestPosting, ButtonsAndWheelClicksReachTheWindow) {
    postNow({E::ButtonDown{DesktopPointerButton::left}, E::ButtonUp{DesktopPointerButton::left},
             E::ButtonDown{DesktopPointerButton::right}, E::ButtonUp{DesktopPointerButton::right}});
    EXPECT_EQ(heard(), (std::vector<std::string>{"button 1 down", "button 1 up", "button 3 down", "button 3 up"}));

    // Back and forward are posted where the server's pointer has such buttons, and skipped where
    // it has not: a button the server lacks would be an X error that ends the program.
    unsigned char map[256];
    const int buttons = XGetPointerMapping(watcher, map, static_cast<int>(sizeof map));
    postNow({E::ButtonDown{DesktopPointerButton::back}, E::ButtonUp{DesktopPointerButton::back},
             E::ButtonDown{DesktopPointerButton::forward}, E::ButtonUp{DesktopPointerButton::forward}});
    std::vector<std::string> sideButtons;
    for (const unsigned int number : {8U, 9U}) {
        if (static_cast<int>(number) <= buttons) {
            sideButtons.push_back("button " + std::to_string(number) + " down");
            sideButtons.push_back("button " + std::to_string(number) + " up");
        }
    }
    EXPECT_EQ(heard(), sideButtons) << buttons << " buttons";

    // Two lines up, then a line and a half down in two steps: the half waits for the other half.
    postNow({E::Scroll{DesktopScroll{DesktopScrollUnit::line, 0, 2'000}}});
    EXPECT_EQ(heard(), (std::vector<std::string>{"button 4 down", "button 4 up", "button 4 down", "button 4 up"}));
    postNow({E::Scroll{DesktopScroll{DesktopScrollUnit::line, 0, -1'500}}});
    EXPECT_EQ(heard(), (std::vector<std::string>{"button 5 down", "button 5 up"}));
    postNow({E::Scroll{DesktopScroll{DesktopScrollUnit::line, 0, -500}}});
    EXPECT_EQ(heard(), (std::vector<std::string>{"button 5 down", "button 5 up"}));
    // Pixels scroll a click every so many pixels; to the left is positive.
    postNow(
        {E::Scroll{DesktopScroll{DesktopScrollUnit::pixel, XTestDesktopInputPoster::pixelsPerWheelClick * 1'000, 0}}});
    EXPECT_EQ(heard(), (std::vector<std::string>{"button 6 down", "button 6 up"}));
    // The farthest step a computer may send is still no more clicks than one step can make.
    postNow({E::Scroll{DesktopScroll{DesktopScrollUnit::line, 0, E::deltaUpperBound}}});
    EXPECT_EQ(heard().size(), 2U * XTestDesktopInputPoster::maximumClicksPerStep);
}

TEST_F(XTestPosting, EndingControlLetsGoOfEveryKeyAndButtonStillHeld) {
    postNow({E::KeyDown{KeyUsage(0xE1), KeyModifiers()}, E::KeyDown{KeyUsage(0x04), KeyModifiers()},
             E::ButtonDown{DesktopPointerButton::left}});
    EXPECT_EQ(heard(), (std::vector<std::string>{"press Shift_L", "press a", "button 1 down"}));
    releaseNow();
    auto released = heard();
    std::sort(released.begin(), released.end());
    EXPECT_EQ(released, (std::vector<std::string>{"button 1 up", "release Shift_L", "release a"}));
    char keys[32] = {};
    XQueryKeymap(watcher, keys);
    for (const char byte : keys) {
        EXPECT_EQ(byte, 0) << "a key is still down";
    }
    // Nothing is held any more: a second release posts nothing.
    releaseNow();
    EXPECT_TRUE(heard().empty());

    // The poster's end lets go too, once the work handed to its queue is done or dropped.
    postNow({E::KeyDown{KeyUsage(0x05), KeyModifiers()}});
    poster->post({E::ButtonDown{DesktopPointerButton::right}});
    EXPECT_EQ(heard(), (std::vector<std::string>{"press b"}));
    poster.reset();
    runQueue();
    released = heard();
    std::sort(released.begin(), released.end());
    EXPECT_EQ(released, (std::vector<std::string>{"button 3 down", "button 3 up", "release b"}));
}

TEST_F(XTestPosting, TheCallerNeverWaitsOnTheXServer) {
    // Nothing reaches the server until the poster's queue runs the work.
    poster->post({E::KeyDown{KeyUsage(0x04), KeyModifiers()}, E::KeyUp{KeyUsage(0x04), KeyModifiers()}});
    poster->releaseHeldInput();
    EXPECT_TRUE(heard().empty());
    runQueue();
    EXPECT_EQ(heard(), (std::vector<std::string>{"press a", "release a"}));

    // With its own queue, a server that answers nobody else (held by another client) holds up
    // only the poster's thread: both calls return, and the input arrives once the server answers.
    auto own = XTestDesktopInputPoster::open(screen.display());
    ASSERT_NE(own, nullptr);
    XGrabServer(watcher);
    XSync(watcher, False);
    own->post({E::KeyDown{KeyUsage(0x05), KeyModifiers()}, E::KeyUp{KeyUsage(0x05), KeyModifiers()}});
    own->releaseHeldInput();
    XUngrabServer(watcher);
    XFlush(watcher);
    std::vector<std::string> arrived;
    while (arrived.size() < 2) {
        XEvent event;
        XWindowEvent(watcher, window, KeyPressMask | KeyReleaseMask, &event);
        arrived.push_back(std::string(event.type == KeyPress ? "press " : "release ") +
                          XKeysymToString(XLookupKeysym(&event.xkey, 0)));
    }
    EXPECT_EQ(arrived, (std::vector<std::string>{"press b", "release b"}));
}

/// Pressed and released at once: letters, and every fourth a mouse button.
std::vector<DesktopInputEvent> pressAndRelease(int i) {
    if (i % 4 == 3) {
        const DesktopPointerButton buttons[] = {DesktopPointerButton::left, DesktopPointerButton::right,
                                                DesktopPointerButton::middle};
        const auto button = buttons[(i / 4) % 3];
        return {E::ButtonDown{button}, E::ButtonUp{button}};
    }
    const KeyUsage key(static_cast<std::uint16_t>(0x04 + i % 26));
    return {E::KeyDown{key, KeyModifiers()}, E::KeyUp{key, KeyModifiers()}};
}

TEST_F(XTestPosting, ABurstBeyondTheBoundLeavesNothingHeldAndSaysWhatItTook) {
    // Thousands of presses and releases handed over while the server takes none yet: beyond the
    // bound presses are refused, and the releases of the presses taken never are.
    constexpr int pairs = 5'000;
    std::size_t taken = 0;
    for (int i = 0; i < pairs; ++i) {
        taken += poster->post(pressAndRelease(i));
    }
    EXPECT_GE(taken, XTestDesktopInputPoster::maximumWaitingEvents);
    EXPECT_LT(taken, 2U * pairs) << "some presses were refused";
    // Motions beyond the bound join the one waiting last; a wheel step is refused.
    EXPECT_EQ(poster->post({E::Scroll{DesktopScroll{DesktopScrollUnit::line, 0, 1'000}}}), 0U);
    runQueue();
    const auto events = heard();
    EXPECT_EQ(events.size(), taken) << "what the poster took is what reached the server";
    // Each press is followed by its own release.
    const auto releaseOf = [](const std::string& press) {
        return press.starts_with("press ") ? "release " + press.substr(6) : press.substr(0, press.size() - 4) + "up";
    };
    for (std::size_t i = 0; i + 1 < events.size(); i += 2) {
        ASSERT_EQ(events[i + 1], releaseOf(events[i])) << i;
    }
    expectNothingHeld();

    // Once the server took them, input is taken again.
    EXPECT_EQ(poster->post(pressAndRelease(0)), 2U);
    runQueue();
    EXPECT_EQ(heard(), (std::vector<std::string>{"press a", "release a"}));
}

TEST_F(XTestPosting, ABurstWhileThePostersThreadPostsLeavesNothingHeld) {
    auto own = XTestDesktopInputPoster::open(screen.display());
    ASSERT_NE(own, nullptr);
    constexpr int pairs = 6'000;
    std::size_t taken = 0;
    for (int i = 0; i < pairs; ++i) {
        taken += own->post(pressAndRelease(i));
    }
    // Every event taken arrives, however the poster's thread and the burst interleaved.
    std::size_t arrived = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (arrived < taken && std::chrono::steady_clock::now() < until) {
        const auto more = heard().size();
        arrived += more;
        if (more == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    EXPECT_EQ(arrived, taken);
    EXPECT_EQ(taken % 2, 0U);
    expectNothingHeld();
}

} // namespace
} // namespace ov::x_test_desktop_input_poster_test
