// A stage that shows a computer's picture answers the person as any window of this desktop does:
// under openbox F11 and the window manager's own request take it out of full screen and back, once
// each, and it stays as asked (a window manager that starts under it takes nothing); closed (Alt+F4, the window
// manager's close) it goes while its computer stays connected, the log says how it comes back, and a second start or
// the settings bring it back with the picture. The keyboard goes back to the stage that had it when the settings close
// over a second computer's new stage; and a computer's first picture brings its stage over another program's window
// that has the keyboard, with the keyboard, while a small floating window hands the keyboard on to the window on top
// (that window where a window manager raised it, else the stage that covers it), with a window manager and without one. The screenshots are kept in the build folder for a person to look at.

#include "app/e2e/ProgramOnScreen.h"
#include "app/e2e/XDesk.h"
#include "app/e2e/XOtherProgram.h"
#include "app/e2e/XStacking.h"
#include "text/SettingsWording.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

namespace ov::stage_as_asked_on_screen_test {
namespace {

using namespace std::chrono_literals;
using e2e::XStacking;
using Client = XStacking::Client;

constexpr int screenWidth = 1280;
constexpr int screenHeight = 800;

const std::string closedLine = "The stage window was closed; the display keeps running and its computers stay connected";

bool isAnySettings(const Client& c) {
    for (const auto tab : {SettingsTab::general, SettingsTab::permissions, SettingsTab::advanced, SettingsTab::about}) {
        if (c.title == SettingsWording::windowTitle(tab)) {
            return true;
        }
    }
    return false;
}
/// A stage window as large as half the screen or more: full screen, or an ordinary window.
bool isStage(const Client& c) { return !isAnySettings(c) && c.width * c.height >= screenWidth * screenHeight / 2; }
bool isSettings(const Client& c) { return c.title == SettingsWording::windowTitle(SettingsTab::general); }

/// A request to the window manager about `window`, as a pager or wmctrl sends it to the root.
void askWindowManager(const std::string& display, Window window, const char* type, long d0, long d1 = 0, long d2 = 0) {
    Display* connection = XOpenDisplay(display.c_str());
    ASSERT_NE(connection, nullptr);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(connection, type, False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = d0;
    event.xclient.data.l[1] = d1;
    event.xclient.data.l[2] = d2;
    event.xclient.data.l[3] = 2;  // from a pager
    XSendEvent(connection, DefaultRootWindow(connection), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
    XSync(connection, False);
    XCloseDisplay(connection);
}

Atom atomNamed(const std::string& display, const char* name) {
    Display* connection = XOpenDisplay(display.c_str());
    if (connection == nullptr) {
        return None;
    }
    const Atom atom = XInternAtom(connection, name, False);
    XCloseDisplay(connection);
    return atom;
}

class StageAsAskedOnScreen : public e2e::ProgramOnScreen {
protected:
    StageAsAskedOnScreen() : ProgramOnScreen("stage-as-asked-on-screen", "1280x800x24") {}

    std::unique_ptr<sandbox::ChildProcess> streamingComputer(const std::string& outputName,
                                                             std::vector<std::string> more = {}) {
        std::vector<std::string> arguments{ORVANE_TEST_COMPUTER, "--browse", "_orvane._tcp", "--wait", "20",
                                           "--greet", "--raw", "3600", "--layout", "bgra", "--size", "320x240",
                                           "--rate", "30", "--until-goodbye"};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return std::make_unique<sandbox::ChildProcess>(
            sandbox::avahiTool(peer, arguments, std::string(sandbox::Layout::root) + "/" + outputName));
    }

    std::string described(XStacking& x) {
        std::ostringstream out;
        for (const auto& c : x.clientsOf(program->pid())) {
            out << "\n  " << c << " at " << x.stackingPlace(c.window)
                << (x.hasState(c.window, "_NET_WM_STATE_FULLSCREEN") ? ", full screen" : "");
        }
        out << "\n  focus 0x" << std::hex << x.focusedClient() << ", active 0x" << x.activeWindow() << std::dec;
        return out.str();
    }

    std::optional<Client> stage(XStacking& x, Window window) {
        return x.clientOf(program->pid(), [&](const Client& c) { return c.window == window; });
    }

    /// Whether `window` is mapped and in full screen (`full`) or an ordinary window within the
    /// screen, as the window manager shows it.
    bool isAsAsked(XStacking& x, Window window, bool full) {
        const auto c = stage(x, window);
        if (!c || !c->viewable) {
            return false;
        }
        const bool fills = c->width == screenWidth && c->height == screenHeight;
        return x.hasState(window, "_NET_WM_STATE_FULLSCREEN") == full && fills == full;
    }

    void expectAFirstPictureComesOverAnotherProgram(bool managed);

    /// Whether `window` is mapped as large as the screen (full screen: without a window manager
    /// nobody marks it so).
    bool fillsTheScreen(XStacking& x, Window window) {
        const auto c = stage(x, window);
        return c && c->viewable && c->width == screenWidth && c->height == screenHeight;
    }

    /// The stage reaches the state asked for and keeps it for two seconds, sampled every 100 ms.
    void expectStays(XStacking& x, Window window, bool full, const std::string& what) {
        ASSERT_TRUE(sandbox::eventually([&] { return isAsAsked(x, window, full); }, 3s))
            << what << (full ? ": not in full screen" : ": still in full screen") << described(x);
        for (int sample = 0; sample < 20; ++sample) {
            std::this_thread::sleep_for(100ms);
            ASSERT_TRUE(isAsAsked(x, window, full))
                << what << ": changed again after " << (sample + 1) * 100 << " ms" << described(x);
        }
    }
};

TEST_F(StageAsAskedOnScreen, F11AndTheWindowManagerChangeAStreamingStageOnceAndClosingItKeepsTheComputer) {
    program->writeReturningProfile(true);
    program->start();
    ASSERT_TRUE(program->waitForLog("Advertisement: registered(")) << "the display was not advertised";
    XStacking x(screen.display());
    computer = streamingComputer("stage-as-asked-computer.out");
    ASSERT_TRUE(program->waitForLog("first frame ", 30s)) << "no picture was shown on the stage";
    std::optional<Client> shown;
    ASSERT_TRUE(sandbox::eventually(
        [&] {
            shown = x.clientOf(program->pid(), [](const Client& c) { return c.viewable && isStage(c); });
            return shown && x.hasState(shown->window, "_NET_WM_STATE_FULLSCREEN") && x.focusedClient() == shown->window;
        },
        10s))
        << "the stage is not in full screen with the keyboard" << described(x);
    Window window = shown->window;
    std::this_thread::sleep_for(1500ms);
    e2e::XDesk desk(screen.display());

    desk.press({XK_F11});
    ASSERT_NO_FATAL_FAILURE(expectStays(x, window, false, "F11"));
    ASSERT_TRUE(shoot("stage-as-asked-f11-windowed"));
    desk.press({XK_F11});
    ASSERT_NO_FATAL_FAILURE(expectStays(x, window, true, "F11 again"));

    const long remove = 0;
    const long add = 1;
    const auto fullScreen = static_cast<long>(atomNamed(screen.display(), "_NET_WM_STATE_FULLSCREEN"));
    askWindowManager(screen.display(), window, "_NET_WM_STATE", remove, fullScreen);
    ASSERT_NO_FATAL_FAILURE(expectStays(x, window, false, "the window manager's own request out of full screen"));
    ASSERT_TRUE(shoot("stage-as-asked-wm-windowed"));
    askWindowManager(screen.display(), window, "_NET_WM_STATE", add, fullScreen);
    ASSERT_NO_FATAL_FAILURE(expectStays(x, window, true, "the window manager's own request into full screen"));

    // Alt+F4: the window goes, the computer stays, the log says how the stage comes back.
    desk.press({XK_Alt_L, XK_F4});
    ASSERT_TRUE(sandbox::eventually([&] { const auto c = stage(x, window); return !c || !c->viewable; }, 5s))
        << "Alt+F4 left the stage" << described(x);
    ASSERT_TRUE(program->waitForLog(closedLine, 5s)) << "closing the stage left a silent log";
    std::this_thread::sleep_for(2s);
    ASSERT_TRUE(shoot("stage-as-asked-closed"));
    EXPECT_FALSE(x.clientOf(program->pid(), [](const Client& c) { return c.viewable && isStage(c); }))
        << "the stage came back by itself" << described(x);
    EXPECT_FALSE(computer->waitFor(0ms)) << "the computer stopped sending";
    EXPECT_FALSE(program->process().poll()) << "the program ended";

    // A second start brings it back, full screen, with the picture.
    std::unique_ptr<e2e::ProgramRun> second;
    int starts = 0;
    const auto startSecond = [&](std::vector<std::string> arguments) {
        second = std::make_unique<e2e::ProgramRun>(
            std::filesystem::path(sandbox::Layout::root) / ("stage-as-asked-second-" + std::to_string(++starts)),
            ORVANE_PROGRAM, display.busAddress());
        second->showOn(screen.display());
        second->sharesFoldersOf(*program);
        second->setArguments(std::move(arguments));
        second->start();
        ASSERT_TRUE(second->waitForEnd(30s)) << "the later start did not give way";
    };
    // The window comes back as a new X window of the same stage.
    const auto stageAgain = [&] {
        std::optional<Client> again;
        sandbox::eventually(
            [&] {
                again = x.clientOf(program->pid(), [](const Client& c) { return c.viewable && isStage(c); });
                return again.has_value();
            },
            10s);
        return again;
    };
    ASSERT_NO_FATAL_FAILURE(startSecond({}));
    const auto again = stageAgain();
    ASSERT_TRUE(again) << "a second start did not bring the stage back" << described(x);
    window = again->window;
    ASSERT_NO_FATAL_FAILURE(expectStays(x, window, true, "a second start after Alt+F4"));
    const auto back = shoot("stage-as-asked-back");
    ASSERT_TRUE(back);
    // The picture is the test computer's moving pattern, not the stage's black: many colours.
    std::vector<std::uint32_t> colours;
    for (int y = 50; y < screenHeight; y += 50) {
        for (int px = 50; px < screenWidth; px += 50) {
            const auto c = back->rgb(px, y);
            colours.push_back(static_cast<std::uint32_t>(c[0] << 16 | c[1] << 8 | c[2]));
        }
    }
    std::sort(colours.begin(), colours.end());
    EXPECT_GT(std::unique(colours.begin(), colours.end()) - colours.begin(), 4) << "no picture on the stage";

    // The window manager's close, then the settings opened: the stage comes back beneath them.
    askWindowManager(screen.display(), window, "_NET_CLOSE_WINDOW", 0, 2);
    ASSERT_TRUE(sandbox::eventually([&] { const auto c = stage(x, window); return !c || !c->viewable; }, 5s))
        << "the window manager's close left the stage" << described(x);
    ASSERT_TRUE(sandbox::eventually([&] { return e2e::occurrences(program->log(), closedLine) == 2; }, 5s));
    ASSERT_NO_FATAL_FAILURE(startSecond({"--settings"}));
    ASSERT_TRUE(sandbox::eventually(
        [&] { return x.clientOf(program->pid(), [](const Client& c) { return c.viewable && isSettings(c); }).has_value(); },
        10s))
        << "no settings" << described(x);
    const auto beneath = stageAgain();
    ASSERT_TRUE(beneath) << "the settings did not bring the stage back" << described(x);
    EXPECT_TRUE(sandbox::eventually([&] { return isAsAsked(x, beneath->window, true); }, 5s))
        << "the stage came back out of full screen" << described(x);
    EXPECT_FALSE(computer->waitFor(0ms)) << "the computer stopped sending";
    ASSERT_TRUE(shoot("stage-as-asked-settings-back"));
}

TEST_F(StageAsAskedOnScreen, AWindowManagerStartedUnderAStreamingStageLeavesItInFullScreen) {
    // Taking the window over, the window manager sets the state it reads, which is not the
    // person's wish: the picture keeps the screen.
    manager.stop();
    program->writeReturningProfile(true);
    program->start();
    ASSERT_TRUE(program->waitForLog("Advertisement: registered(")) << "the display was not advertised";
    XStacking x(screen.display());
    computer = streamingComputer("stage-as-asked-taken-over.out");
    ASSERT_TRUE(program->waitForLog("first frame ", 30s)) << "no picture was shown on the stage";
    std::optional<Client> shown;
    ASSERT_TRUE(sandbox::eventually(
        [&] {
            shown = x.clientOf(program->pid(), [](const Client& c) {
                return c.viewable && c.width == screenWidth && c.height == screenHeight;
            });
            return shown.has_value();
        },
        10s))
        << "the stage does not fill the screen" << described(x);
    std::this_thread::sleep_for(1500ms);
    ASSERT_TRUE(manager.start(ui::xvfbtest::onPath("openbox"), screen.display()));
    std::this_thread::sleep_for(1500ms);
    ASSERT_NO_FATAL_FAILURE(expectStays(x, shown->window, true, "a window manager took the stage over"));
    ASSERT_TRUE(shoot("stage-as-asked-taken-over"));
    // And the person's own F11 still takes it out.
    e2e::XDesk desk(screen.display());
    desk.press({XK_F11});
    ASSERT_NO_FATAL_FAILURE(expectStays(x, shown->window, false, "F11 after the window manager came"));
}

// A computer that arrives while the settings show is the one seen when they close: its stage came
// forward last, beneath them, and takes the keyboard then; the first stage stays behind it.
TEST_F(StageAsAskedOnScreen, WhenTheSettingsCloseTheStageThatCameForwardBeneathThemTakesTheKeyboard) {
    program->writeReturningProfile(true);
    program->start();
    ASSERT_TRUE(program->waitForLog("Advertisement: registered(")) << "the display was not advertised";
    XStacking x(screen.display());
    computer = streamingComputer("stage-as-asked-first.out");
    ASSERT_TRUE(program->waitForLog("first frame ", 30s)) << "no picture was shown on the stage";
    std::optional<Client> first;
    ASSERT_TRUE(sandbox::eventually(
        [&] {
            first = x.clientOf(program->pid(), [](const Client& c) { return c.viewable && isStage(c); });
            return first && x.focusedClient() == first->window;
        },
        10s))
        << "the first stage does not have the keyboard" << described(x);
    std::this_thread::sleep_for(1500ms);
    e2e::XDesk desk(screen.display());
    desk.press({XK_Control_L, XK_comma});
    std::optional<Client> settings;
    ASSERT_TRUE(sandbox::eventually(
        [&] {
            settings = x.clientOf(program->pid(), [](const Client& c) { return c.viewable && isSettings(c); });
            return settings && x.focusedClient() == settings->window;
        },
        10s))
        << "Ctrl+, opened no settings with the keyboard" << described(x);

    // A second computer: its stage comes beneath the settings.
    const auto other = streamingComputer("stage-as-asked-second.out");
    ASSERT_TRUE(sandbox::eventually([&] { return e2e::occurrences(program->log(), "first frame ") >= 2; }, 30s))
        << "the second computer showed no picture";
    std::optional<Client> second;
    ASSERT_TRUE(sandbox::eventually(
        [&] {
            second = x.clientOf(program->pid(), [&](const Client& c) {
                return c.viewable && isStage(c) && c.window != first->window;
            });
            return second.has_value();
        },
        10s))
        << "no stage for the second computer" << described(x);
    std::this_thread::sleep_for(2500ms);
    ASSERT_EQ(x.focusedClient(), settings->window) << "the new stage took the keyboard" << described(x);
    ASSERT_TRUE(shoot("stage-as-asked-settings-over-two"));

    desk.press({XK_Escape});
    ASSERT_TRUE(sandbox::eventually(
        [&] { return !x.clientOf(program->pid(), [](const Client& c) { return c.viewable && isSettings(c); }); }, 5s))
        << "Escape did not close the settings" << described(x);
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(x.focusedClient(), second->window) << "the keyboard did not go to the second stage" << described(x);
    EXPECT_EQ(x.activeWindow(), second->window) << "the second stage is not the active window" << described(x);
    EXPECT_GT(x.stackingPlace(second->window), x.stackingPlace(first->window))
        << "the second stage is not on top" << described(x);
    ASSERT_TRUE(shoot("stage-as-asked-settings-closed"));
}

/// Another program's window has the keyboard when a computer's first picture comes: the picture is
/// what the person asked for, and its full-screen stage comes over that window with the keyboard
/// (the window manager's active window where one runs), asking for no attention once it has it. A
/// second computer's first picture, asked for the small floating window, comes the same way; the
/// small window then gives the keyboard back to the other program's window and never takes it,
/// read every 20 ms until it has shown for two seconds.
void StageAsAskedOnScreen::expectAFirstPictureComesOverAnotherProgram(bool managed) {
    const std::string shot = managed ? "openbox" : "bare";
    program->writeReturningProfile(true);
    program->start();
    ASSERT_TRUE(program->waitForLog("Advertisement: registered(")) << "the display was not advertised";
    XStacking x(screen.display());
    std::optional<Client> waiting;
    ASSERT_TRUE(sandbox::eventually(
        [&] {
            waiting = x.clientOf(program->pid(), [](const Client& c) { return c.viewable && isStage(c); });
            return waiting.has_value();
        },
        15s))
        << "no waiting stage" << described(x);
    std::this_thread::sleep_for(1500ms);
    // Another program's window, which takes the keyboard itself as a program does without a window
    // manager (and through the window manager where one runs).
    e2e::XOtherProgram notes(screen.display());
    ASSERT_TRUE(notes.isOpen());
    const Window window = notes.open("Notes", 100, 100, 640, 420);
    const auto giveNotesTheKeyboard = [&] {
        if (managed) {
            x.activate(window);
        } else {
            Display* connection = XOpenDisplay(screen.display().c_str());
            ASSERT_NE(connection, nullptr);
            XSetInputFocus(connection, window, RevertToParent, CurrentTime);
            XSync(connection, False);
            XCloseDisplay(connection);
        }
        ASSERT_TRUE(sandbox::eventually([&] { return x.focusedClient() == window; }, 5s)) << described(x);
    };
    ASSERT_NO_FATAL_FAILURE(giveNotesTheKeyboard());
    std::this_thread::sleep_for(1000ms);
    ASSERT_EQ(x.focusedClient(), window) << "the waiting stage took the keyboard from the other program"
                                         << described(x);
    ASSERT_TRUE(shoot("stage-as-asked-other-program-" + shot));

    // The first computer's picture: its stage in front, full screen, with the keyboard.
    computer = streamingComputer("stage-as-asked-over-other-" + shot + ".out");
    ASSERT_TRUE(program->waitForLog("first frame ", 30s)) << "no picture was shown on the stage";
    const bool inFront = sandbox::eventually(
        [&] {
            return x.focusedClient() == waiting->window && (!managed || x.activeWindow() == waiting->window) &&
                   x.stackingPlace(waiting->window) > x.stackingPlace(window) && fillsTheScreen(x, waiting->window);
        },
        10s);
    ASSERT_TRUE(shoot("stage-as-asked-first-picture-over-other-" + shot));
    ASSERT_TRUE(inFront) << "the first picture left its stage beneath the other program's window" << described(x);
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(x.focusedClient(), waiting->window) << "the stage lost the keyboard again" << described(x);
    EXPECT_FALSE(x.hasState(waiting->window, "_NET_WM_STATE_DEMANDS_ATTENTION"))
        << "the stage with the keyboard still asks for attention" << described(x);

    // The person goes back to the other program; a second computer's first picture asked for the
    // small window.
    ASSERT_NO_FATAL_FAILURE(giveNotesTheKeyboard());
    std::this_thread::sleep_for(1000ms);
    const auto other = streamingComputer("stage-as-asked-pip-" + shot + ".out", {"--placement", "pip"});
    ASSERT_TRUE(sandbox::eventually([&] { return e2e::occurrences(program->log(), "first frame ") >= 2; }, 30s))
        << "the second computer showed no picture";
    const auto small = [&] {
        return x.clientOf(program->pid(), [](const Client& c) {
                   return c.viewable && c.width < screenWidth / 2 && c.height < screenHeight / 2;
               }).has_value();
    };
    ASSERT_TRUE(sandbox::eventually(small, 20s)) << "no small window" << described(x);
    // The keyboard goes on to the window on top: the other program's, which the window manager
    // raised as it gave it the keyboard; without one that window still lies beneath the first
    // stage, which takes the keyboard rather than leave it in a window nobody sees.
    const Window onTop = managed ? window : waiting->window;
    EXPECT_TRUE(sandbox::eventually([&] { return x.focusedClient() == onTop && x.topClient() == onTop; }, 5s))
        << "the small window did not give the keyboard to the window on top" << described(x);
    for (int sample = 0; sample < 100; ++sample) {
        ASSERT_EQ(x.focusedClient(), onTop)
            << "the small window took the keyboard after " << sample * 20 << " ms" << described(x);
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(shoot("stage-as-asked-pip-" + shot));
}

TEST_F(StageAsAskedOnScreen, WithoutAWindowManagerAFirstPictureComesOverAnotherProgramsWindowWithTheKeyboard) {
    manager.stop();
    expectAFirstPictureComesOverAnotherProgram(false);
}

TEST_F(StageAsAskedOnScreen, UnderOpenboxAFirstPictureComesOverAnotherProgramsWindowWithTheKeyboard) {
    expectAFirstPictureComesOverAnotherProgram(true);
}

} // namespace
} // namespace ov::stage_as_asked_on_screen_test
