// The orvane program on a screen: under a virtual X server of the test's own, with a window manager,
// the test computer's raw picture shows in the shell's stage window, and the menu's Quit (its
// Ctrl+Q shortcut, then the confirmation's default button) says goodbye and ends the program, as the
// X server's own end does. The screenshots are kept in the build folder for a person to look at.

#include "app/e2e/ProgramOnScreen.h"
#include "app/e2e/XDesk.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sys/wait.h>

namespace ov::stage_on_screen_test {
namespace {

using namespace std::chrono_literals;
using e2e::colourNear;

/// Presses and releases a key with modifiers in the window that has the keyboard focus, as the
/// window system would deliver it.
bool pressKeyInFocus(const std::string& display, KeySym key, unsigned modifiers) {
    Display* connection = XOpenDisplay(display.c_str());
    if (connection == nullptr) {
        return false;
    }
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(connection, &focus, &revert);
    if (focus == None || focus == PointerRoot) {
        XCloseDisplay(connection);
        return false;
    }
    XKeyEvent event{};
    event.display = connection;
    event.window = focus;
    event.root = DefaultRootWindow(connection);
    event.subwindow = None;
    event.time = CurrentTime;
    event.x = event.y = event.x_root = event.y_root = 1;
    event.same_screen = True;
    event.state = modifiers;
    event.keycode = XKeysymToKeycode(connection, key);
    event.type = KeyPress;
    XSendEvent(connection, focus, True, KeyPressMask, reinterpret_cast<XEvent*>(&event));
    event.type = KeyRelease;
    XSendEvent(connection, focus, True, KeyReleaseMask, reinterpret_cast<XEvent*>(&event));
    XSync(connection, False);
    XCloseDisplay(connection);
    return true;
}

class StageOnScreen : public e2e::ProgramOnScreen {
protected:
    StageOnScreen() : ProgramOnScreen("program-on-screen") {}
};

TEST_F(StageOnScreen, theComputersPictureFillsTheStageWindowAndTheMenusQuitSaysGoodbye) {
    startAdvertised();

    // The waiting screen: the stage window covers the screen, black, with the waiting title.
    std::this_thread::sleep_for(1500ms);
    const auto waiting = shoot("program-waiting");
    ASSERT_TRUE(waiting);
    EXPECT_TRUE(colourNear(waiting->rgb(40, 40), {0, 0, 0})) << "the stage's black background";
    bool sawTitle = false;
    for (int y = 250; y < 470 && !sawTitle; ++y) {
        for (int x = 300; x < 980 && !sawTitle; ++x) {
            sawTitle = waiting->rgb(x, y)[0] > 180;
        }
    }
    EXPECT_TRUE(sawTitle) << "the waiting title is drawn in the middle of the stage";

    // A 4:3 picture in BGRA: red falls and green rises from left to right, blue from top to
    // bottom, with a white bar moving across. On the 16:9 screen it is 960 x 720 in the middle.
    startComputer({"--greet", "--raw", "1800", "--layout", "bgra", "--size", "320x240", "--rate", "30", "--until-goodbye"},
                  "test-computer-on-screen.out");
    ASSERT_TRUE(program->waitForLog("first frame ")) << "no picture was shown on the stage";
    std::this_thread::sleep_for(1500ms);
    const auto picture = shoot("program-picture");
    ASSERT_TRUE(picture);
    EXPECT_TRUE(colourNear(picture->rgb(80, 360), {0, 0, 0})) << "letterbox left of the picture";
    EXPECT_TRUE(colourNear(picture->rgb(1200, 360), {0, 0, 0})) << "letterbox right of the picture";
    // Columns 10 % and 90 % into the picture, middle row: the moving bar may cover one of a few
    // samples, so each side needs one sample of its colour.
    const auto sideShows = [&](int pictureX, std::array<int, 3> want) {
        for (const int dx : {-60, 0, 60}) {
            if (colourNear(picture->rgb(160 + pictureX + dx, 360), want)) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(sideShows(96, {217, 38, 128})) << "reddish left side of the test pattern";
    EXPECT_TRUE(sideShows(864, {42, 213, 128})) << "greenish right side of the test pattern";
    EXPECT_TRUE(colourNear(picture->rgb(160 + 480, 30), {255, 255, 255}) || picture->rgb(160 + 480, 30)[2] < 60)
        << "little blue at the top";
    EXPECT_GT(picture->rgb(160 + 96, 690)[2], 180) << "much blue at the bottom";
    // Titled as the desktop names a document's window: the computer, a dash and the program.
    EXPECT_TRUE(e2e::XDesk(screen.display()).windowTitled("Test Computer \u2013 Orvane"))
        << "no stage window titled for its computer";

    // The menu's Quit: with a computer's picture on the stage the program asks first.
    ASSERT_TRUE(pressKeyInFocus(screen.display(), XK_q, ControlMask)) << "no window has the keyboard focus";
    std::this_thread::sleep_for(1000ms);
    ASSERT_FALSE(program->process().poll()) << "the program ended without asking";
    const auto asking = shoot("program-quit-question");
    ASSERT_TRUE(asking);
    ASSERT_TRUE(pressKeyInFocus(screen.display(), XK_Return, 0)) << "the question has no keyboard focus";
    const auto status = program->waitForEnd(20s);
    ASSERT_TRUE(status) << "the program did not end after Quit";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "exit status " << *status;
    ASSERT_TRUE(computer->waitFor(20s)) << "the test computer did not end";
    EXPECT_NE(computer->output().find("received goodbye: quit"), std::string::npos) << "the computer was told goodbye";
    const auto log = program->log();
    EXPECT_NE(log.find("said goodbye to 1 computer before quitting"), std::string::npos) << log;
    EXPECT_EQ(e2e::occurrences(log, "] quitting"), 1U);
    EXPECT_EQ(log.find("asked to quit by signal"), std::string::npos);
}

// A computer with a 70-character name (kept as its first 64, cut inside a word): the stage's title
// and the quit question cut it at a word with an ellipsis. The question's screenshot is kept for a
// person to read.
TEST_F(StageOnScreen, aLongNameIsCutAtAWordWithAnEllipsisInTheTitleAndTheQuitQuestion) {
    const std::string name = "Studio workstation of the graphics department on the second floor west";
    ASSERT_EQ(name.size(), 70u);
    startAdvertised();
    startComputer({"--greet", "--raw", "1800", "--layout", "bgra", "--size", "320x240", "--rate", "30",
                   "--until-goodbye", "--computer-name", name},
                  "test-computer-long-name.out");
    ASSERT_TRUE(program->waitForLog("first frame ")) << "no picture was shown on the stage";
    std::this_thread::sleep_for(1500ms);
    e2e::XDesk desk(screen.display());
    EXPECT_TRUE(desk.windowTitled("Studio workstation of the\u2026 \u2013 Orvane"))
        << "the stage's title does not cut the name at a word with an ellipsis";
    ASSERT_TRUE(pressKeyInFocus(screen.display(), XK_q, ControlMask)) << "no window has the keyboard focus";
    std::this_thread::sleep_for(1500ms);
    ASSERT_FALSE(program->process().poll()) << "the program ended without asking";
    ASSERT_TRUE(shoot("program-quit-question-long-name"));
    ASSERT_TRUE(pressKeyInFocus(screen.display(), XK_Return, 0)) << "the question has no keyboard focus";
    ASSERT_TRUE(program->waitForEnd(20s)) << "the program did not end after Quit";
    const auto log = program->log();
    EXPECT_NE(log.find(" ended: this display quit"), std::string::npos) << log;
    EXPECT_EQ(log.find("ended: displayQuit"), std::string::npos) << log;
}

TEST_F(StageOnScreen, withTheStatisticsOverlaySwitchedOnTheComputersFiguresShowOverThePicture) {
    // The setting as the settings window would have stored it.
    const auto settings = program->folder() / "config" / "orvane";
    std::filesystem::create_directories(settings);
    std::ofstream(settings / "app.orvane.Orvane.json") << R"({"setting.advanced.showsStatisticsOverlay": true})";
    startAdvertised();

    // The computer's pointer, a magenta square 48 pixels wide on the screen, stands over the panel.
    startComputer({"--greet", "--raw", "900", "--layout", "bgra", "--size", "320x240", "--rate", "30", "--cursor",
                   "--cursor-at", "0.85,0.05", "--until-goodbye"},
                  "test-computer-overlay.out");
    ASSERT_TRUE(program->waitForLog("first frame ")) << "no picture was shown on the stage";
    // The figures come with the statistics tick, every 5 s.
    ASSERT_TRUE(program->waitForLog("[statistics] peer=", 15s)) << "no statistics line";
    std::this_thread::sleep_for(1500ms);
    const auto shot = shoot("program-statistics-overlay");
    ASSERT_TRUE(shot);
    // The 4:3 picture is 960 x 720 from x = 160. The panel's dark plate lies wholly inside it, at its
    // top right; the test pattern is nowhere that dark by itself (its red or green channel is at
    // least half everywhere, and the moving bar is white), so the dark pixels over the picture are
    // the plate's.
    constexpr int pictureLeft = 160;
    constexpr int pictureRight = 1120;
    const auto dark = [&](int x, int y) {
        const auto c = shot->rgb(x, y);
        return c[0] < 70 && c[1] < 70 && c[2] < 70;
    };
    const auto lettering = [&](int x, int y) {
        const auto c = shot->rgb(x, y);
        return c[0] > 110 && c[1] > 110 && c[2] > 110;
    };
    int left = shot->width;
    int right = -1;
    int top = shot->height;
    int bottom = -1;
    for (int y = 0; y < shot->height; ++y) {
        for (int x = pictureLeft; x < pictureRight; ++x) {
            if (dark(x, y)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    ASSERT_GE(right, 0) << "no plate of the statistics panel over the picture";
    std::cout << "statistics panel plate: x " << left << " to " << right << ", y " << top << " to " << bottom << "\n";
    EXPECT_GT(left, pictureLeft + 480) << "the plate stands in the picture's right half";
    EXPECT_LT(right, pictureRight - 4) << "the plate ends inside the picture";
    EXPECT_GT(top, 4) << "the plate starts below the picture's top";
    EXPECT_LT(top, 60) << "the plate stands at the picture's top";
    // Its figures are drawn on it...
    int onPlate = 0;
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) {
            onPlate += lettering(x, y) ? 1 : 0;
        }
    }
    EXPECT_GT(onPlate, 100) << "no lettering on the statistics panel";
    // ...and the pointer above them, in its own colour, not darkened by the plate.
    int pointer = 0;
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) {
            const auto c = shot->rgb(x, y);
            pointer += c[0] > 200 && c[1] < 60 && c[2] > 200 ? 1 : 0;
        }
    }
    EXPECT_GT(pointer, 400) << "the statistics panel covers the computer's pointer";
    // ...and none of it stands in the black bars beside the picture (the gear's corner aside).
    int inBars = 0;
    for (int y = 0; y < shot->height; ++y) {
        for (int x = 0; x < shot->width; ++x) {
            const bool bar = x < pictureLeft || x >= pictureRight;
            const bool gearCorner = x >= 1200 && y < 70;
            inBars += bar && !gearCorner && lettering(x, y) ? 1 : 0;
        }
    }
    EXPECT_EQ(inBars, 0) << "lettering of the statistics panel in the letterbox";
    // Below the overlay the letterbox stays black.
    EXPECT_TRUE(colourNear(shot->rgb(80, 600), {0, 0, 0}));
}

TEST_F(StageOnScreen, aWindowManagerThatStartsUnderThePictureLeavesItFillingTheScreen) {
    // A window manager that starts (or restarts) under a full-screen stage takes the window's
    // full-screen state away for a moment while it takes the window over: the stage puts it back,
    // and the picture keeps filling the screen instead of a window three quarters its size. The
    // race with the window manager's own full-screen frame is lost only sometimes: three rounds.
    // The program starts on the bare X server, as on a session whose window manager comes later.
    manager.stop();
    startAdvertised();
    startComputer({"--greet", "--raw", "3600", "--layout", "bgra", "--size", "320x240", "--rate", "30", "--until-goodbye"},
                  "test-computer-manager-restarts.out");
    ASSERT_TRUE(program->waitForLog("first frame ")) << "no picture was shown on the stage";
    std::this_thread::sleep_for(1500ms);
    const std::string openbox = ui::xvfbtest::onPath("openbox");
    for (int round = 0; round < 3; ++round) {
        manager.stop();
        std::this_thread::sleep_for(1000ms);
        ASSERT_TRUE(manager.start(openbox, screen.display()));
        std::this_thread::sleep_for(2500ms);
        const auto shot = shoot("program-manager-restarted-" + std::to_string(round));
        ASSERT_TRUE(shot);
        // The 4:3 picture is 960 x 720 in the middle of the 16:9 screen: black on both sides, the
        // reddish left and greenish right of the test pattern where the full screen puts them.
        EXPECT_TRUE(colourNear(shot->rgb(80, 360), {0, 0, 0})) << "round " << round << ": letterbox left";
        EXPECT_TRUE(colourNear(shot->rgb(1200, 360), {0, 0, 0})) << "round " << round << ": letterbox right";
        const auto sideShows = [&](int pictureX, std::array<int, 3> want) {
            for (const int dx : {-60, 0, 60}) {
                if (colourNear(shot->rgb(160 + pictureX + dx, 360), want)) {
                    return true;
                }
            }
            return false;
        };
        EXPECT_TRUE(sideShows(96, {217, 38, 128})) << "round " << round << ": the pattern's left side";
        EXPECT_TRUE(sideShows(864, {42, 213, 128})) << "round " << round << ": the pattern's right side";
    }
    EXPECT_FALSE(program->process().poll()) << "the program ended";
}

TEST_F(StageOnScreen, whenTheXServerGoesAwayEveryComputerIsToldGoodbyeAndTheProgramQuits) {
    startAdvertised();
    startComputer({"--greet", "--raw", "1800", "--size", "320x240", "--rate", "30", "--until-goodbye"},
                  "test-computer-x-gone.out");
    ASSERT_TRUE(program->waitForLog("first frame ")) << "no picture was shown on the stage";

    screen.stop(); // the X server ends under the program's windows and its own connections
    const auto status = program->waitForEnd(20s);
    ASSERT_TRUE(status) << "the program did not end when its X server did";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "exit status " << *status;
    ASSERT_TRUE(computer->waitFor(20s)) << "the test computer did not end";
    EXPECT_NE(computer->output().find("received goodbye: quit"), std::string::npos) << computer->output();
    const auto log = program->log();
    EXPECT_NE(log.find("said goodbye to 1 computer before quitting"), std::string::npos) << log;
    EXPECT_EQ(e2e::occurrences(log, "] quitting"), 1U) << log;
}

TEST_F(StageOnScreen, theWakeButtonOfAComputerWhoseScreensSleepAsksItToWakeThemOnItsConnection) {
    startAdvertised();
    // A computer that shares its secure screen shows a picture, then says its screens sleep and
    // stays connected, printing what the display sends it.
    startComputer({"--greet", "--raw", "60", "--layout", "bgra", "--size", "320x240", "--rate", "30", "--screens-sleep",
                   "25"},
                  "test-computer-screens-sleep.out");
    ASSERT_TRUE(program->waitForLog("first frame ")) << "no picture was shown on the stage";
    ASSERT_TRUE(sandbox::eventually(
        [&] { return computer->output().find("said the computer's screens sleep") != std::string::npos; }, 15s))
        << computer->output();
    std::this_thread::sleep_for(2000ms);
    const auto asleep = shoot("program-computer-asleep");
    ASSERT_TRUE(asleep);
    // The stage's Wake button in its dark appearance: a grey face on the black stage in the lower
    // half, with its title drawn in white. Its rows below the face's first one hold the title.
    const auto lightest = [](const ui::xvfbtest::Screenshot& shot, const e2e::StageButtonRun& run) {
        int most = 0;
        for (int y = run.y; y < run.y + 24 && y < shot.height; ++y) {
            for (int x = run.left; x < run.left + run.width; ++x) {
                const auto c = shot.rgb(x, y);
                most = std::max(most, std::min({c[0], c[1], c[2]}));
            }
        }
        return most;
    };
    const auto findButton = [&](const ui::xvfbtest::Screenshot& shot) {
        return e2e::stageButton(shot, shot.width / 4, shot.width * 3 / 4, shot.height / 2, shot.height * 7 / 8);
    };
    const auto button = findButton(*asleep);
    ASSERT_TRUE(button) << "no dark Wake button on the sleeping computer's stage";
    EXPECT_GT(lightest(*asleep, *button), 220) << "the Wake button's title is not drawn light on its face";
    // No light surface stands on the black stage (a desktop's own light button would): no run of
    // light pixels wider than any letter.
    for (int y = asleep->height / 2; y < asleep->height * 7 / 8; ++y) {
        int run = 0;
        for (int x = asleep->width / 4; x < asleep->width * 3 / 4; ++x) {
            const auto c = asleep->rgb(x, y);
            run = c[0] > 200 && c[1] > 200 && c[2] > 200 ? run + 1 : 0;
            ASSERT_LT(run, 40) << "a light surface on the stage at " << x << "," << y << ": a desktop button";
        }
    }
    std::cout << "Wake button: face from x " << button->left << ", " << button->width << " wide, at y " << button->y << "\n";
    e2e::XDesk desk(screen.display());
    desk.clickAt(button->middleX(), button->y + 6);
    // The click is seen at once: the button busy, its title dimmed, telling that the computer is
    // being woken...
    std::this_thread::sleep_for(600ms);
    const auto asked = shoot("program-computer-wake-asked");
    ASSERT_TRUE(asked);
    const auto busy = findButton(*asked);
    ASSERT_TRUE(busy) << "the Wake button went after its click";
    std::cout << "busy Wake button: face from x " << busy->left << ", " << busy->width << " wide\n";
    EXPECT_LT(lightest(*asked, *busy), 200) << "the clicked Wake button does not show busy";
    EXPECT_GT(busy->width, button->width) << "the busy button does not tell that the computer is being woken";
    EXPECT_TRUE(program->waitForLog("to wake its screens on ", 10s)) << "the click asked no session to wake its computer";
    EXPECT_TRUE(sandbox::eventually(
        [&] { return computer->output().find("received wakeRequest") != std::string::npos; }, 10s))
        << "no wakeRequest reached the computer:\n"
        << computer->output();
    EXPECT_EQ(program->log().find("from the stage is not offered here"), std::string::npos);
    // ...until a few seconds pass without an answer: the button can be pressed again.
    std::this_thread::sleep_for(6000ms);
    const auto later = shoot("program-computer-wake-unanswered");
    ASSERT_TRUE(later);
    const auto again = findButton(*later);
    ASSERT_TRUE(again) << "no Wake button after the wake went unanswered";
    EXPECT_GT(lightest(*later, *again), 220) << "the Wake button stays busy after the computer did not answer";
    ASSERT_TRUE(computer->waitFor(40s)) << "the test computer did not end";
    EXPECT_NE(computer->output().find("stayed connected for 25 s"), std::string::npos) << computer->output();
}

TEST_F(StageOnScreen, theJoinToastOfTwoComputersSideBySideReadsWhole) {
    program->writeReturningProfile();
    {
        const auto file = program->folder() / "config" / "orvane" / "app.orvane.Orvane.json";
        nlohmann::json settings = nlohmann::json::parse(std::ifstream(file));
        settings["setting.advanced.stageLayout"] = "sideBySide";
        std::ofstream(file) << settings.dump();
    }
    ProgramOnLink::startAdvertised();
    startComputer({"--greet", "--raw", "1800", "--layout", "bgra", "--size", "320x240", "--rate", "30", "--until-goodbye"},
                  "test-computer-join-first.out");
    ASSERT_TRUE(program->waitForLog("first frame ")) << "no picture was shown on the stage";
    std::this_thread::sleep_for(3000ms);
    auto second = std::make_unique<sandbox::ChildProcess>(sandbox::avahiTool(
        peer,
        {ORVANE_TEST_COMPUTER, "--browse", "_orvane._tcp", "--wait", "20", "--greet", "--raw", "1800", "--layout", "bgra",
         "--size", "320x240", "--rate", "30", "--until-goodbye"},
        std::string(sandbox::Layout::root) + "/test-computer-join-second.out"));
    ASSERT_TRUE(sandbox::eventually([&] { return e2e::occurrences(program->log(), "first frame ") >= 2; }, 30s))
        << "the second computer showed no picture";
    // The first computer's tile, on the left, tells that the second joined: "Test Computer joined"
    // on a dark capsule at its top, for 2 s.
    const auto [notice, shot] = awaitNoticeOnTheLeft("program-join-toast");
    ASSERT_TRUE(shot);
    const auto& plate = notice.plate;
    const auto& text = notice.text;
    ASSERT_TRUE(notice.isDrawn()) << "no join toast over the first computer's picture";
    std::cout << "join toast: plate x " << plate.left << " to " << plate.right << ", its line x " << text.left << " to "
              << text.right << ", y " << text.top << " to " << text.bottom << "\n";
    // The line ends in the "d" of "joined", whose stem rises above the small letters; an ellipsis
    // would end it in dots on the baseline alone.
    EXPECT_TRUE(notice.endsRising(*shot)) << "the join toast's line ends in an ellipsis: it is cut";
    // Its line reaches as near the capsule's end as its start lies from the capsule's start.
    EXPECT_LE(plate.right - text.right, text.left - plate.left + 3) << "room is left at the end of a cut line";
}

} // namespace
} // namespace ov::stage_on_screen_test
