// The program's windows when the screen they are on changes its resolution, under openbox: a
// computer shown in the small floating window keeps it inside the smaller screen, where a person
// can still reach it, and the stage tells the computer the panel as it is now, its own larger
// mode read from XRandR, so the computer knows the screen runs scaled; with no computer there, the
// waiting screen says when the screen runs a scaled mode that costs pictures their sharpness. The
// screenshots are kept in the build folder for a person to look at. Without a window manager, the
// full-screen stage follows the screen to its new size.

#include "app/e2e/ProgramOnScreen.h"
#include "app/e2e/XDesk.h"
#include "app/e2e/XScreenMode.h"
#include "app/e2e/XStacking.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <utility>

namespace ov::screen_change_on_screen_test {
namespace {

using namespace std::chrono_literals;

struct Resolution {
    const char* size;
    int width;
    int height;
    /// What the screen changes to.
    int smallerWidth;
    int smallerHeight;
};

class ScreenChange : public e2e::ProgramOnScreen, public ::testing::WithParamInterface<Resolution> {
protected:
    ScreenChange() : ProgramOnScreen("screen-change-on-screen", GetParam().size) {}
};

TEST_P(ScreenChange, theSmallWindowStaysInsideTheSmallerScreenAndTheStageTellsItsScaledPanel) {
    const Resolution resolution = GetParam();
    const std::string shotName = "screen-change-" + std::to_string(resolution.width);
    program->writeReturningProfile();
    ProgramOnLink::startAdvertised();
    startComputer({"--greet", "--raw", "3600", "--placement", "pip"}, shotName + "-computer.out");
    ASSERT_TRUE(program->waitForLog("first frame ")) << "no picture was shown on the stage";
    e2e::XDesk desk(screen.display());
    const std::string title = "Test Computer \u2013 Orvane";
    std::optional<e2e::XDesk::Place> small;
    ASSERT_TRUE(sandbox::eventually(
        [&] {
            small = desk.windowTitled(title);
            return small && small->width < resolution.width / 2;
        },
        15s))
        << "no small window";
    std::this_thread::sleep_for(1500ms);
    small = desk.windowTitled(title);
    ASSERT_TRUE(small);
    std::cout << "small window at " << small->x << "," << small->y << " " << small->width << "x" << small->height << "\n";
    ASSERT_TRUE(shoot(shotName + "-before"));
    const std::string nativeLine = "The stage's screen: " + std::to_string(resolution.width) + "\u00d7" +
                                   std::to_string(resolution.height) + " px, native mode";
    EXPECT_TRUE(program->waitForLog(nativeLine, 5s)) << "the stage did not tell its panel in its own mode";

    ASSERT_TRUE(e2e::switchScreenMode(screen.display(), resolution.smallerWidth, resolution.smallerHeight))
        << "XRandR did not change the screen's resolution";
    const auto inside = [&](const e2e::XDesk::Place& p) {
        return p.x >= 0 && p.y >= 0 && p.x + p.width <= resolution.smallerWidth &&
               p.y + p.height <= resolution.smallerHeight;
    };
    const bool refitted = sandbox::eventually(
        [&] {
            small = desk.windowTitled(title);
            return small && inside(*small);
        },
        5s);
    ASSERT_TRUE(shoot(shotName + "-after"));
    ASSERT_TRUE(small) << "the small window went";
    EXPECT_TRUE(refitted) << "the small window lies partly off the smaller screen: at " << small->x << "," << small->y
                          << " " << small->width << "x" << small->height;
    // The panel is read again: the screen now runs a mode smaller than its largest one.
    const std::string scaledLine = "The stage's screen: " + std::to_string(resolution.width) + "\u00d7" +
                                   std::to_string(resolution.height) + " px, scaled mode, backing " +
                                   std::to_string(resolution.smallerWidth) + "\u00d7" +
                                   std::to_string(resolution.smallerHeight) + " px";
    EXPECT_TRUE(program->waitForLog(scaledLine, 5s)) << "the stage did not tell its panel's new mode:\n" << program->log();
    EXPECT_FALSE(program->process().poll()) << "the program ended";
}

INSTANTIATE_TEST_SUITE_P(Resolutions, ScreenChange,
                         ::testing::Values(Resolution{"1280x800x24", 1280, 800, 1024, 640},
                                           Resolution{"1920x1080x24", 1920, 1080, 1280, 720}),
                         [](const auto& info) { return "From" + std::to_string(info.param.width); });

/// The lines drawn down the middle of the screen: runs of rows with lettering (the grey of the
/// stage's second-rank lines or lighter) between empty rows. The waiting screen draws its picture,
/// its title, its link line and one line for each notice.
int linesDrawn(const ui::xvfbtest::Screenshot& shot) {
    int lines = 0;
    bool inLine = false;
    for (int y = 0; y < shot.height; ++y) {
        bool inked = false;
        for (int x = shot.width / 4; x < shot.width * 3 / 4 && !inked; ++x) {
            const auto c = shot.rgb(x, y);
            inked = c[0] > 100 && c[1] > 100 && c[2] > 100;
        }
        lines += inked && !inLine ? 1 : 0;
        inLine = inked;
    }
    return lines;
}

/// A 6K screen, whose scaled modes are backed by more pixels than a computer streams as they are.
class ScaledModeWithoutComputers : public e2e::ProgramOnScreen {
protected:
    ScaledModeWithoutComputers() : ProgramOnScreen("scaled-mode-on-screen", "5120x2880x24") {}
};

// Before any computer comes, the waiting screen says that the screen runs a scaled mode in which
// pictures look soft, and stops saying it once the screen runs its own mode again.
TEST_F(ScaledModeWithoutComputers, TheWaitingScreenSaysTheScreenRunsAScaledModeWhileItDoes) {
    program->writeReturningProfile();
    startAdvertised();
    ASSERT_TRUE(program->waitForLog("The stage's screen: 5120\u00d72880 px, native mode", 10s)) << program->log();
    std::this_thread::sleep_for(1500ms);
    const auto native = shoot("scaled-mode-native");
    ASSERT_TRUE(native);

    ASSERT_TRUE(e2e::switchScreenMode(screen.display(), 4800, 2700))
        << "XRandR did not change the screen's resolution";
    ASSERT_TRUE(program->waitForLog("The stage's screen: 5120\u00d72880 px, scaled mode, backing 4800\u00d72700 px", 10s))
        << program->log();
    std::this_thread::sleep_for(1500ms);
    const auto scaled = shoot("scaled-mode-notice");
    ASSERT_TRUE(scaled);
    EXPECT_EQ(linesDrawn(*scaled), linesDrawn(*native) + 1) << "the waiting screen shows no scaled-mode notice";

    ASSERT_TRUE(e2e::switchScreenMode(screen.display(), 5120, 2880)) << "XRandR did not give the screen its own mode";
    ASSERT_TRUE(sandbox::eventually(
        [&] { return e2e::occurrences(program->log(), "The stage's screen: 5120\u00d72880 px, native mode") == 2U; },
        10s))
        << program->log();
    std::this_thread::sleep_for(1500ms);
    const auto back = shoot("scaled-mode-native-again");
    ASSERT_TRUE(back);
    EXPECT_EQ(linesDrawn(*back), linesDrawn(*native)) << "the scaled-mode notice stays in the screen's own mode";
    EXPECT_FALSE(program->process().poll()) << "the program ended";
}

/// The leftmost and rightmost columns of the middle band of the screen (its upper three quarters,
/// the gear's corner left out) with anything drawn lighter than the stage's black: the waiting
/// screen's picture and lettering.
std::pair<int, int> drawnColumns(const ui::xvfbtest::Screenshot& shot, int width, int height) {
    int left = width;
    int right = -1;
    for (int y = height / 8; y < height * 3 / 4; y += 2) {
        for (int x = 0; x < width; ++x) {
            const auto c = shot.rgb(x, y);
            if (c[0] > 100 && c[1] > 100 && c[2] > 100) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    return {left, right};
}

/// A screen whose resolution a person changes with no window manager running: what it becomes.
struct Switch {
    const char* size;
    int width;
    int height;
    int newWidth;
    int newHeight;
};

class ScreenChangeWithoutWindowManager : public e2e::ProgramOnScreen, public ::testing::WithParamInterface<Switch> {
protected:
    ScreenChangeWithoutWindowManager() : ProgramOnScreen("screen-change-bare", GetParam().size) {
        withWindowManager = false;
    }
};

// Nobody else fits a full-screen window to a screen whose resolution changed: the waiting stage
// does it itself, and its screen stays centred on the new size (seen: a 5120 x 2880 screen switched
// to 4800 x 2700 kept a 5120 x 2880 stage, its content 160 px off centre, the gear off the screen).
TEST_P(ScreenChangeWithoutWindowManager, theFullScreenStageFollowsTheScreensNewSize) {
    const Switch change = GetParam();
    const std::string name = "screen-change-bare-" + std::to_string(change.width);
    program->writeReturningProfile();
    startAdvertised();
    e2e::XStacking x(screen.display());
    const auto stageOfSize = [&](int width, int height) {
        return x.clientOf(program->pid(), [&](const e2e::XStacking::Client& c) {
            return c.viewable && c.width == width && c.height == height;
        });
    };
    ASSERT_TRUE(sandbox::eventually([&] { return stageOfSize(change.width, change.height).has_value(); }, 15s))
        << "no full-screen waiting stage";
    std::this_thread::sleep_for(1500ms);
    ASSERT_TRUE(shoot(name + "-before"));

    ASSERT_TRUE(e2e::switchScreenMode(screen.display(), change.newWidth, change.newHeight))
        << "XRandR did not change the screen's resolution";
    const bool followed =
        sandbox::eventually([&] { return stageOfSize(change.newWidth, change.newHeight).has_value(); }, 10s);
    std::this_thread::sleep_for(1000ms);
    const auto shot = shoot(name + "-after");
    ASSERT_TRUE(shot);
    ASSERT_TRUE(followed) << "the stage kept its size on the " << change.newWidth << "x" << change.newHeight
                          << " screen";
    const auto stage = stageOfSize(change.newWidth, change.newHeight);
    ASSERT_TRUE(stage);
    const auto frame = x.frameOf(stage->window);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->x, 0);
    EXPECT_EQ(frame->y, 0);
    const auto [left, right] = drawnColumns(*shot, change.newWidth, change.newHeight);
    ASSERT_LT(left, right) << "nothing is drawn on the stage";
    EXPECT_NEAR((left + right) / 2, change.newWidth / 2, 8)
        << "the waiting screen is off centre: drawn from " << left << " to " << right;
    EXPECT_FALSE(program->process().poll()) << "the program ended";
}

INSTANTIATE_TEST_SUITE_P(Resolutions, ScreenChangeWithoutWindowManager,
                         ::testing::Values(Switch{"5120x2880x24", 5120, 2880, 4800, 2700},
                                           Switch{"1280x800x24", 1280, 800, 1024, 640}),
                         [](const auto& info) { return "From" + std::to_string(info.param.width); });

} // namespace
} // namespace ov::screen_change_on_screen_test
