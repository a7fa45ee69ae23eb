// The program's windows as a person meets them on a 1280 x 800 screen (some on a 1920 x 1080 one):
// which of them the X server maps, how it stacks them and which has the keyboard, read from the server itself (the tree's order
// and map states, the window manager's stacking list and active window, the input focus). A new
// user sees only the first run's window; closed before the display can be found, the stage offers
// to go on with it; the settings window stays in front when a computer's picture arrives; a stage
// the person hid (from the window manager or the program's own menu) stays hidden while a computer
// is connected; Ctrl+M minimises a full-screen stage that a second start brings back full screen;
// the ways back put the window the person worked in in front; a computer that arrives while the
// settings show any of their pages, on a small or a large screen, gets its window beneath them
// without the keyboard; without a window manager the keyboard stays with the program when its
// settings close; and a window of the program that takes the keyboard from another program's
// window over it (a click on the stage or on the settings, a second start) comes on top with it.

#include "app/e2e/ProgramOnScreen.h"
#include "app/e2e/XDesk.h"
#include "app/e2e/XOtherProgram.h"
#include "app/e2e/XStacking.h"
#include "core/settings/ApplicationState.h"
#include "platform/store/JsonDocumentFile.h"
#include "platform/store/PreferencesDomain.h"
#include "platform/store/StoredValueCoding.h"
#include "text/SettingsWording.h"

#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace ov::window_stacking_on_screen_test {
namespace {

using namespace std::chrono_literals;
using e2e::XStacking;
using Client = XStacking::Client;

constexpr int screenWidth = 1280;
constexpr int screenHeight = 800;

bool isOnboarding(const Client& c) { return c.width == 780 && c.height == 560; }
bool isSettings(const Client& c) { return c.title == SettingsWording::windowTitle(SettingsTab::general); }
/// The settings window on any of its pages.
bool isAnySettings(const Client& c) {
    for (const auto tab : {SettingsTab::general, SettingsTab::permissions, SettingsTab::advanced, SettingsTab::about}) {
        if (c.title == SettingsWording::windowTitle(tab)) {
            return true;
        }
    }
    return false;
}
/// The stage: the program's window as large as the screen (full screen, or covering it before).
bool isStage(const Client& c) {
    return !isOnboarding(c) && !isAnySettings(c) && c.width * c.height >= screenWidth * screenHeight / 2;
}

class WindowStackingOnScreen : public e2e::ProgramOnScreen {
protected:
    explicit WindowStackingOnScreen(std::string size = "1280x800x24")
        : ProgramOnScreen("window-stacking-on-screen", std::move(size)) {}

    /// A profile whose display role finished its first run: the program starts on the stage.
    void giveReturningProfile() {
        ApplicationState state;
        state.role = Role::display;
        state.onboardedRoles = {Role::display};
        state.displayStart = DisplayStartChoice::whenOpened;
        const auto stored = StoredValueCoding::storedValueOf(state);
        ASSERT_TRUE(stored);
        const auto folder = program->folder() / "config" / "orvane";
        std::filesystem::create_directories(folder);
        PreferencesDomain domain(PreferencesSuite::named("app.orvane.Orvane"), folder);
        const auto written = domain.defaults->setObject("applicationState", StoredValueCoding::propertyList(*stored));
        ASSERT_FALSE(written.failure) << *written.failure;
    }

    /// A later start of the program with `arguments`, which hands them to the running one and ends.
    void startSecond(std::vector<std::string> arguments) {
        second = std::make_unique<e2e::ProgramRun>(std::filesystem::path(sandbox::Layout::root) / "window-stacking-second",
                                                   ORVANE_PROGRAM, display.busAddress());
        second->showOn(screen.display());
        second->sharesFoldersOf(*program);
        second->setArguments(std::move(arguments));
        second->start();
        ASSERT_TRUE(second->waitForEnd(30s)) << "the later start did not give way";
    }

    template <class Match>
    std::optional<Client> client(XStacking& x, Match matches) {
        return x.clientOf(program->pid(), matches);
    }

    /// Waits until a mapped window of the program `matches`.
    template <class Match>
    std::optional<Client> awaitViewable(XStacking& x, Match matches, std::chrono::milliseconds timeout = 10s) {
        std::optional<Client> found;
        sandbox::eventually(
            [&] {
                found = client(x, [&](const Client& c) { return c.viewable && matches(c); });
                return found.has_value();
            },
            timeout);
        return found;
    }

    /// Whether a window of the program that `matches` is mapped (a closed one may be gone).
    template <class Match>
    bool isMapped(XStacking& x, Match matches) {
        return client(x, [&](const Client& c) { return c.viewable && matches(c); }).has_value();
    }

    /// Every window of the program, for a failure's message.
    std::string described(XStacking& x) {
        std::ostringstream out;
        for (const auto& c : x.clientsOf(program->pid())) {
            out << "\n  " << c << " at " << x.stackingPlace(c.window);
        }
        out << "\n  focus 0x" << std::hex << x.focusedClient() << ", active 0x" << x.activeWindow() << std::dec;
        return out.str();
    }

    /// `upper` is stacked above `lower` by the X server, and by the window manager's own list
    /// where one keeps it.
    void expectAbove(XStacking& x, const Client& upper, const Client& lower, const std::string& what) {
        EXPECT_GT(x.stackingPlace(upper.window), x.stackingPlace(lower.window)) << what << described(x);
        const auto managed = x.managedStacking();
        if (!managed.empty()) {
            const auto place = [&](Window w) { return std::find(managed.begin(), managed.end(), w) - managed.begin(); };
            EXPECT_GT(place(upper.window), place(lower.window)) << what << ": the window manager's stacking list";
        }
    }

    /// The stage in full screen as the window manager shows it: mapped, in the normal state, marked
    /// full screen and as large as the screen.
    void expectFullScreenStage(XStacking& x, const std::string& what) {
        const auto stage = client(x, isStage);
        ASSERT_TRUE(stage) << what << described(x);
        EXPECT_TRUE(stage->viewable) << what << described(x);
        EXPECT_EQ(x.wmState(stage->window), NormalState) << what;
        EXPECT_TRUE(x.hasState(stage->window, "_NET_WM_STATE_FULLSCREEN")) << what << ": not full screen";
        EXPECT_EQ(stage->width, screenWidth) << what;
        EXPECT_EQ(stage->height, screenHeight) << what;
    }

    /// Opens the program's menu with a right click at (`px`, `py`) and picks an item as a person
    /// does: the item `upPresses` Up keys from the menu's end is highlighted, then clicked where the
    /// highlight is drawn. False, with why, when no menu opened or no highlight shows.
    ::testing::AssertionResult pickFromMenu(XStacking& x, int px, int py, int upPresses, const std::string& shotName) {
        e2e::XDesk desk(screen.display());
        desk.clickAt(px, py, 3);
        int mx = 0;
        int my = 0;
        std::optional<Client> menu;
        sandbox::eventually([&] { return (menu = x.openMenuOf(program->pid(), &mx, &my)).has_value(); }, 5s);
        if (!menu) {
            return ::testing::AssertionFailure() << "the right click opened no menu" << described(x);
        }
        for (int i = 0; i < upPresses; ++i) {
            desk.press({XK_Up});
        }
        std::this_thread::sleep_for(300ms);
        const auto shot = shoot(shotName);
        if (!shot) {
            return ::testing::AssertionFailure() << "no screenshot";
        }
        // The highlight is the band of rows whose left margin is drawn in another colour than the
        // menu's own, taller than a separator.
        const auto sample = [&](int row) { return shot->rgb(mx + 4, my + row); };
        const auto background = sample(2);
        int bestStart = -1;
        int bestLength = 0;
        for (int row = 0, start = -1; row <= menu->height; ++row) {
            const bool marked = row < menu->height && !e2e::colourNear(sample(row), background, 30);
            if (marked && start < 0) {
                start = row;
            } else if (!marked && start >= 0) {
                if (row - start > bestLength) {
                    bestLength = row - start;
                    bestStart = start;
                }
                start = -1;
            }
        }
        if (bestLength < 10) {
            return ::testing::AssertionFailure() << "no item is highlighted in the menu at " << mx << "," << my << " "
                                                 << menu->width << "x" << menu->height;
        }
        desk.clickAt(mx + menu->width / 2, my + bestStart + bestLength / 2);
        return ::testing::AssertionSuccess();
    }

    /// Presses a key chord in the window with the keyboard.
    void press(std::initializer_list<KeySym> chord) {
        e2e::XDesk desk(screen.display());
        desk.press(chord);
    }

    /// The settings window drawn in `shot` as a person sees it: its inside (the window manager's
    /// frame left out) mostly the page's light background, with dark writing on it.
    void expectSettingsDrawn(const ui::xvfbtest::Screenshot& shot, const std::string& what) {
        e2e::XDesk desk(screen.display());
        const auto place = desk.windowTitled(SettingsWording::windowTitle(SettingsTab::general));
        ASSERT_TRUE(place) << what << ": no settings window on the screen";
        int light = 0;
        int dark = 0;
        for (int y = std::max(place->y, 0); y < std::min(place->y + place->height, shot.height); ++y) {
            for (int x = std::max(place->x, 0); x < std::min(place->x + place->width, shot.width); ++x) {
                const auto c = shot.rgb(x, y);
                light += static_cast<int>(c[0] > 200 && c[1] > 200 && c[2] > 200);
                dark += static_cast<int>(c[0] < 110 && c[1] < 110 && c[2] < 110);
            }
        }
        const int area = place->width * place->height;
        EXPECT_GT(light, area / 2) << what << ": the settings window's background is not drawn (" << light
                                   << " light pixels of " << area << ", " << dark << " dark)";
        EXPECT_GT(dark, 200) << what << ": no writing in the settings window";
        EXPECT_LT(dark, area / 4) << what << ": the settings window is dark";
    }

    /// `window` has the keyboard, and is the window manager's active window where one runs.
    void expectFocused(XStacking& x, const Client& window, bool managed, const std::string& what) {
        EXPECT_EQ(x.focusedClient(), window.window) << what << described(x);
        if (managed) {
            EXPECT_EQ(x.activeWindow(), window.window) << what << ": the active window" << described(x);
        }
    }

    std::unique_ptr<e2e::ProgramRun> second;
};

TEST_F(WindowStackingOnScreen, ANewUserSeesOnlyTheFirstRunsWindowUntilItIsClosed) {
    program->start();
    ASSERT_TRUE(program->waitForLog("firstRun onboarding at welcome")) << "a fresh profile opened no onboarding";
    XStacking x(screen.display());
    ASSERT_TRUE(x.isOpen());
    const auto onboarding = awaitViewable(x, isOnboarding);
    ASSERT_TRUE(onboarding) << "no onboarding window" << described(x);
    std::this_thread::sleep_for(1500ms);
    ASSERT_TRUE(shoot("i-first-run-openbox"));
    EXPECT_FALSE(client(x, [](const Client& c) { return c.viewable && isStage(c); }))
        << "a stage window is mapped behind the first run" << described(x);
    expectFocused(x, *onboarding, true, "the first run's window has the keyboard");

    // Without a window manager (one that ends leaves the windows where they are) the same holds.
    manager.stop();
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(shoot("i-first-run-bare"));
    EXPECT_FALSE(client(x, [](const Client& c) { return c.viewable && isStage(c); })) << described(x);
}

TEST_F(WindowStackingOnScreen, ANewUserStartingWithoutAWindowManagerSeesOnlyTheFirstRunsWindow) {
    manager.stop();
    program->start();
    ASSERT_TRUE(program->waitForLog("firstRun onboarding at welcome")) << "a fresh profile opened no onboarding";
    XStacking x(screen.display());
    const auto onboarding = awaitViewable(x, isOnboarding);
    ASSERT_TRUE(onboarding) << "no onboarding window" << described(x);
    std::this_thread::sleep_for(1500ms);
    EXPECT_FALSE(client(x, [](const Client& c) { return c.viewable && isStage(c); }))
        << "a stage window is mapped behind the first run" << described(x);
    expectFocused(x, *onboarding, false, "the first run's window has the keyboard");
}

TEST_F(WindowStackingOnScreen, TheFirstRunClosedBeforeItsCableStepLeavesAStageThatOffersToContinueIt) {
    program->start();
    ASSERT_TRUE(program->waitForLog("firstRun onboarding at welcome")) << "a fresh profile opened no onboarding";
    XStacking x(screen.display());
    const auto onboarding = awaitViewable(x, isOnboarding);
    ASSERT_TRUE(onboarding) << described(x);
    std::this_thread::sleep_for(1500ms);
    // One page on, still before the cable step: the display is not to be found yet.
    ASSERT_TRUE(e2e::pressKeyWithXTest(screen.display(), e2e::returnKeysym));
    std::this_thread::sleep_for(1200ms);
    ASSERT_TRUE(e2e::pressChordWithXTest(screen.display(), {e2e::leftAltKeysym, e2e::f4Keysym}));

    const auto stage = awaitViewable(x, isStage);
    ASSERT_TRUE(stage) << "closing the first run left no stage" << described(x);
    std::this_thread::sleep_for(1500ms);
    EXPECT_FALSE(client(x, [](const Client& c) { return c.viewable && isOnboarding(c); })) << described(x);
    expectFocused(x, *stage, true, "the stage has the keyboard");
    const auto shot = shoot("i-set-up-unfinished-openbox");
    ASSERT_TRUE(shot);
    EXPECT_EQ(program->log().find("Advertisement: registered("), std::string::npos) << "advertised before the cable step";
    EXPECT_NE(program->log().find("the stage offers to continue it"), std::string::npos)
        << "the stage says the first run is not finished";

    // The stage's button below the title, in the stage's dark appearance.
    const auto button = e2e::stageButton(*shot, screenWidth / 4, screenWidth * 3 / 4, shot->height / 2, shot->height * 3 / 4);
    ASSERT_TRUE(button) << "no button on the stage";
    e2e::XDesk desk(screen.display());
    desk.clickAt(button->middleX(), button->y + 6);
    const auto back = awaitViewable(x, isOnboarding);
    ASSERT_TRUE(back) << "the button did not bring the first run back" << described(x);
    std::this_thread::sleep_for(1000ms);
    expectAbove(x, *back, *stage, "the first run's window stands over the stage");
    expectFocused(x, *back, true, "the first run's window has the keyboard");
    ASSERT_TRUE(shoot("i-set-up-continued-openbox"));
    EXPECT_EQ(e2e::occurrences(program->log(), "onboarding at "), 1u) << "the first run began again";

    // Closed once more and seen without a window manager.
    ASSERT_TRUE(e2e::pressChordWithXTest(screen.display(), {e2e::leftAltKeysym, e2e::f4Keysym}));
    std::this_thread::sleep_for(1000ms);
    manager.stop();
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(shoot("i-set-up-unfinished-bare"));
}

/// With a window manager and without one.
class StackingWithManager : public WindowStackingOnScreen, public ::testing::WithParamInterface<bool> {};

TEST_P(StackingWithManager, TheSettingsWindowStaysInFrontWhenAComputersFirstPictureArrives) {
    const bool managed = GetParam();
    if (!managed) {
        manager.stop();
    }
    giveReturningProfile();
    program->start();
    ASSERT_TRUE(program->waitForLog("Advertisement: registered(")) << "the display was not advertised";
    EXPECT_EQ(program->log().find("onboarding at "), std::string::npos) << "a returning user saw the first run";
    XStacking x(screen.display());
    ASSERT_TRUE(awaitViewable(x, isStage)) << "no stage" << described(x);
    std::this_thread::sleep_for(1000ms);
    startSecond({"--settings"});
    const auto settings = awaitViewable(x, isSettings);
    ASSERT_TRUE(settings) << "no settings window" << described(x);
    std::this_thread::sleep_for(1000ms);
    expectFocused(x, *settings, managed, "--settings gives the settings window the keyboard");

    // Closed with the keys this desktop's windows close with, the settings leave the keyboard with
    // the stage, where Ctrl+, opens them again at once.
    for (const auto& [keys, name] : {std::pair{std::vector<KeySym>{XK_Escape}, "Escape"},
                                     std::pair{std::vector<KeySym>{XK_Control_L, XK_w}, "Ctrl+W"}}) {
        e2e::XDesk desk(screen.display());
        keys.size() == 1 ? desk.press({keys[0]}) : desk.press({keys[0], keys[1]});
        ASSERT_TRUE(sandbox::eventually([&] { return !isMapped(x, isSettings); }, 5s))
            << name << " did not close the settings" << described(x);
        std::this_thread::sleep_for(1000ms);
        const auto waiting = client(x, isStage);
        ASSERT_TRUE(waiting) << described(x);
        EXPECT_EQ(x.focusedClient(), waiting->window)
            << "after the settings closed with " << name << " the keyboard is not with the stage" << described(x);
        press({XK_Control_L, XK_comma});
        const auto again = awaitViewable(x, isSettings, 5s);
        ASSERT_TRUE(again) << "Ctrl+, did not open the settings after they closed with " << name << described(x);
        std::this_thread::sleep_for(1000ms);
        expectFocused(x, *again, managed, "the settings opened with Ctrl+, have the keyboard");
    }

    startComputer({"--greet", "--raw", "900", "--layout", "bgra", "--size", "320x240", "--rate", "30", "--until-goodbye"},
                  "window-stacking-settings.out");
    ASSERT_TRUE(program->waitForLog("first frame ")) << "no picture was shown on the stage";
    std::this_thread::sleep_for(2500ms);
    const auto stage = client(x, isStage);
    ASSERT_TRUE(stage && stage->viewable) << described(x);
    const auto after = client(x, isSettings);
    ASSERT_TRUE(after && after->viewable) << "the settings window went" << described(x);
    expectAbove(x, *after, *stage, "the settings window stands over the stage");
    expectFocused(x, *after, managed, "the settings window keeps the keyboard");
    const auto shot = shoot(managed ? "i-settings-over-picture-openbox" : "i-settings-over-picture-bare");
    ASSERT_TRUE(shot);
    expectSettingsDrawn(*shot, "over the picture");

    // Closed over the picture, the settings leave the keyboard with the stage.
    press({XK_Escape});
    ASSERT_TRUE(sandbox::eventually([&] { return !isMapped(x, isSettings); }, 5s)) << described(x);
    std::this_thread::sleep_for(1000ms);
    EXPECT_EQ(x.focusedClient(), stage->window) << "the keyboard went nowhere when the settings closed" << described(x);
    ASSERT_TRUE(shoot(managed ? "i-settings-closed-over-picture-openbox" : "i-settings-closed-over-picture-bare"));
}

/// Another program's window that takes the keyboard as a person's click gives it: through the
/// window manager where one runs, else the focus set on it (and raised, as a click on it would).
void giveKeyboardTo(XStacking& x, e2e::XOtherProgram& other, const std::string& display, bool managed) {
    if (managed) {
        x.activate(other.window());
        return;
    }
    Display* connection = XOpenDisplay(display.c_str());
    XRaiseWindow(connection, other.window());
    XSetInputFocus(connection, other.window(), RevertToParent, CurrentTime);
    XSync(connection, False);
    XCloseDisplay(connection);
}

TEST_P(StackingWithManager, TheWindowThatTakesTheKeyboardFromAnotherProgramComesOnTopWithIt) {
    const bool managed = GetParam();
    if (!managed) {
        manager.stop();
    }
    giveReturningProfile();
    program->start();
    ASSERT_TRUE(program->waitForLog("Advertisement: registered(")) << "the display was not advertised";
    XStacking x(screen.display());
    const auto stage = awaitViewable(x, isStage);
    ASSERT_TRUE(stage) << "no stage" << described(x);
    std::this_thread::sleep_for(1000ms);
    const std::string desktop = managed ? "openbox" : "bare";

    // Every 20 ms for `during`: the window with the keyboard is the one on top (under a window
    // manager a reading that falls between its raise and its focus is read again 20 ms later).
    const auto expectKeyboardOnTop = [&](std::chrono::milliseconds during, const std::string& what) {
        int readings = 0;
        int apart = 0;
        std::string firstApart;
        const auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < during) {
            ++readings;
            auto seen = x.sight();
            if (seen.focus != seen.top && managed) {
                std::this_thread::sleep_for(20ms);
                seen = x.sight();
            }
            if (seen.focus != seen.top && apart++ == 0) {
                std::ostringstream out;
                out << " (focus 0x" << std::hex << seen.focus << ", on top 0x" << seen.top << std::dec << ")"
                    << described(x);
                firstApart = out.str();
            }
            std::this_thread::sleep_for(20ms);
        }
        EXPECT_EQ(apart, 0) << what << ": in " << apart << " of " << readings
                            << " readings the keyboard was in a window that is not on top" << firstApart;
    };
    e2e::XDesk desk(screen.display());

    // 1. A click on the stage where another program's window, which has the keyboard, leaves it
    // uncovered.
    e2e::XOtherProgram terminal(screen.display());
    terminal.open("Terminal", 100, 100, 640, 420);
    giveKeyboardTo(x, terminal, screen.display(), managed);
    ASSERT_TRUE(sandbox::eventually([&] { return x.sight().focus == terminal.window(); }, 5s)) << described(x);
    std::this_thread::sleep_for(500ms);
    desk.clickAt(screenWidth - 200, screenHeight - 150);
    expectKeyboardOnTop(2000ms, "a click on the stage half covered by another program's window");
    EXPECT_EQ(x.sight().focus, stage->window) << "the click did not give the stage the keyboard" << described(x);
    ASSERT_TRUE(shoot("keyboard-on-top-stage-clicked-" + desktop));

    // 2. The settings, opened with Ctrl+, at the stage, half covered by another program's window
    // that takes the keyboard, then clicked where they show.
    desk.press({XK_Control_L, XK_comma});
    const auto settings = awaitViewable(x, isSettings, 5s);
    ASSERT_TRUE(settings) << "Ctrl+, did not open the settings" << described(x);
    expectKeyboardOnTop(1500ms, "the settings opened with Ctrl+,");
    EXPECT_EQ(x.sight().focus, settings->window) << described(x);
    const auto frame = x.frameOf(settings->window);
    ASSERT_TRUE(frame);
    e2e::XOtherProgram editor(screen.display());
    editor.open("Editor", frame->x + frame->width / 2, frame->y, frame->width, frame->height);
    giveKeyboardTo(x, editor, screen.display(), managed);
    ASSERT_TRUE(sandbox::eventually([&] { return x.sight().focus == editor.window(); }, 5s)) << described(x);
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(shoot("keyboard-on-top-settings-covered-" + desktop));
    desk.clickAt(frame->x + frame->width / 4, frame->y + frame->height / 2);
    expectKeyboardOnTop(2000ms, "a click on the settings half covered by another program's window");
    EXPECT_EQ(x.sight().focus, settings->window) << "the click did not give the settings the keyboard" << described(x);
    ASSERT_TRUE(shoot("keyboard-on-top-settings-clicked-" + desktop));

    // 3. A way back (a second start with --settings) while the other window covers them again
    // with the keyboard.
    giveKeyboardTo(x, editor, screen.display(), managed);
    ASSERT_TRUE(sandbox::eventually([&] { return x.sight().focus == editor.window(); }, 5s)) << described(x);
    startSecond({"--settings"});
    ASSERT_TRUE(sandbox::eventually([&] { return x.sight().focus == settings->window; }, 5s))
        << "the second start did not give the settings the keyboard" << described(x);
    expectKeyboardOnTop(1500ms, "the settings brought back by a second start");
    ASSERT_TRUE(shoot("keyboard-on-top-settings-way-back-" + desktop));
}

INSTANTIATE_TEST_SUITE_P(Desktops, StackingWithManager, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "underOpenbox" : "withoutWindowManager"; });

TEST_F(WindowStackingOnScreen, AStageThePersonHidStaysHiddenWhileAComputerIsConnected) {
    giveReturningProfile();
    program->start();
    ASSERT_TRUE(program->waitForLog("Advertisement: registered(")) << "the display was not advertised";
    XStacking x(screen.display());
    ASSERT_TRUE(awaitViewable(x, isStage)) << "no stage" << described(x);
    startComputer({"--greet", "--raw", "1800", "--layout", "bgra", "--size", "320x240", "--rate", "30", "--until-goodbye"},
                  "window-stacking-hidden.out");
    ASSERT_TRUE(program->waitForLog("first frame ")) << "no picture was shown on the stage";
    std::this_thread::sleep_for(2000ms);
    const auto stage = client(x, isStage);
    ASSERT_TRUE(stage && stage->viewable) << described(x);
    ASSERT_EQ(x.focusedClient(), stage->window) << "the stage has the keyboard" << described(x);

    // Hidden as the menu's Hide and a panel's minimise button hide a window: the window manager
    // is asked to iconify it (the picture's Ctrl shortcuts go to the computer).
    x.iconify(stage->window);
    ASSERT_TRUE(sandbox::eventually([&] { return !client(x, isStage)->viewable; }, 5s))
        << "the stage was not hidden" << described(x);
    // The picture goes on arriving; for several seconds the stage stays where the person put it.
    for (int second = 0; second < 5; ++second) {
        std::this_thread::sleep_for(1000ms);
        EXPECT_FALSE(client(x, isStage)->viewable) << "the stage came back after " << second + 1 << " s" << described(x);
    }
    ASSERT_TRUE(shoot("i-hidden-openbox"));

    // A second start brings it back, with the keyboard.
    startSecond({});
    ASSERT_TRUE(awaitViewable(x, isStage)) << "a second start did not bring the stage back" << described(x);
    std::this_thread::sleep_for(1500ms);
    expectFocused(x, *client(x, isStage), true, "the stage is back with the keyboard");
    ASSERT_TRUE(shoot("i-shown-again-openbox"));
}

TEST_F(WindowStackingOnScreen, WithoutAWindowManagerANewComputersStageWindowComesBeneathTheSettings) {
    manager.stop();
    program->start();
    ASSERT_TRUE(program->waitForLog("firstRun onboarding at welcome")) << "a fresh profile opened no onboarding";
    XStacking x(screen.display());
    ASSERT_TRUE(awaitViewable(x, isOnboarding)) << described(x);
    ASSERT_NO_FATAL_FAILURE(passOnboarding());
    ASSERT_TRUE(program->waitForLog("Advertisement: registered(")) << "the display was not advertised";
    press({XK_Control_L, XK_comma});
    const auto settings = awaitViewable(x, isSettings);
    ASSERT_TRUE(settings) << "Ctrl+, opened no settings over the first run" << described(x);
    std::this_thread::sleep_for(1000ms);
    expectFocused(x, *settings, false, "the settings have the keyboard");

    // The first picture ends the first run and makes the computer's own stage window, which goes
    // full screen beneath the settings.
    startComputer({"--greet", "--raw", "1800", "--layout", "bgra", "--size", "320x240", "--rate", "30", "--until-goodbye"},
                  "window-stacking-new-window.out");
    ASSERT_TRUE(program->waitForLog("first frame ")) << "no picture was shown on the stage";
    std::this_thread::sleep_for(2500ms);
    const auto stage = awaitViewable(x, isStage);
    ASSERT_TRUE(stage) << "no stage window for the computer" << described(x);
    const auto after = client(x, isSettings);
    ASSERT_TRUE(after && after->viewable) << "the settings went" << described(x);
    expectAbove(x, *after, *stage, "the settings stand over the new stage window");
    expectFocused(x, *after, false, "the settings keep the keyboard");
    ASSERT_TRUE(shoot("i-new-stage-window-beneath-settings-bare"));

    press({XK_Escape});
    ASSERT_TRUE(sandbox::eventually([&] { return !isMapped(x, isSettings); }, 5s)) << described(x);
    std::this_thread::sleep_for(1000ms);
    EXPECT_EQ(x.focusedClient(), stage->window) << "the keyboard went nowhere when the settings closed" << described(x);
}

TEST_F(WindowStackingOnScreen, ANewUsersFirstComputerComesBeneathTheAdvancedSettingsUnderOpenbox) {
    program->start();
    ASSERT_TRUE(program->waitForLog("firstRun onboarding at welcome")) << "a fresh profile opened no onboarding";
    XStacking x(screen.display());
    ASSERT_TRUE(awaitViewable(x, isOnboarding)) << described(x);
    ASSERT_NO_FATAL_FAILURE(passOnboarding());
    ASSERT_TRUE(program->waitForLog("Advertisement: registered(")) << "the display was not advertised";
    press({XK_Control_L, XK_comma});
    e2e::XDesk desk(screen.display());
    const auto opened = desk.awaitWindow(SettingsWording::windowTitle(SettingsTab::general), 10s);
    ASSERT_TRUE(opened) << "Ctrl+, opened no settings over the first run" << described(x);
    std::this_thread::sleep_for(1000ms);
    // The toolbar's third tab.
    desk.clickAt(opened->x + opened->width / 2 + 33, opened->y + 35);
    ASSERT_TRUE(desk.awaitWindow(SettingsWording::windowTitle(SettingsTab::advanced), 5s)) << described(x);
    std::this_thread::sleep_for(1500ms);

    // The first picture ends the first run and makes the computer's own stage window, which goes
    // full screen beneath the settings, while the Advanced page grows by the computer's row.
    startComputer({"--greet", "--raw", "1800", "--layout", "bgra", "--size", "320x240", "--rate", "30", "--until-goodbye"},
                  "window-stacking-new-user-advanced.out");
    ASSERT_TRUE(program->waitForLog("first frame ")) << "no picture was shown on the stage";
    std::this_thread::sleep_for(4000ms);
    const auto stage = awaitViewable(x, isStage);
    ASSERT_TRUE(stage) << "no stage window for the computer" << described(x);
    const auto settings = client(x, isAnySettings);
    ASSERT_TRUE(settings && settings->viewable) << "the settings went" << described(x);
    const auto managed = x.managedStacking();
    ASSERT_FALSE(managed.empty());
    EXPECT_EQ(x.clientAt(managed.back()), settings->window) << "the settings are not on top" << described(x);
    expectAbove(x, *settings, *stage, "the settings stand over the new stage window");
    expectFocused(x, *settings, true, "the settings keep the keyboard");
    ASSERT_TRUE(shoot("i-new-user-advanced-over-stage-openbox"));
}

TEST_F(WindowStackingOnScreen, TheMenusHideHidesALoneFullScreenStageWhilePicturesArrive) {
    giveReturningProfile();
    program->start();
    ASSERT_TRUE(program->waitForLog("Advertisement: registered(")) << "the display was not advertised";
    XStacking x(screen.display());
    ASSERT_TRUE(awaitViewable(x, isStage)) << "no stage" << described(x);
    startComputer({"--greet", "--raw", "1800", "--layout", "bgra", "--size", "320x240", "--rate", "30", "--until-goodbye"},
                  "window-stacking-menu-hide.out");
    ASSERT_TRUE(program->waitForLog("first frame ")) << "no picture was shown on the stage";
    std::this_thread::sleep_for(2000ms);
    expectFullScreenStage(x, "the picture fills the screen");
    const auto stage = client(x, isStage);
    ASSERT_TRUE(stage);
    ASSERT_EQ(x.clientsOf(program->pid()).size(), 1u) << "the stage is the program's only window" << described(x);

    // The stage's own menu: right click, Hide highlighted (three items up from Quit), clicked.
    ASSERT_TRUE(pickFromMenu(x, screenWidth / 2, screenHeight / 2, 3, "i-menu-hide-highlighted"));
    ASSERT_TRUE(sandbox::eventually([&] { return !isMapped(x, isStage); }, 5s))
        << "the menu's Hide left the stage on screen" << described(x);
    EXPECT_EQ(x.wmState(stage->window), IconicState) << "the window manager did not minimise the stage";
    // The picture goes on arriving; for several seconds the stage stays where the person put it.
    for (int second = 0; second < 5; ++second) {
        std::this_thread::sleep_for(1000ms);
        EXPECT_FALSE(isMapped(x, isStage)) << "the stage came back after " << second + 1 << " s" << described(x);
    }
    EXPECT_FALSE(computer->waitFor(0ms)) << "the computer stopped sending while the stage was hidden";
    ASSERT_TRUE(shoot("i-menu-hidden-openbox"));

    // A second start brings it back as it was: full screen, with the keyboard.
    startSecond({});
    ASSERT_TRUE(awaitViewable(x, isStage)) << "a second start did not bring the stage back" << described(x);
    std::this_thread::sleep_for(1500ms);
    expectFullScreenStage(x, "the stage is back");
    expectFocused(x, *client(x, isStage), true, "the stage is back with the keyboard");
}

TEST_F(WindowStackingOnScreen, CtrlMMinimisesAFullScreenStageAndASecondStartBringsItBackFullScreen) {
    giveReturningProfile();
    program->start();
    ASSERT_TRUE(program->waitForLog("Advertisement: registered(")) << "the display was not advertised";
    XStacking x(screen.display());
    ASSERT_TRUE(awaitViewable(x, isStage)) << "no stage" << described(x);
    startComputer({"--greet", "--raw", "1800", "--layout", "bgra", "--size", "320x240", "--rate", "30", "--until-goodbye"},
                  "window-stacking-minimise.out");
    ASSERT_TRUE(program->waitForLog("first frame ")) << "no picture was shown on the stage";
    std::this_thread::sleep_for(2000ms);
    expectFullScreenStage(x, "the picture fills the screen");
    const auto stage = client(x, isStage);
    ASSERT_TRUE(stage);
    expectFocused(x, *stage, true, "the stage has the keyboard");

    press({XK_Control_L, XK_m});
    ASSERT_TRUE(sandbox::eventually([&] { return !isMapped(x, isStage); }, 5s))
        << "Ctrl+M left the stage on screen" << described(x);
    EXPECT_EQ(x.wmState(stage->window), IconicState) << "the window manager did not minimise the stage";
    std::this_thread::sleep_for(3000ms);
    EXPECT_FALSE(isMapped(x, isStage)) << "the minimised stage came back by itself" << described(x);
    ASSERT_TRUE(shoot("i-ctrl-m-minimised-openbox"));

    startSecond({});
    ASSERT_TRUE(awaitViewable(x, isStage)) << "a second start did not bring the stage back" << described(x);
    std::this_thread::sleep_for(1500ms);
    expectFullScreenStage(x, "the stage is back");
    expectFocused(x, *client(x, isStage), true, "the stage is back with the keyboard");
    ASSERT_TRUE(shoot("i-ctrl-m-back-openbox"));
}

TEST_F(WindowStackingOnScreen, HiddenWithoutAComputerTheWaitingStageComesBackFullScreen) {
    giveReturningProfile();
    program->start();
    ASSERT_TRUE(program->waitForLog("Advertisement: registered(")) << "the display was not advertised";
    XStacking x(screen.display());
    ASSERT_TRUE(awaitViewable(x, isStage)) << "no stage" << described(x);
    std::this_thread::sleep_for(1500ms);
    expectFullScreenStage(x, "the waiting stage fills the screen");

    ASSERT_TRUE(pickFromMenu(x, screenWidth / 2, screenHeight / 4, 3, "i-menu-hide-waiting"));
    ASSERT_TRUE(sandbox::eventually([&] { return !isMapped(x, isStage); }, 5s))
        << "the menu's Hide left the waiting stage on screen" << described(x);
    std::this_thread::sleep_for(1000ms);
    startSecond({});
    ASSERT_TRUE(awaitViewable(x, isStage)) << "a second start did not bring the stage back" << described(x);
    std::this_thread::sleep_for(1500ms);
    expectFullScreenStage(x, "the waiting stage is back as it was");
    ASSERT_TRUE(shoot("i-waiting-back-openbox"));
}

TEST_F(WindowStackingOnScreen, WithoutAWindowManagerF11TogglesTheWaitingStageBothWaysAndASecondStartBringsItBack) {
    manager.stop();
    giveReturningProfile();
    program->start();
    ASSERT_TRUE(program->waitForLog("Advertisement: registered(")) << "the display was not advertised";
    XStacking x(screen.display());
    ASSERT_TRUE(awaitViewable(x, isStage)) << "no stage" << described(x);
    std::this_thread::sleep_for(1500ms);
    const auto fills = [&](const Client& c) { return c.width == screenWidth && c.height == screenHeight; };
    const auto stageIs = [&](bool full, const std::string& what) {
        const bool reached = sandbox::eventually(
            [&] {
                const auto stage = client(x, isStage);
                return stage && stage->viewable && fills(*stage) == full;
            },
            3s);
        EXPECT_TRUE(reached) << what << (full ? ": the stage does not fill the screen" : ": the stage fills the screen")
                             << described(x);
        return reached;
    };
    ASSERT_TRUE(stageIs(true, "the waiting stage"));
    expectFocused(x, *client(x, isStage), false, "the stage has the keyboard");

    // F11, then three more presses: small, full screen, small, full screen.
    for (int press = 1; press <= 4; ++press) {
        this->press({XK_F11});
        if (!stageIs(press % 2 == 0, "after " + std::to_string(press) + " presses of F11")) {
            shoot("i-f11-bare-" + std::to_string(press));
            return;
        }
    }
    ASSERT_TRUE(shoot("i-f11-back-bare"));
    // A second start leaves it as it is, full screen; made small again, a second start brings it
    // back as it was before.
    startSecond({});
    std::this_thread::sleep_for(1000ms);
    ASSERT_TRUE(stageIs(true, "a second start over the full-screen stage"));
    this->press({XK_F11});
    ASSERT_TRUE(stageIs(false, "F11 once more"));
    ASSERT_TRUE(shoot("i-f11-small-bare"));
    startSecond({});
    EXPECT_TRUE(stageIs(true, "a second start over the small stage"));
    ASSERT_TRUE(shoot("i-f11-second-start-bare"));
}

TEST_F(WindowStackingOnScreen, WithSettingsOverAStreamingStageEveryWayBackLeavesTheSettingsInFront) {
    giveReturningProfile();
    program->start();
    ASSERT_TRUE(program->waitForLog("Advertisement: registered(")) << "the display was not advertised";
    XStacking x(screen.display());
    ASSERT_TRUE(awaitViewable(x, isStage)) << "no stage" << described(x);
    startComputer({"--greet", "--raw", "3600", "--layout", "bgra", "--size", "320x240", "--rate", "30", "--until-goodbye"},
                  "window-stacking-ways-back.out");
    ASSERT_TRUE(program->waitForLog("first frame ")) << "no picture was shown on the stage";
    std::this_thread::sleep_for(2000ms);
    startSecond({"--settings"});

    // The settings on top of the stacking order with the keyboard, the stage beneath in full screen.
    const auto settingsInFront = [&](const std::string& what) {
        const auto settings = awaitViewable(x, isSettings);
        ASSERT_TRUE(settings) << what << ": no settings window" << described(x);
        ASSERT_TRUE(awaitViewable(x, isStage)) << what << ": no stage" << described(x);
        std::this_thread::sleep_for(1500ms);
        const auto stage = client(x, isStage);
        const auto managed = x.managedStacking();
        ASSERT_FALSE(managed.empty());
        EXPECT_EQ(x.clientAt(managed.back()), settings->window)
            << what << ": the settings are not on top" << described(x);
        expectAbove(x, *settings, *stage, what);
        expectFocused(x, *settings, true, what);
        expectFullScreenStage(x, what);
    };
    const auto hide = [&] {
        press({XK_Control_L, XK_h});
        ASSERT_TRUE(sandbox::eventually(
            [&] { return !isMapped(x, isStage) && !isMapped(x, isSettings); }, 5s))
            << "Ctrl+H did not hide the program" << described(x);
        std::this_thread::sleep_for(1000ms);
    };
    ASSERT_NO_FATAL_FAILURE(settingsInFront("--settings over the picture"));
    startSecond({});
    ASSERT_NO_FATAL_FAILURE(settingsInFront("a second start"));
    ASSERT_TRUE(shoot("i-ways-back-second-start-openbox"));
    ASSERT_NO_FATAL_FAILURE(hide());
    startSecond({});
    ASSERT_NO_FATAL_FAILURE(settingsInFront("a second start after Hide"));
    ASSERT_NO_FATAL_FAILURE(hide());
    startSecond({"--settings"});
    ASSERT_NO_FATAL_FAILURE(settingsInFront("--settings after Hide"));
    const auto shot = shoot("i-ways-back-settings-openbox");
    ASSERT_TRUE(shot);
    expectSettingsDrawn(*shot, "--settings after Hide");
    ASSERT_NO_FATAL_FAILURE(hide());
    // Show All: the person brings the stage back from the panel and picks Show All from its menu
    // (two items up from Quit).
    x.activate(client(x, isStage)->window);
    ASSERT_TRUE(awaitViewable(x, isStage)) << "the panel did not bring the stage back" << described(x);
    std::this_thread::sleep_for(1500ms);
    ASSERT_TRUE(pickFromMenu(x, screenWidth / 2, screenHeight / 2, 2, "i-menu-show-all-highlighted"));
    ASSERT_NO_FATAL_FAILURE(settingsInFront("Show All after Hide"));
    ASSERT_TRUE(shoot("i-ways-back-show-all-openbox"));
    EXPECT_FALSE(computer->waitFor(0ms)) << "the computer stopped sending";
}

std::string pageName(SettingsTab page) {
    switch (page) {
    case SettingsTab::general: return "General";
    case SettingsTab::permissions: return "Permissions";
    case SettingsTab::advanced: return "Advanced";
    case SettingsTab::about: return "About";
    default: return "Page";
    }
}

/// A computer's arrival while the person works in the settings, on one page, at one screen size,
/// with a window manager or without.
struct Arrival {
    const char* size;
    int width;
    int height;
    SettingsTab page;
    bool managed;
};

class NewComputerArrival : public WindowStackingOnScreen, public ::testing::WithParamInterface<Arrival> {
protected:
    NewComputerArrival() : WindowStackingOnScreen(GetParam().size) { withWindowManager = GetParam().managed; }

    /// How many computers arrive one after the other: ORVANE_ARRIVAL_TRIES, else a few.
    static int tries() {
        const char* asked = std::getenv("ORVANE_ARRIVAL_TRIES");
        const int count = asked != nullptr ? std::atoi(asked) : 0;
        return count > 0 ? count : 2;
    }

    int viewableStages(XStacking& x) {
        int count = 0;
        for (const auto& c : x.clientsOf(program->pid())) {
            count += c.viewable && isStage(c) ? 1 : 0;
        }
        return count;
    }
};

TEST_P(NewComputerArrival, ANewComputersWindowComesBeneathTheSettingsWithoutTheKeyboard) {
    const Arrival arrival = GetParam();
    const std::string title = SettingsWording::windowTitle(arrival.page);
    giveReturningProfile();
    program->start();
    ASSERT_TRUE(program->waitForLog("Advertisement: registered(")) << "the display was not advertised";
    XStacking x(screen.display());
    ASSERT_TRUE(awaitViewable(x, isStage)) << "no stage" << described(x);
    startComputer({"--greet", "--raw", "18000", "--layout", "bgra", "--size", "320x240", "--rate", "30", "--until-goodbye"},
                  "window-stacking-arrival-first.out");
    ASSERT_TRUE(program->waitForLog("first frame ")) << "no picture was shown on the stage";
    std::this_thread::sleep_for(2000ms);

    startSecond({"--settings"});
    e2e::XDesk desk(screen.display());
    const auto opened = desk.awaitWindow(SettingsWording::windowTitle(SettingsTab::general), 10s);
    ASSERT_TRUE(opened) << "--settings opened no settings window" << described(x);
    std::this_thread::sleep_for(1000ms);
    // The toolbar's tabs are centred above the page: General, Permissions, Advanced, About.
    const int tabOffset = arrival.page == SettingsTab::general       ? -99
                          : arrival.page == SettingsTab::permissions ? -33
                          : arrival.page == SettingsTab::advanced    ? 33
                                                                     : 99;
    desk.clickAt(opened->x + opened->width / 2 + tabOffset, opened->y + 35);
    ASSERT_TRUE(desk.awaitWindow(title, 5s)) << "the toolbar did not show the page " << title << described(x);
    std::this_thread::sleep_for(1500ms);

    const int count = tries();
    int inFront = 0;
    for (int round = 0; round < count; ++round) {
        const std::string what = title + ", computer " + std::to_string(round + 1) + " of " + std::to_string(count);
        const auto before = desk.windowTitled(title);
        ASSERT_TRUE(before) << what << ": no settings window" << described(x);
        const int stagesBefore = viewableStages(x);
        auto arriving = std::make_unique<sandbox::ChildProcess>(sandbox::avahiTool(
            peer,
            {ORVANE_TEST_COMPUTER, "--browse", "_orvane._tcp", "--wait", "20", "--greet", "--raw", "240", "--layout",
             "bgra", "--size", "320x240", "--rate", "30", "--until-goodbye"},
            std::string(sandbox::Layout::root) + "/window-stacking-arrival-" + std::to_string(round) + ".out"));
        ASSERT_TRUE(sandbox::eventually([&] { return viewableStages(x) > stagesBefore; }, 20s))
            << what << ": no window for the new computer" << described(x);
        std::this_thread::sleep_for(4000ms);

        const auto settings = client(x, isAnySettings);
        ASSERT_TRUE(settings && settings->viewable) << what << ": the settings went" << described(x);
        const bool focused = x.focusedClient() == settings->window;
        const bool active = !arrival.managed || x.activeWindow() == settings->window;
        const auto managed = x.managedStacking();
        bool onTop = managed.empty() || x.clientAt(managed.back()) == settings->window;
        for (const auto& c : x.clientsOf(program->pid())) {
            if (c.viewable && isStage(c) && x.stackingPlace(c.window) > x.stackingPlace(settings->window)) {
                onTop = false;
            }
        }
        EXPECT_TRUE(focused && active && onTop)
            << what << ": the settings are not the active window on top (focused " << focused << ", active " << active
            << ", on top " << onTop << ")" << described(x);
        inFront += focused && active && onTop ? 1 : 0;
        // The settings keep their place while the page, grown by a row, still fits below its top;
        // otherwise they go up only as far as the screen's bottom needs (the window manager's
        // frame adds a few pixels below the window).
        const auto after = desk.windowTitled(title);
        ASSERT_TRUE(after) << what << described(x);
        if (after->y != before->y) {
            EXPECT_GT(before->y + after->height, arrival.height - 4)
                << what << ": the settings moved up from " << before->y << " to " << after->y << " though "
                << after->height << " pixels fit below their top";
            EXPECT_GE(after->y + after->height, arrival.height - 4)
                << what << ": the settings moved further up than the screen's bottom needs";
        }
        if (round == 0) {
            ASSERT_TRUE(shoot(std::string("i-arrival-") + (arrival.managed ? "openbox-" : "bare-") +
                              std::to_string(arrival.width) + "-" + pageName(arrival.page)));
        }
        // The computer leaves, and its window goes, before the next one comes.
        arriving->stop();
        EXPECT_TRUE(sandbox::eventually([&] { return viewableStages(x) == stagesBefore; }, 30s))
            << what << ": the computer that left kept its window" << described(x);
        std::this_thread::sleep_for(500ms);
    }
    std::cout << title << " at " << arrival.width << "x" << arrival.height << (arrival.managed ? " under openbox" : " bare")
              << ": the settings were in front after " << inFront << " of " << count << " arrivals\n";
    EXPECT_FALSE(computer->waitFor(0ms)) << "the first computer stopped sending";
}

std::string arrivalName(const ::testing::TestParamInfo<Arrival>& info) {
    return pageName(info.param.page) + "At" + std::to_string(info.param.width) +
           (info.param.managed ? "UnderOpenbox" : "WithoutWindowManager");
}

INSTANTIATE_TEST_SUITE_P(
    PagesAndSizes, NewComputerArrival,
    ::testing::Values(Arrival{"1280x800x24", 1280, 800, SettingsTab::general, true},
                      Arrival{"1280x800x24", 1280, 800, SettingsTab::permissions, true},
                      Arrival{"1280x800x24", 1280, 800, SettingsTab::advanced, true},
                      Arrival{"1280x800x24", 1280, 800, SettingsTab::about, true},
                      Arrival{"1920x1080x24", 1920, 1080, SettingsTab::general, true},
                      Arrival{"1920x1080x24", 1920, 1080, SettingsTab::permissions, true},
                      Arrival{"1920x1080x24", 1920, 1080, SettingsTab::advanced, true},
                      Arrival{"1920x1080x24", 1920, 1080, SettingsTab::about, true},
                      Arrival{"1280x800x24", 1280, 800, SettingsTab::advanced, false},
                      Arrival{"1920x1080x24", 1920, 1080, SettingsTab::general, false}),
    arrivalName);

} // namespace
} // namespace ov::window_stacking_on_screen_test
