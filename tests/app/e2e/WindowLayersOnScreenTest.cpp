// How the program's windows stand over one another, read from the X server on a 1280 x 800 and a
// 1920 x 1080 screen, under openbox and without a window manager: a computer that arrives while the
// settings show gets its stage beneath them and above the stage already there, and takes the
// keyboard when they close; a picture-in-picture window stands above a full-screen stage; the
// settings opened over the stages stand above them with the keyboard, and beneath the
// desktop-control question; a stage that returns to full screen when its desktop control ends comes
// beneath the settings, which keep the keyboard; the quit prompt with only a small window showing
// lies wholly on the screen; a layout chosen while the stages are hidden waits for the next computer,
// whose arrival shows every picture in one window; the desktop-control question keeps one size; and a
// small window stays above another program's window raised over it, stays where it is when the
// person minimises another computer's stage, goes with the program's Hide and comes back with it;
// and the settings keep their top edge when the Advanced page, grown by two computers' rows, opens.

#include "app/e2e/ProgramOnScreen.h"
#include "app/e2e/ScreenDesks.h"
#include "app/e2e/XDesk.h"
#include "app/e2e/XOtherProgram.h"
#include "app/e2e/XStacking.h"
#include "text/SettingsWording.h"

#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <sstream>
#include <vector>

namespace ov::window_layers_on_screen_test {
namespace {

using namespace std::chrono_literals;
using e2e::XStacking;
using Client = XStacking::Client;

bool isSettings(const Client& c) {
    for (const auto tab : {SettingsTab::general, SettingsTab::permissions, SettingsTab::advanced, SettingsTab::about}) {
        if (c.title == SettingsWording::windowTitle(tab)) {
            return true;
        }
    }
    return false;
}

using e2e::Desk;

class WindowLayers : public e2e::ProgramOnScreen, public ::testing::WithParamInterface<Desk> {
protected:
    WindowLayers() : ProgramOnScreen("window-layers-on-screen", GetParam().screenSize()) {}

    bool managed() const { return GetParam().managed; }
    int screenWidth() const { return GetParam().width; }
    int screenHeight() const { return GetParam().height; }
    std::string desktop() const {
        return std::string(managed() ? "openbox-" : "bare-") + std::to_string(screenWidth()) + "x" +
               std::to_string(screenHeight());
    }
    bool isFullScreenStage(const Client& c) const {
        return c.viewable && !isSettings(c) && c.width == screenWidth() && c.height == screenHeight();
    }
    bool isSmallWindow(const Client& c) const {
        return c.viewable && !isSettings(c) && c.width < screenWidth() / 2 && c.height < screenHeight() / 2;
    }
    auto fullScreenStage() const {
        return [this](const Client& c) { return isFullScreenStage(c); };
    }
    auto smallWindow() const {
        return [this](const Client& c) { return isSmallWindow(c); };
    }

    /// Starts the program with a returning user's profile; with `approvedSeed`, one in which the
    /// user allowed the computer of that identity seed to control this desktop.
    void startReturning(const std::string& approvedSeed = {}) {
        if (!managed()) {
            manager.stop();
        }
        if (approvedSeed.empty()) {
            program->writeReturningProfile();
        } else {
            program->writeProfileApprovingComputer(approvedSeed);
        }
        program->start();
        ASSERT_TRUE(program->waitForLog("Advertisement: registered(")) << "the display was not advertised";
    }

    /// A computer that finds the display, greets it and streams a small moving picture for two
    /// minutes, with `options` besides.
    std::unique_ptr<sandbox::ChildProcess> startStreamingComputer(const std::string& outputName,
                                                                  const std::vector<std::string>& options = {}) {
        return streamingTestComputer(outputName, options);
    }

    /// Waits until the program has shown `count` first pictures.
    bool awaitPictures(std::size_t count) {
        return sandbox::eventually([&] { return e2e::occurrences(program->log(), "first frame ") >= count; }, 30s);
    }

    template <class Match>
    std::optional<Client> awaitClient(XStacking& x, Match matches, std::chrono::milliseconds timeout = 10s) {
        return awaitShownClient(x, matches, timeout);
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
            if (const auto owner = x.transientFor(c.window)) {
                out << " transient for 0x" << std::hex << *owner << std::dec;
            }
        }
        out << "\n  _NET_CLIENT_LIST_STACKING";
        for (const Window w : x.managedStacking()) {
            out << " 0x" << std::hex << w << std::dec;
        }
        out << "\n  focus 0x" << std::hex << x.focusedClient() << ", _NET_ACTIVE_WINDOW 0x" << x.activeWindow()
            << std::dec;
        return out.str();
    }

    /// `upper` stands above `lower` in the X server's tree, and in the window manager's list where
    /// it manages both (the small window is the program's to stack).
    void expectAbove(XStacking& x, const Client& upper, const Client& lower, const std::string& what) {
        EXPECT_GT(x.stackingPlace(upper.window), x.stackingPlace(lower.window)) << what << described(x);
        const auto list = x.managedStacking();
        const auto upperAt = std::find(list.begin(), list.end(), upper.window);
        const auto lowerAt = std::find(list.begin(), list.end(), lower.window);
        if (upperAt != list.end() && lowerAt != list.end()) {
            EXPECT_GT(upperAt, lowerAt) << what << ": the window manager's list" << described(x);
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
        EXPECT_LE(frame->right(), screenWidth()) << what << described(x);
        EXPECT_LE(frame->bottom(), screenHeight()) << what << described(x);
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

    /// Computers streaming in full screen, one after the other: each stage shown before the next
    /// computer comes; their stages, oldest first, with what is already in `stages`.
    /// With `typedInto`, the person types a key into each stage as it comes with the keyboard: the
    /// stage is in use (one that only holds the keyboard is not), and the next comes beneath it.
    void addFullScreenComputers(XStacking& x, std::size_t count,
                                std::vector<std::unique_ptr<sandbox::ChildProcess>>& computers,
                                std::vector<Client>& stages, bool typedInto = false) {
        for (std::size_t index = 0; index < count; ++index) {
            computers.push_back(
                startStreamingComputer("window-layers-stage-" + std::to_string(computers.size() + 1) + ".out"));
            ASSERT_TRUE(awaitPictures(computers.size())) << "computer " << computers.size() << " showed no picture";
            const auto stage = awaitClient(x, [&](const Client& c) {
                return isFullScreenStage(c) && std::none_of(stages.begin(), stages.end(),
                                                            [&](const Client& s) { return s.window == c.window; });
            });
            ASSERT_TRUE(stage) << "no stage for computer " << computers.size() << described(x);
            stages.push_back(*stage);
            std::this_thread::sleep_for(2000ms);
            if (typedInto && x.focusedClient() == stage->window) {
                ASSERT_TRUE(e2e::pressKeyWithXTest(screen.display(), XK_Shift_L));
            }
        }
    }

    /// Gives `stage` the keyboard as a panel's button would, and lets the window manager settle.
    void activateStage(XStacking& x, const Client& stage) {
        x.activate(stage.window);
        ASSERT_TRUE(sandbox::eventually([&] { return x.focusedClient() == stage.window; }, 5s))
            << "the stage did not take the keyboard" << described(x);
        std::this_thread::sleep_for(1500ms);
    }

    /// The small window above every one of `stages`, in `readings` readings half a second apart.
    void expectSmallWindowOnTop(XStacking& x, const Client& pip, const std::vector<Client>& stages, int readings,
                                const std::string& what) {
        for (int reading = 0; reading < readings; ++reading) {
            for (const auto& stage : stages) {
                expectAbove(x, pip, stage, what + ", reading " + std::to_string(reading + 1));
            }
            if (reading + 1 < readings) {
                std::this_thread::sleep_for(500ms);
            }
        }
    }

    /// The settings above every one of `stages` with the keyboard, and the small window above the
    /// stages.
    void expectSettingsOnTopWithTheKeyboard(XStacking& x, const Client& settings, const Client& pip,
                                            const std::vector<Client>& stages, const std::string& what) {
        for (const auto& stage : stages) {
            expectAbove(x, settings, stage, what + ": the settings stand over every stage");
            expectAbove(x, pip, stage, what + ": the small window stands over every stage");
        }
        expectKeyboard(x, settings, what + ": the settings keep the keyboard");
    }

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
    const auto older = awaitClient(x, fullScreenStage());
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
    const auto stage = awaitClient(x, fullScreenStage());
    ASSERT_TRUE(stage) << described(x);
    std::this_thread::sleep_for(2000ms);
    auto small = startStreamingComputer("window-layers-pip.out", {"--placement", "pip"});
    ASSERT_TRUE(awaitPictures(2)) << "the second computer showed no picture";
    const auto pip = awaitClient(x, smallWindow(), 20s);
    ASSERT_TRUE(pip) << "no picture-in-picture window" << described(x);
    std::this_thread::sleep_for(2500ms);
    std::cout << desktop() << ", a small window beside a full-screen stage:" << described(x) << "\n";
    ASSERT_TRUE(shoot("window-layers-pip-over-stage-" + desktop()));
    expectAbove(x, *pip, *stage, "the small window stands above the full-screen stage");

    // The full-screen stage has the keyboard: Ctrl+, there opens the settings over the stages.
    const auto shown = awaitClient(x, fullScreenStage());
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
    const auto pip = awaitClient(x, smallWindow(), 20s);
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

TEST_P(WindowLayers, AStageBackInFullScreenWhenItsDesktopControlEndsComesBeneathTheSettingsWhichKeepTheKeyboard) {
    // A computer the person allowed before: it proves its key and is given control at once, which
    // puts its stage in the small window; its link is then lost while the settings show.
    const std::string seed(64, 'e');
    ASSERT_NO_FATAL_FAILURE(startReturning(seed));
    XStacking x(screen.display());
    auto controlling = startStreamingComputer("window-layers-control-ends.out",
                                              {"--sealed", "--identity-seed", seed, "--files", "--files-seed", seed,
                                               "--desktop-control"});
    ASSERT_TRUE(awaitPictures(1)) << "the computer showed no picture";
    ASSERT_TRUE(program->waitForLog("starts: approved earlier", 20s)) << "desktop control was not given";
    const auto pip = awaitClient(x, smallWindow(), 20s);
    ASSERT_TRUE(pip) << "desktop control put the stage in no small window" << described(x);
    std::this_thread::sleep_for(1500ms);
    startSecond({"--settings"});
    const auto settings = awaitClient(x, isSettings);
    ASSERT_TRUE(settings) << "--settings opened no settings" << described(x);
    std::this_thread::sleep_for(2000ms);
    expectKeyboard(x, *settings, "the settings opened have the keyboard");

    ::kill(controlling->pid(), SIGKILL);
    const auto back = awaitClient(x, fullScreenStage(), 30s);
    ASSERT_TRUE(back) << "the stage did not return to full screen when control ended" << described(x);
    std::this_thread::sleep_for(2500ms);
    std::cout << desktop() << ", desktop control ended while the settings show:" << described(x) << "\n";
    ASSERT_TRUE(shoot("window-layers-control-ended-" + desktop()));
    expectAbove(x, *settings, *back, "the settings stand over the stage back in full screen");
    expectKeyboard(x, *settings, "the settings keep the keyboard");

    press({XK_Escape});
    EXPECT_TRUE(sandbox::eventually([&] { return !awaitClient(x, isSettings, 100ms); }, 5s))
        << "Escape did not close the settings" << described(x);
}

TEST_P(WindowLayers, ALayoutChosenWhileTheStagesAreHiddenWaitsForTheNextComputerWhosePicturesThenShow) {
    ASSERT_NO_FATAL_FAILURE(startReturning());
    XStacking x(screen.display());
    std::vector<std::unique_ptr<sandbox::ChildProcess>> computers;
    for (int index = 1; index <= 3; ++index) {
        computers.push_back(startStreamingComputer("window-layers-layout-" + std::to_string(index) + ".out"));
        ASSERT_TRUE(awaitPictures(static_cast<std::size_t>(index))) << "computer " << index << " showed no picture";
    }
    const auto stageWindows = [&] {
        std::vector<Window> windows;
        for (const auto& c : x.clientsOf(program->pid())) {
            if (!isSettings(c) && c.width == screenWidth() && c.height == screenHeight()) {
                windows.push_back(c.window);
            }
        }
        std::sort(windows.begin(), windows.end());
        return windows;
    };
    ASSERT_TRUE(sandbox::eventually([&] { return stageWindows().size() == 3; }, 10s))
        << "each computer in a window of its own" << described(x);
    const auto separate = stageWindows();
    std::this_thread::sleep_for(1500ms);

    // Under a window manager Ctrl+H hides (minimises) the program, and the settings come back
    // through a later start; without one there is nothing to minimise to, and the stages stay.
    const auto hide = [&](const char* what) {
        if (!managed() || !awaitClient(x, fullScreenStage(), 500ms)) {
            return;
        }
        press({XK_Control_L, XK_h});
        ASSERT_TRUE(sandbox::eventually([&] { return !awaitClient(x, fullScreenStage(), 100ms); }, 5s))
            << "Ctrl+H did not hide the stages " << what << described(x);
        std::this_thread::sleep_for(1000ms);
    };
    ASSERT_NO_FATAL_FAILURE(hide("with three computers"));
    startSecond({"--settings"});
    const auto general = awaitClient(x, isSettings);
    ASSERT_TRUE(general) << "--settings opened no settings" << described(x);
    std::this_thread::sleep_for(1500ms);
    e2e::XDesk desk(screen.display());
    const auto opened = desk.windowTitled(SettingsWording::windowTitle(SettingsTab::general));
    ASSERT_TRUE(opened) << described(x);
    // The toolbar's third tab, then the layout chooser's second tile, below the page's header.
    desk.clickAt(opened->x + opened->width / 2 + 33, opened->y + 35);
    const auto advanced = desk.awaitWindow(SettingsWording::windowTitle(SettingsTab::advanced), 5s);
    ASSERT_TRUE(advanced) << "the Advanced tab did not open" << described(x);
    std::this_thread::sleep_for(1500ms);
    const auto page = desk.windowTitled(SettingsWording::windowTitle(SettingsTab::advanced));
    ASSERT_TRUE(page);
    expectOnScreen(x, *awaitClient(x, isSettings), "the Advanced page, grown by three computers' rows");
    desk.clickAt(page->x + page->width * 3 / 4, page->y + 187);
    std::this_thread::sleep_for(2000ms);
    std::cout << desktop() << ", side by side chosen while three computers show:" << described(x) << "\n";
    ASSERT_TRUE(shoot("window-layers-layout-chosen-" + desktop()));
    EXPECT_EQ(stageWindows(), separate) << "the layout changed before a computer connected" << described(x);

    press({XK_Escape});
    ASSERT_TRUE(sandbox::eventually([&] { return !awaitClient(x, isSettings, 100ms); }, 5s))
        << "Escape did not close the settings" << described(x);
    ASSERT_NO_FATAL_FAILURE(hide("once the settings closed"));
    EXPECT_EQ(stageWindows(), separate) << "the layout changed before a computer connected" << described(x);

    // The next computer brings the layout in: every picture in one window, which shows.
    computers.push_back(startStreamingComputer("window-layers-layout-4.out"));
    ASSERT_TRUE(awaitPictures(4)) << "the fourth computer showed no picture";
    const auto shown = awaitClient(x, fullScreenStage(), 15s);
    ASSERT_TRUE(shown) << "the pictures stayed hidden" << described(x);
    std::this_thread::sleep_for(2500ms);
    std::cout << desktop() << ", side by side once the fourth computer connected:" << described(x) << "\n";
    const auto shot = shoot("window-layers-layout-taken-" + desktop());
    ASSERT_TRUE(shot);
    int viewable = 0;
    for (const auto& c : x.clientsOf(program->pid())) {
        viewable += isFullScreenStage(c) ? 1 : 0;
    }
    EXPECT_EQ(viewable, 1) << "the four computers share one window" << described(x);
    // Four tiles side by side: each quarter of the screen's middle row shows a picture, not black.
    for (int tile = 0; tile < 4; ++tile) {
        int lit = 0;
        const int left = tile * shot->width / 4;
        for (int xx = left; xx < left + shot->width / 4; ++xx) {
            const auto c = shot->rgb(xx, shot->height / 2);
            lit += (c[0] + c[1] + c[2] > 60) ? 1 : 0;
        }
        EXPECT_GT(lit, shot->width / 16) << "tile " << tile << " shows no picture";
    }

    // The Advanced page with four computers' rows, and again once Show Logs' alert (no file
    // manager here) is closed: wholly on the screen.
    startSecond({"--settings"});
    ASSERT_TRUE(awaitClient(x, isSettings)) << "--settings opened no settings" << described(x);
    std::this_thread::sleep_for(1500ms);
    if (!desk.windowTitled(SettingsWording::windowTitle(SettingsTab::advanced))) {
        const auto reopened = desk.windowTitled(SettingsWording::windowTitle(SettingsTab::general));
        ASSERT_TRUE(reopened) << described(x);
        desk.clickAt(reopened->x + reopened->width / 2 + 33, reopened->y + 35);
        ASSERT_TRUE(desk.awaitWindow(SettingsWording::windowTitle(SettingsTab::advanced), 5s)) << described(x);
        std::this_thread::sleep_for(1500ms);
    }
    const auto four = desk.windowTitled(SettingsWording::windowTitle(SettingsTab::advanced));
    ASSERT_TRUE(four);
    expectOnScreen(x, *awaitClient(x, isSettings), "the Advanced page with four computers");
    // Show Logs stands first in the row of buttons at the page's foot.
    desk.clickAt(four->x + 207, four->y + four->height - 56);
    std::this_thread::sleep_for(2000ms);
    ASSERT_TRUE(shoot("window-layers-show-logs-" + desktop()));
    press({XK_Escape});
    std::this_thread::sleep_for(1500ms);
    std::cout << desktop() << ", the Advanced page with four computers, Show Logs' alert closed:" << described(x)
              << "\n";
    ASSERT_TRUE(shoot("window-layers-four-computers-advanced-" + desktop()));
    const auto after = awaitClient(x, isSettings);
    ASSERT_TRUE(after) << "the settings went with the alert" << described(x);
    expectOnScreen(x, *after, "the Advanced page with four computers, Show Logs' alert closed");
}

TEST_P(WindowLayers, ASmallWindowBesideTwoFullScreenStagesStandsAboveBothWhicheverHasTheKeyboard) {
    ASSERT_NO_FATAL_FAILURE(startReturning());
    XStacking x(screen.display());
    std::vector<std::unique_ptr<sandbox::ChildProcess>> computers;
    std::vector<Client> stages;
    ASSERT_NO_FATAL_FAILURE(addFullScreenComputers(x, 2, computers, stages, true));
    // The older stage had the keyboard and the person's key when the newer computer's picture
    // came: it keeps the keyboard, and the newer stage came beneath it.
    expectKeyboard(x, stages[0], "the older stage, in use, keeps the keyboard");
    expectAbove(x, stages[0], stages[1], "the newer stage came beneath the stage in use");

    computers.push_back(startStreamingComputer("window-layers-beside-pip.out", {"--placement", "pip"}));
    ASSERT_TRUE(awaitPictures(3)) << "the third computer showed no picture";
    const auto pip = awaitClient(x, smallWindow(), 20s);
    ASSERT_TRUE(pip) << "no picture-in-picture window" << described(x);
    std::this_thread::sleep_for(2000ms);
    std::cout << desktop() << ", a small window beside two full-screen stages:" << described(x) << "\n";
    ASSERT_TRUE(shoot("window-layers-pip-beside-two-" + desktop()));
    expectSmallWindowOnTop(x, *pip, stages, 6, "the small window stands above both full-screen stages");
    expectKeyboard(x, stages[0], "the stage in use keeps the keyboard");

    if (managed()) {
        // The keyboard goes to the newer stage (as a panel's button gives it), and back to the
        // older one: the small window stays above both.
        ASSERT_NO_FATAL_FAILURE(activateStage(x, stages[1]));
        std::cout << desktop() << ", the newer stage with the keyboard:" << described(x) << "\n";
        ASSERT_TRUE(shoot("window-layers-pip-beside-newer-" + desktop()));
        expectSmallWindowOnTop(x, *pip, stages, 4, "the small window stands above both, the newer one active");
        expectKeyboard(x, stages[1], "the newer stage keeps the keyboard");
        ASSERT_NO_FATAL_FAILURE(activateStage(x, stages[0]));
        expectSmallWindowOnTop(x, *pip, stages, 4, "the small window stands above both, the older one active again");

        // Another program's window over the small window, with the keyboard: the small window
        // stands above it again, and the other program keeps the keyboard. Sent back and raised
        // again, with no change of keyboard, the small window follows again.
        const auto pipFrame = x.frameOf(pip->window);
        ASSERT_TRUE(pipFrame);
        e2e::XOtherProgram notes(screen.display());
        ASSERT_TRUE(notes.isOpen());
        const Window other = notes.open("Notes", pipFrame->x - 100, pipFrame->y - 100, 400, 300);
        x.activate(other);
        ASSERT_TRUE(sandbox::eventually([&] { return x.focusedClient() == other; }, 5s))
            << "the other program did not take the keyboard" << described(x);
        const auto pipOverOther = [&] { return x.stackingPlace(pip->window) > x.stackingPlace(other); };
        EXPECT_TRUE(sandbox::eventually(pipOverOther, 2s)) << "the small window stays beneath another program's window"
                                                            << described(x);
        std::this_thread::sleep_for(1500ms);
        notes.lowerAndRaise();
        EXPECT_TRUE(sandbox::eventually(pipOverOther, 2s))
            << "the small window stays beneath another program's window raised again" << described(x);
        std::cout << desktop() << ", another program's window beneath the small window:" << described(x) << "\n";
        ASSERT_TRUE(shoot("window-layers-pip-over-another-program-" + desktop()));
        EXPECT_EQ(x.focusedClient(), other) << "the other program lost the keyboard" << described(x);
        notes.close();
        ASSERT_NO_FATAL_FAILURE(activateStage(x, stages[1]));

        // The small window shows another computer than the stage with the keyboard, and belongs to
        // neither stage: minimised by the person (as a panel's button does), that stage goes alone,
        // and the small window stays where it was, shown at every reading, above the stage still
        // shown.
        const auto placed = x.frameOf(pip->window);
        ASSERT_TRUE(placed);
        for (const auto& stage : stages) {
            EXPECT_NE(x.transientFor(pip->window), std::optional<Window>(stage.window))
                << "the small window belongs to another computer's stage" << described(x);
        }
        x.iconify(stages[1].window);
        int readings = 0;
        int hidden = 0;
        for (const auto end = std::chrono::steady_clock::now() + 2s; std::chrono::steady_clock::now() < end;
             std::this_thread::sleep_for(20ms)) {
            ++readings;
            const auto still = x.clientOf(program->pid(), [&](const Client& c) { return c.window == pip->window; });
            if (!still || !still->viewable || x.wmState(pip->window) == IconicState ||
                x.hasState(pip->window, "_NET_WM_STATE_HIDDEN")) {
                ++hidden;
            }
        }
        EXPECT_EQ(x.wmState(stages[1].window), IconicState) << "the window manager did not minimise the newer stage"
                                                              << described(x);
        std::cout << desktop() << ", the newer stage minimised (" << readings << " readings):" << described(x) << "\n";
        ASSERT_TRUE(shoot("window-layers-pip-beside-minimised-" + desktop()));
        EXPECT_EQ(hidden, 0) << "the small window went with another computer's stage in " << hidden << " of "
                             << readings << " readings" << described(x);
        const auto now = x.frameOf(pip->window);
        ASSERT_TRUE(now);
        EXPECT_EQ(now->x, placed->x) << "the small window moved";
        EXPECT_EQ(now->y, placed->y) << "the small window moved";
        expectAbove(x, *pip, stages[0], "the small window stands above the stage still shown");

        // Hide (Ctrl+H in the stage with the keyboard) puts the small window away with the stages;
        // a later start brings it back where it was, above them.
        activateStage(x, stages[0]);
        press({XK_Control_L, XK_h});
        const auto pipShown = [&] {
            const auto c = x.clientOf(program->pid(), [&](const Client& w) { return w.window == pip->window; });
            return c && c->viewable;
        };
        EXPECT_TRUE(sandbox::eventually([&] { return x.wmState(stages[0].window) == IconicState && !pipShown(); }, 5s))
            << "Hide left a window of the program shown" << described(x);
        std::this_thread::sleep_for(1000ms);
        EXPECT_FALSE(pipShown()) << "the small window came back by itself" << described(x);
        startSecond({});
        EXPECT_TRUE(sandbox::eventually([&] { return pipShown() && x.wmState(stages[0].window) == NormalState; }, 10s))
            << "a later start did not bring the windows back" << described(x);
        std::this_thread::sleep_for(1500ms);
        std::cout << desktop() << ", hidden and brought back:" << described(x) << "\n";
        ASSERT_TRUE(shoot("window-layers-pip-beside-back-" + desktop()));
        const auto back = x.frameOf(pip->window);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->x, placed->x) << "the small window came back elsewhere";
        EXPECT_EQ(back->y, placed->y) << "the small window came back elsewhere";
        expectAbove(x, *pip, stages[0], "the small window is back above the stage");
    }
}

TEST_P(WindowLayers, TheSettingsStayAboveTwoAndThreeFullScreenStagesWithTheKeyboardWhenTheirDialogsClose) {
    ASSERT_NO_FATAL_FAILURE(startReturning());
    XStacking x(screen.display());
    std::vector<std::unique_ptr<sandbox::ChildProcess>> computers;
    std::vector<Client> stages;
    ASSERT_NO_FATAL_FAILURE(addFullScreenComputers(x, 2, computers, stages));
    computers.push_back(startStreamingComputer("window-layers-dialogs-pip.out", {"--placement", "pip"}));
    ASSERT_TRUE(awaitPictures(3)) << "the small window's computer showed no picture";
    const auto pip = awaitClient(x, smallWindow(), 20s);
    ASSERT_TRUE(pip) << "no picture-in-picture window" << described(x);
    std::this_thread::sleep_for(1500ms);

    // The settings on their Advanced page.
    startSecond({"--settings"});
    ASSERT_TRUE(awaitClient(x, isSettings)) << "--settings opened no settings" << described(x);
    std::this_thread::sleep_for(1500ms);
    e2e::XDesk desk(screen.display());
    const auto general = desk.windowTitled(SettingsWording::windowTitle(SettingsTab::general));
    ASSERT_TRUE(general) << described(x);
    desk.clickAt(general->x + general->width / 2 + 33, general->y + 35);
    ASSERT_TRUE(desk.awaitWindow(SettingsWording::windowTitle(SettingsTab::advanced), 5s))
        << "the Advanced tab did not open" << described(x);
    std::this_thread::sleep_for(1500ms);
    const auto settings = awaitClient(x, isSettings);
    ASSERT_TRUE(settings);
    expectSettingsOnTopWithTheKeyboard(x, *settings, *pip, stages, "the Advanced page opened");

    const auto closeEachDialog = [&](const std::string& when) {
        const auto page = desk.windowTitled(SettingsWording::windowTitle(SettingsTab::advanced));
        ASSERT_TRUE(page) << described(x);
        // The row of buttons at the page's foot: Show Logs, Export Diagnostics…, Reset All Settings….
        const int row = page->y + page->height - 56;
        const struct {
            const char* name;
            int x;
            KeySym closing;
        } dialogs[] = {{"reset-question", page->x + 470, XK_Escape}, {"show-logs-alert", page->x + 207, XK_Return}};
        for (const auto& dialog : dialogs) {
            const std::string what = when + ", the " + dialog.name + " closed";
            desk.clickAt(dialog.x, row);
            const auto shown = awaitClient(x, [&](const Client& c) { return !isSettings(c) && x.isDialog(c.window); }, 5s);
            ASSERT_TRUE(shown) << "no " << dialog.name << " " << when << described(x);
            std::this_thread::sleep_for(1000ms);
            ASSERT_TRUE(shoot("window-layers-" + std::string(dialog.name) + "-" + std::to_string(stages.size()) +
                              "-stages-" + desktop()));
            press({dialog.closing});
            ASSERT_TRUE(sandbox::eventually(
                [&] { return !x.clientOf(program->pid(), [&](const Client& c) { return c.viewable && c.window == shown->window; }); },
                5s))
                << "the " << dialog.name << " did not close" << described(x);
            std::this_thread::sleep_for(1500ms);
            std::cout << desktop() << ", " << what << ":" << described(x) << "\n";
            ASSERT_TRUE(shoot("window-layers-" + std::string(dialog.name) + "-closed-" + std::to_string(stages.size()) +
                              "-stages-" + desktop()));
            const auto after = awaitClient(x, isSettings);
            ASSERT_TRUE(after) << "the settings went with the dialog" << described(x);
            expectSettingsOnTopWithTheKeyboard(x, *after, *pip, stages, what);
        }
    };
    ASSERT_NO_FATAL_FAILURE(closeEachDialog("with two full-screen stages"));

    // A third computer's stage comes beneath the settings; the dialogs again.
    ASSERT_NO_FATAL_FAILURE(addFullScreenComputers(x, 1, computers, stages));
    std::this_thread::sleep_for(1000ms);
    expectSettingsOnTopWithTheKeyboard(x, *settings, *pip, stages, "a third stage came");
    ASSERT_NO_FATAL_FAILURE(closeEachDialog("with three full-screen stages"));
}

TEST_P(WindowLayers, TheSettingsKeepTheirTopEdgeWhenTheAdvancedPageGrowsThem) {
    // Two computers' rows make the Advanced page the tallest; the tabs stay under the pointer.
    ASSERT_NO_FATAL_FAILURE(startReturning());
    XStacking x(screen.display());
    std::vector<std::unique_ptr<sandbox::ChildProcess>> computers;
    std::vector<Client> stages;
    ASSERT_NO_FATAL_FAILURE(addFullScreenComputers(x, 2, computers, stages));
    startSecond({"--settings"});
    const auto settings = awaitClient(x, isSettings);
    ASSERT_TRUE(settings) << "--settings opened no settings" << described(x);
    std::this_thread::sleep_for(1500ms);
    e2e::XDesk desk(screen.display());
    const auto general = desk.windowTitled(SettingsWording::windowTitle(SettingsTab::general));
    ASSERT_TRUE(general) << described(x);
    const auto before = x.frameOf(settings->window);
    ASSERT_TRUE(before);
    desk.clickAt(general->x + general->width / 2 + 33, general->y + 35);
    ASSERT_TRUE(desk.awaitWindow(SettingsWording::windowTitle(SettingsTab::advanced), 5s))
        << "the Advanced tab did not open" << described(x);
    std::this_thread::sleep_for(1500ms);
    ASSERT_TRUE(shoot("window-layers-settings-advanced-top-" + desktop()));
    const auto after = x.frameOf(settings->window);
    ASSERT_TRUE(after);
    std::cout << desktop() << ", the settings from General (" << before->y << ", " << before->height
              << " high) to Advanced (" << after->y << ", " << after->height << " high)" << described(x) << "\n";
    EXPECT_EQ(after->y, before->y) << "the window moved as the Advanced page opened" << described(x);
    EXPECT_GT(after->height, before->height) << "the Advanced page did not grow the window";
    expectOnScreen(x, *awaitClient(x, isSettings), "the Advanced page");
}

/// Every window the program maps on the screen, as the X server tells it: the client with its title
/// and whether it is a dialog, read as it maps (a window that comes and goes at once is caught too).
class MapWatch {
public:
    struct Mapped {
        Window client = 0;
        std::string title;
        bool dialog = false;
    };

    MapWatch(const std::string& display, XStacking& x, pid_t pid)
        : connection_(XOpenDisplay(display.c_str())), x_(x), pid_(pid) {
        if (connection_ != nullptr) {
            XSelectInput(connection_, DefaultRootWindow(connection_), SubstructureNotifyMask);
            XSync(connection_, False);
        }
    }
    ~MapWatch() {
        if (connection_ != nullptr) {
            XCloseDisplay(connection_);
        }
    }
    MapWatch(const MapWatch&) = delete;
    MapWatch& operator=(const MapWatch&) = delete;

    /// Reads what mapped since the last look, for `during` (every 5 ms).
    void watch(std::chrono::milliseconds during) {
        const auto until = std::chrono::steady_clock::now() + during;
        do {
            while (connection_ != nullptr && XPending(connection_) > 0) {
                XEvent event{};
                XNextEvent(connection_, &event);
                if (event.type != MapNotify) {
                    continue;
                }
                // Where a window manager runs, its frame maps on the root with the client inside.
                const Window client = x_.clientAt(event.xmap.window);
                if (const auto c = x_.clientOf(pid_, [&](const Client& each) { return each.window == client; })) {
                    mapped.push_back({client, c->title, x_.isDialog(client)});
                }
            }
            std::this_thread::sleep_for(5ms);
        } while (std::chrono::steady_clock::now() < until);
    }

    std::vector<Mapped> mapped;

private:
    Display* connection_;
    XStacking& x_;
    pid_t pid_;
};

TEST_P(WindowLayers, TheDesktopControlQuestionIsShownOnceWhenItIsAsked) {
    // A computer whose files connection, opened to prove its key, ends at once: the files question
    // it would raise is withdrawn before it shows, and the desktop-control question is the one
    // dialog the program maps.
    ASSERT_NO_FATAL_FAILURE(startReturning());
    XStacking x(screen.display());
    MapWatch maps(screen.display(), x, program->pid());
    auto asking = startStreamingComputer("window-layers-asked-once.out",
                                         {"--sealed", "--identity-seed", std::string(64, 'd'), "--files", "--files-seed", std::string(64, 'd'), "--desktop-control"});
    std::optional<Client> question;
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (!question && std::chrono::steady_clock::now() < until) {
        maps.watch(50ms);
        question = x.clientOf(program->pid(),
                              [&](const Client& c) { return c.viewable && !isSettings(c) && x.isDialog(c.window); });
    }
    ASSERT_TRUE(question) << "no desktop-control question" << described(x);
    maps.watch(3000ms);
    // A question has one size: no frame edge resizes it and the window manager offers no maximise.
    EXPECT_TRUE(x.hasOneSize(question->window)) << "the question can be resized" << described(x);
    if (managed()) {
        for (const char* action :
             {"_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT"}) {
            EXPECT_FALSE(x.allows(question->window, action)) << "the window manager offers " << action << described(x);
        }
        EXPECT_TRUE(x.allows(question->window, "_NET_WM_ACTION_CLOSE")) << "the question cannot be closed";
    }
    ASSERT_TRUE(shoot("window-layers-question-" + desktop()));
    std::ostringstream seen;
    std::size_t dialogs = 0;
    for (const auto& m : maps.mapped) {
        seen << "\n  0x" << std::hex << m.client << std::dec << " \"" << m.title << "\"" << (m.dialog ? " dialog" : "");
        dialogs += m.dialog ? 1 : 0;
    }
    EXPECT_EQ(dialogs, 1U) << "the question maps once, and no other dialog before it; mapped:" << seen.str()
                           << described(x);
    EXPECT_TRUE(x.clientOf(program->pid(), [&](const Client& c) { return c.viewable && c.window == question->window; }))
        << "the question stays until it is answered" << described(x);
}

INSTANTIATE_TEST_SUITE_P(Desktops, WindowLayers, e2e::everyDesk(), e2e::deskName);

} // namespace
} // namespace ov::window_layers_on_screen_test
