// How the program's windows stand over one another, read from the X server on a 1280 x 800 screen
// under openbox and without a window manager: a computer that arrives while the settings show gets
// its stage beneath them and above the stage already there, and takes the keyboard when they close;
// a picture-in-picture window stands above a full-screen stage; the settings opened over the stages
// stand above them with the keyboard, and beneath the desktop-control question; the quit prompt with
// only a small window showing lies wholly on the screen.

#include "app/e2e/ProgramOnScreen.h"
#include "app/e2e/XDesk.h"
#include "app/e2e/XStacking.h"
#include "text/SettingsWording.h"

#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace ov::window_layers_on_screen_test {
namespace {

using namespace std::chrono_literals;
using e2e::XStacking;
using Client = XStacking::Client;

constexpr int screenWidth = 1280;
constexpr int screenHeight = 800;

bool isSettings(const Client& c) {
    for (const auto tab : {SettingsTab::general, SettingsTab::permissions, SettingsTab::advanced, SettingsTab::about}) {
        if (c.title == SettingsWording::windowTitle(tab)) {
            return true;
        }
    }
    return false;
}
bool isFullScreenStage(const Client& c) {
    return c.viewable && !isSettings(c) && c.width == screenWidth && c.height == screenHeight;
}
bool isSmallWindow(const Client& c) {
    return c.viewable && !isSettings(c) && c.width < screenWidth / 2 && c.height < screenHeight / 2;
}

/// With a window manager (openbox) and without one.
class WindowLayers : public e2e::ProgramOnScreen, public ::testing::WithParamInterface<bool> {
protected:
    WindowLayers() : ProgramOnScreen("window-layers-on-screen", "1280x800x24") {}

    bool managed() const { return GetParam(); }
    std::string desktop() const { return managed() ? "openbox" : "bare"; }

    void startReturning() {
        if (!managed()) {
            manager.stop();
        }
        program->writeReturningProfile();
        program->start();
        ASSERT_TRUE(program->waitForLog("Advertisement: registered(")) << "the display was not advertised";
    }

    /// A computer that finds the display, greets it and streams a small moving picture for two
    /// minutes, with `options` besides.
    std::unique_ptr<sandbox::ChildProcess> startStreamingComputer(const std::string& outputName,
                                                                  const std::vector<std::string>& options = {}) {
        std::vector<std::string> arguments{ORVANE_TEST_COMPUTER, "--browse", "_orvane._tcp", "--wait", "20",
                                           "--greet", "--raw", "3600", "--layout", "bgra", "--size", "320x240",
                                           "--rate", "30"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return std::make_unique<sandbox::ChildProcess>(
            sandbox::avahiTool(peer, arguments, std::string(sandbox::Layout::root) + "/" + outputName));
    }

    /// Waits until the program has shown `count` first pictures.
    bool awaitPictures(std::size_t count) {
        return sandbox::eventually([&] { return e2e::occurrences(program->log(), "first frame ") >= count; }, 30s);
    }

    template <class Match>
    std::optional<Client> awaitClient(XStacking& x, Match matches, std::chrono::milliseconds timeout = 10s) {
        std::optional<Client> found;
        sandbox::eventually(
            [&] {
                found = x.clientOf(program->pid(), [&](const Client& c) { return c.viewable && matches(c); });
                return found.has_value();
            },
            timeout);
        return found;
    }

    /// Every window of the program with its place, its frame and its states, and who has the
    /// keyboard: what a failure says, and what the test prints of each case.
    std::string described(XStacking& x) {
        std::ostringstream out;
        for (const auto& c : x.clientsOf(program->pid())) {
            out << "\n  " << c << " at " << x.stackingPlace(c.window);
            if (const auto frame = x.frameOf(c.window)) {
                out << " frame " << frame->x << "," << frame->y << " " << frame->width << "x" << frame->height;
            }
            out << (x.hasState(c.window, "_NET_WM_STATE_FULLSCREEN") ? " full screen" : "");
        }
        out << "\n  _NET_CLIENT_LIST_STACKING";
        for (const Window w : x.managedStacking()) {
            out << " 0x" << std::hex << w << std::dec;
        }
        out << "\n  focus 0x" << std::hex << x.focusedClient() << ", _NET_ACTIVE_WINDOW 0x" << x.activeWindow()
            << std::dec;
        return out.str();
    }

    /// `upper` stands above `lower` in the X server's tree and in the window manager's list.
    void expectAbove(XStacking& x, const Client& upper, const Client& lower, const std::string& what) {
        EXPECT_GT(x.stackingPlace(upper.window), x.stackingPlace(lower.window)) << what << described(x);
        const auto list = x.managedStacking();
        if (!list.empty()) {
            const auto place = [&](Window w) { return std::find(list.begin(), list.end(), w) - list.begin(); };
            EXPECT_GT(place(upper.window), place(lower.window)) << what << ": the window manager's list" << described(x);
        }
    }

    /// `window` has the keyboard, and is the active window where a window manager runs.
    void expectKeyboard(XStacking& x, const Client& window, const std::string& what) {
        EXPECT_EQ(x.focusedClient(), window.window) << what << described(x);
        if (managed()) {
            EXPECT_EQ(x.activeWindow(), window.window) << what << ": the active window" << described(x);
        }
    }

    void expectOnScreen(XStacking& x, const Client& window, const std::string& what) {
        const auto frame = x.frameOf(window.window);
        ASSERT_TRUE(frame) << what;
        EXPECT_GE(frame->x, 0) << what << described(x);
        EXPECT_GE(frame->y, 0) << what << described(x);
        EXPECT_LE(frame->right(), screenWidth) << what << described(x);
        EXPECT_LE(frame->bottom(), screenHeight) << what << described(x);
    }

    void press(std::initializer_list<KeySym> chord) {
        e2e::XDesk desk(screen.display());
        desk.press(chord);
    }

    /// A later start of the program with `arguments`, which hands them to the running one.
    void startSecond(std::vector<std::string> arguments) {
        second = std::make_unique<e2e::ProgramRun>(std::filesystem::path(sandbox::Layout::root) / "window-layers-second",
                                                   ORVANE_PROGRAM, display.busAddress());
        second->showOn(screen.display());
        second->sharesFoldersOf(*program);
        second->setArguments(std::move(arguments));
        second->start();
    }

    std::unique_ptr<e2e::ProgramRun> second;

    /// Opens the settings as a person does from a stage with the keyboard: Ctrl+,.
    std::optional<Client> openSettings(XStacking& x) {
        press({XK_Control_L, XK_comma});
        auto settings = awaitClient(x, isSettings);
        std::this_thread::sleep_for(1500ms);
        return settings;
    }
};

TEST_P(WindowLayers, AComputerArrivingWhileTheSettingsShowComesBeneathThemAndTakesTheKeyboardWhenTheyClose) {
    ASSERT_NO_FATAL_FAILURE(startReturning());
    XStacking x(screen.display());
    auto earlier = startStreamingComputer("window-layers-first.out");
    ASSERT_TRUE(awaitPictures(1)) << "the first computer showed no picture";
    const auto older = awaitClient(x, isFullScreenStage);
    ASSERT_TRUE(older) << described(x);
    std::this_thread::sleep_for(2000ms);
    const auto settings = openSettings(x);
    ASSERT_TRUE(settings) << "Ctrl+, opened no settings" << described(x);

    auto later = startStreamingComputer("window-layers-second.out");
    ASSERT_TRUE(awaitPictures(2)) << "the second computer showed no picture";
    const auto newer =
        awaitClient(x, [&](const Client& c) { return isFullScreenStage(c) && c.window != older->window; });
    ASSERT_TRUE(newer) << "no stage for the second computer" << described(x);
    std::this_thread::sleep_for(3000ms);
    std::cout << desktop() << ", the second computer's picture arrived over the settings:" << described(x) << "\n";
    ASSERT_TRUE(shoot("window-layers-arrival-" + desktop()));
    expectAbove(x, *settings, *newer, "the settings stand over the new stage");
    expectAbove(x, *newer, *older, "the new stage comes above the older one");
    expectKeyboard(x, *settings, "the settings keep the keyboard");

    press({XK_Escape});
    ASSERT_TRUE(sandbox::eventually([&] { return !awaitClient(x, isSettings, 100ms); }, 5s))
        << "Escape did not close the settings" << described(x);
    std::this_thread::sleep_for(1500ms);
    std::cout << desktop() << ", the settings closed:" << described(x) << "\n";
    ASSERT_TRUE(shoot("window-layers-arrival-closed-" + desktop()));
    expectAbove(x, *newer, *older, "the new computer is the one seen");
    expectKeyboard(x, *newer, "the new computer's stage has the keyboard");
}

TEST_P(WindowLayers, ASmallWindowStandsAboveAFullScreenStageAndTheSettingsAboveTheStagesWithTheKeyboard) {
    ASSERT_NO_FATAL_FAILURE(startReturning());
    XStacking x(screen.display());
    auto full = startStreamingComputer("window-layers-full.out");
    ASSERT_TRUE(awaitPictures(1)) << "the first computer showed no picture";
    const auto stage = awaitClient(x, isFullScreenStage);
    ASSERT_TRUE(stage) << described(x);
    std::this_thread::sleep_for(2000ms);
    auto small = startStreamingComputer("window-layers-pip.out", {"--placement", "pip"});
    ASSERT_TRUE(awaitPictures(2)) << "the second computer showed no picture";
    const auto pip = awaitClient(x, isSmallWindow, 20s);
    ASSERT_TRUE(pip) << "no picture-in-picture window" << described(x);
    std::this_thread::sleep_for(2500ms);
    std::cout << desktop() << ", a small window beside a full-screen stage:" << described(x) << "\n";
    ASSERT_TRUE(shoot("window-layers-pip-over-stage-" + desktop()));
    expectAbove(x, *pip, *stage, "the small window stands above the full-screen stage");

    // The full-screen stage has the keyboard: Ctrl+, there opens the settings over the stages.
    const auto shown = awaitClient(x, isFullScreenStage);
    ASSERT_TRUE(shown);
    x.activate(shown->window);
    std::this_thread::sleep_for(800ms);
    const auto settings = openSettings(x);
    ASSERT_TRUE(settings) << "Ctrl+, opened no settings" << described(x);
    std::this_thread::sleep_for(1500ms);
    std::cout << desktop() << ", the settings over them:" << described(x) << "\n";
    ASSERT_TRUE(shoot("window-layers-settings-over-stages-" + desktop()));
    expectAbove(x, *settings, *stage, "the settings stand over the full-screen stage");
    expectKeyboard(x, *settings, "the settings have the keyboard");
    expectAbove(x, *pip, *stage, "the small window stays above the full-screen stage");
    expectOnScreen(x, *settings, "the settings");
}

TEST_P(WindowLayers, TheQuitPromptWithOnlyASmallWindowShowingLiesWhollyOnTheScreen) {
    ASSERT_NO_FATAL_FAILURE(startReturning());
    XStacking x(screen.display());
    auto small = startStreamingComputer("window-layers-quit.out", {"--placement", "pip"});
    ASSERT_TRUE(awaitPictures(1)) << "the computer showed no picture";
    const auto pip = awaitClient(x, isSmallWindow, 20s);
    ASSERT_TRUE(pip) << "no picture-in-picture window" << described(x);
    std::this_thread::sleep_for(2000ms);

    // Quit asked from outside (a second start with --quit): the prompt asks first.
    startSecond({"--quit"});
    const auto prompt =
        awaitClient(x, [&](const Client& c) { return c.window != pip->window && !isFullScreenStage(c) && !isSettings(c) &&
                                                     c.width >= 200 && c.height >= 100; });
    ASSERT_TRUE(prompt) << "no quit prompt" << described(x);
    std::this_thread::sleep_for(1500ms);
    std::cout << desktop() << ", the quit prompt over the small window:" << described(x) << "\n";
    ASSERT_TRUE(shoot("window-layers-quit-prompt-" + desktop()));
    const auto placed = x.clientOf(program->pid(), [&](const Client& c) { return c.window == prompt->window; });
    ASSERT_TRUE(placed);
    expectOnScreen(x, *placed, "the quit prompt");
    expectAbove(x, *placed, *pip, "the quit prompt stands above the small window");
    // Cancelled, the program goes on.
    press({XK_Escape});
    std::this_thread::sleep_for(1500ms);
    EXPECT_FALSE(program->process().poll()) << "the program quit although the prompt was cancelled";
}

TEST_P(WindowLayers, TheSettingsOpenedWhileTheDesktopControlQuestionWaitsStandBeneathIt) {
    ASSERT_NO_FATAL_FAILURE(startReturning());
    XStacking x(screen.display());
    // A sealed computer whose key nobody approved yet: the display asks the person.
    auto asking = startStreamingComputer("window-layers-control.out",
                                         {"--sealed", "--identity-seed", std::string(64, 'c'), "--desktop-control"});
    ASSERT_TRUE(awaitPictures(1)) << "the computer showed no picture";
    const auto question = awaitClient(x, [&](const Client& c) { return !isSettings(c) && x.isDialog(c.window); }, 20s);
    ASSERT_TRUE(question) << "no desktop-control question" << described(x);
    std::this_thread::sleep_for(1500ms);

    startSecond({"--settings"});
    const auto settings = awaitClient(x, isSettings);
    ASSERT_TRUE(settings) << "--settings opened no settings" << described(x);
    std::this_thread::sleep_for(2000ms);
    std::cout << desktop() << ", the settings opened while the question waits:" << described(x) << "\n";
    ASSERT_TRUE(shoot("window-layers-question-settings-" + desktop()));
    expectAbove(x, *question, *settings, "the question stands over the settings");
    expectKeyboard(x, *settings, "the settings opened have the keyboard");
    for (const auto& other : x.clientsOf(program->pid())) {
        if (other.viewable && other.window != question->window && !isSettings(other)) {
            expectAbove(x, *question, other, "the question stands over every stage window, the small one too");
        }
        if (isFullScreenStage(other)) {
            expectAbove(x, *settings, other, "the settings stand over every full-screen stage");
        }
    }
    expectOnScreen(x, *question, "the question");
    expectOnScreen(x, *settings, "the settings");
}

INSTANTIATE_TEST_SUITE_P(Desktops, WindowLayers, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "underOpenbox" : "withoutWindowManager"; });

} // namespace
} // namespace ov::window_layers_on_screen_test
