/*
 * Checks the conversion between desktop frames and fractions of a screen, and the lookup of saved
 * screens among the connected ones. unitRect and frame are opposite directions but not exact
 * inverses: unitRect keeps values outside the screen, while frame cleans its input, rounds, and
 * pulls the result back inside.
 */
#include "computer/core/workspaces/WorkspaceGeometry.h"
#include "computer/core/workspaces/WorkspaceRecords.h"

#include "WorkspaceSamples.h"

#include <gtest/gtest.h>

#include <limits>

namespace ov::computer::workspace_geometry_test {
namespace {

using namespace workspaceSamples;
using namespace WorkspaceGeometry;

TEST(WorkspaceGeometry, UnitRects) {
    // The area starts at y 25, so y is (50 - 25) / 1000 = 0.025.
    EXPECT_EQ(unitRect(workspaceRect(100, 50, 400, 300), workspaceRect(0, 25, 1000, 1000)),
              (UnitRect{0.1, 0.025, 0.4, 0.3}));
    // The area has height 0. That side is divided by 1 instead, so y and height come out unchanged
    // at 5 and 3 rather than infinite.
    EXPECT_EQ(unitRect(workspaceRect(5, 5, 3, 3), workspaceRect(0, 0, 1, 0)), (UnitRect{5, 5, 3, 3}));
    EXPECT_EQ(unitRect(workspaceRect(-100, 0, 100, 100), workspaceRect(0, 0, 1000, 1000)).x, -0.1);
}

TEST(WorkspaceGeometry, FramesStayOnTheScreen) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const auto screen = workspaceRect(0, 0, 1000, 800);
    struct Case {
        const char* what;
        UnitRect unit;
        DesktopRect expected;
    };
    // In the first case the size is 750 by 600, so the origin (500, 400) would overshoot and is
    // pulled back to (1000 - 750, 800 - 600) = (250, 200). An oversized width is first cut to
    // 1000, which leaves only x 0. In the case beyond 16 the width is -16000, so the furthest
    // allowed x is 1000 + 16000 = 17000 and 16000 stands.
    const Case cases[] = {
        {"moved back inside", {0.5, 0.5, 0.75, 0.75}, workspaceRect(250, 200, 750, 600)},
        {"wider than the screen", {0.3, 0, 2, 0.5}, workspaceRect(0, 0, 1000, 400)},
        {"negative origin", {-0.2, -3, 0.1, 0.1}, workspaceRect(0, 0, 100, 80)},
        {"not a number counts as 0", {nan, 0.1, nan, 0.1}, workspaceRect(0, 80, 0, 80)},
        {"infinite counts as 0", {inf, 0.1, 0.1, -inf}, workspaceRect(0, 80, 100, 0)},
        {"beyond 16 counts as 16", {1e300, 0, -1e300, 0.1}, workspaceRect(16000, 0, -16000, 80)},
        {"halves away from zero", {0.0025, 0, 0.5, 0.5}, workspaceRect(3, 0, 500, 400)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(frame(c.unit, screen), c.expected) << c.what;
    }
    // A screen far out saturates its far edge instead of wrapping.
    constexpr auto big = std::numeric_limits<std::int64_t>::max();
    // The screen's far edge, big + 900, does not fit in 64 bits and is held at big. The frame is
    // 500 wide, so its origin ends up at big - 500.
    const auto far = frame({0.5, 0.5, 0.5, 0.5}, workspaceRect(big - 100, 0, 1000, 800));
    EXPECT_EQ(far.size.width, 500);
    EXPECT_EQ(far.origin.x, big - 500) << "the far edge saturates";
}

TEST(WorkspaceScreens, FindingAndNamingScreens) {
    const auto screens = sampleScreens();
    EXPECT_EQ(screens.screen(SystemDisplayID{7})->name, "Virtual 7");
    EXPECT_EQ(screens.screen(SystemDisplayID{3}), std::nullopt);
    EXPECT_EQ(screens.screen(SavedScreen::Identity{SavedScreen::ScreenIdentity{builtInUuid()}})->name,
              "Built-in Display");
    EXPECT_EQ(screens.screen(SavedScreen::Identity{SavedScreen::DisplayIdentity{tabletInstallation()}})->name,
              "Virtual 7");
    EXPECT_EQ(screens.screen(SavedScreen::Identity{SavedScreen::DisplayIdentity{InstallationID::random()}}),
              std::nullopt);
    auto unshown = screens;
    // A display is found in two steps, from installation to screen number and from number to
    // screen. Number 9 has no entry in the screen list, so the second step fails and the result is
    // empty.
    unshown.displays[tabletInstallation()] = SystemDisplayID{9};
    EXPECT_EQ(unshown.screen(SavedScreen::Identity{SavedScreen::DisplayIdentity{tabletInstallation()}}),
              std::nullopt);
    EXPECT_EQ(screens.identity(screens.screens[0]), SavedScreen::Identity{SavedScreen::ScreenIdentity{builtInUuid()}});
    // Screen 7 has a UUID of its own, but an entry in displays takes precedence, so it is
    // identified by its installation. The built-in screen has no such entry and falls back to its
    // UUID.
    EXPECT_EQ(screens.identity(screens.screens[1]),
              SavedScreen::Identity{SavedScreen::DisplayIdentity{tabletInstallation()}});
}

} // namespace
} // namespace ov::computer::workspace_geometry_test
