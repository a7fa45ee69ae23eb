/*
 * Pins down window geometry and settings tabs as exact values. The arithmetic of
 * `WindowPlacement::frame` is checked first on plain rectangles, in tables whose `why` is printed
 * when a row fails. `bring` is then tried on a real widget under an offscreen application, where
 * the outcome depends on the primary screen, so overlap and size are compared instead of fixed
 * coordinates. The last tests build `SettingsFacades` by hand and compare the tabs they yield.
 */
#include "UiTestSupport.h"

#include "application/settings/PermissionsSettingsPreviewFacade.h"
#include "ui/shell/SettingsFacades.h"
#include "ui/shell/WindowPlacement.h"
#include "ui/stage/ShellCoordinates.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include <limits>

namespace ov::ui::window_placement_test {
namespace {

using presentation::ShellRect;

TEST(WindowPlacementTest, FittingKeepsTheLeftEdgeWidthAndTopWhileStayingInsideTheArea) {
    // The usable area runs from y 0 to y 900 (y grows upwards).
    const ShellRect area{0, 0, 1440, 900};
    struct Case {
        double content;
        double chrome;
        ShellRect current;
        ShellRect expected;
        const char* why;
    };
    // The first row in numbers: the top is 300 + 500 = 800, the height 400 + 28 = 428, so the new
    // y is 800 - 428 = 372. In the second row 428.2 becomes 429 and y drops to 371. Where the top
    // lies at 1100, it is first brought down to 900, and 900 - 428 gives 472.
    const std::vector<Case> cases{
        {400, 28, {100, 300, 600, 500}, {100, 372, 600, 428}, "the top edge stays"},
        {400.2, 28, {100, 300, 600, 500}, {100, 371, 600, 429}, "content rounds up to a whole point"},
        {900, 28, {100, 100, 600, 800}, {100, 152, 600, 748}, "content over 720 counts as 720"},
        {720, 400, {100, 0, 600, 900}, {100, 0, 600, 900}, "never taller than the area"},
        {400, 28, {100, 800, 600, 300}, {100, 472, 600, 428}, "a top above the area is moved down into it"},
        {400, 28, {100, 0, 600, 200}, {100, 0, 600, 428}, "a bottom below the area is moved up"},
        {-50, 28, {100, 300, 600, 500}, {100, 772, 600, 28}, "no content leaves the chrome"},
        {std::numeric_limits<double>::quiet_NaN(), 28, {100, 300, 600, 500}, {100, 772, 600, 28},
         "an unknown height counts as none"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WindowPlacement::frame(c.content, c.chrome, c.current, area), c.expected) << c.why;
    }
    // The top of 300 less 428 would put the bottom at -128; it is raised to the area's own lower
    // edge, 100, not to zero.
    const ShellRect raised{0, 100, 1440, 800};
    EXPECT_EQ(WindowPlacement::frame(400, 28, {50, 0, 600, 300}, raised), (ShellRect{50, 100, 600, 428}))
        << "an area that does not start at zero";
}

TEST(WindowPlacementTest, BringingOntoAScreenCentresOnlyAWindowThatIsNotOnIt) {
    const ShellRect screen{1440, 0, 1920, 1080};
    const ShellRect visible{1440, 0, 1920, 1050};
    struct Case {
        ShellRect window;
        ShellRect expected;
        const char* why;
    };
    // The centred rows use the visible frame: x is 1440 + (1920 - 400) / 2 = 2200 and y is (1050 -
    // 300) / 2 = 375, where the full screen height would give 390. In the last row 1040 + 400 ends
    // exactly at 1440, which shares no area with the screen.
    const std::vector<Case> cases{
        {{1500, 100, 400, 300}, {1500, 100, 400, 300}, "already on the screen"},
        {{1300, 100, 400, 300}, {1300, 100, 400, 300}, "partly on the screen"},
        {{100, 100, 400, 300}, {2200, 375, 400, 300}, "on another screen: centred on the visible frame"},
        {{1040, 100, 400, 300}, {2200, 375, 400, 300}, "touching the edge is not on it"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WindowPlacement::frame(c.window, screen, visible), c.expected) << c.why;
    }
}

TEST(WindowPlacementTest, BringMovesARealWindowOntoTheScreen) {
    // Qt needs an application object before the first widget or screen is asked for.
    testing::offscreenApp();
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    QWidget window;
    // Starts 500 pixels past the last column of the screen, so the two rectangles cannot overlap
    // before `bring` is called.
    const QRect far(screen->geometry().right() + 500, 40, 300, 200);
    window.setGeometry(far);
    WindowPlacement::bring(window, nullptr);
    EXPECT_EQ(window.geometry(), far) << "no screen: nothing moves";
    WindowPlacement::bring(window, screen);
    EXPECT_TRUE(screen->geometry().intersects(window.geometry()));
    EXPECT_EQ(window.geometry().size(), far.size());
    const QRect placed = window.geometry();
    WindowPlacement::bring(window, screen);
    EXPECT_EQ(window.geometry(), placed) << "a window on the screen stays";
}

TEST(SettingsFacadesTest, TabsFollowTheFacadesTheRoleSupplies) {
    // Only its presence counts.
    const std::shared_ptr<PermissionsSettingsFacade> present =
        std::make_shared<PermissionsSettingsPreviewFacade>(PermissionsSettingsSnapshot{});
    // The role is left at its default here, and no facade but the permissions one is set by the
    // test; the general, advanced and about tabs are expected all the same.
    SettingsFacades display;
    display.permissions = present;
    EXPECT_EQ(display.tabs(), (std::vector<SettingsTab>{SettingsTab::general, SettingsTab::permissions,
                                                        SettingsTab::advanced, SettingsTab::about}));
    display.permissions = nullptr;
    EXPECT_EQ(display.tabs(),
              (std::vector<SettingsTab>{SettingsTab::general, SettingsTab::advanced, SettingsTab::about}));

    // Just the two tabs that depend on a facade are counted, so other tabs of this role can change
    // without breaking the test.
    SettingsFacades computer;
    computer.role = Role::computer;
    computer.permissions = present;
    const auto tabs = computer.tabs();
    EXPECT_EQ(std::count(tabs.begin(), tabs.end(), SettingsTab::camera), 0) << "no camera facade, no camera tab";
    EXPECT_EQ(std::count(tabs.begin(), tabs.end(), SettingsTab::permissions), 1);
}

TEST(SettingsFacadesTest, ToolbarIdentifiersNameTheTab) {
    EXPECT_EQ(toolbarIdentifier(SettingsTab::general), "settings.general");
    EXPECT_EQ(toolbarIdentifier(SettingsTab::permissions), "settings.permissions");
    EXPECT_EQ(toolbarIdentifier(SettingsTab::about), "settings.about");
}

} // namespace
} // namespace ov::ui::window_placement_test
