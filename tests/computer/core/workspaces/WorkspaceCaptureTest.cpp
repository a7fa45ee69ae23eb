/*
 * Checks two steps of working with saved workspaces: turning the open windows into saved ones, and
 * deciding when to stop waiting for a started app's windows. Capture is a plain function of its
 * inputs, so each case is one call on a built list. StartedAppWait remembers earlier readings, so
 * its cases are scripts whose readings must be fed in time order to one object.
 */
#include "computer/core/workspaces/StartedAppWait.h"
#include "computer/core/workspaces/WorkspaceCapture.h"
#include "computer/core/workspaces/WorkspaceGeometry.h"

#include "WorkspaceSamples.h"

#include <gtest/gtest.h>

namespace ov::computer::workspace_capture_test {
namespace {

using namespace workspaceSamples;

TEST(WorkspaceCapture, SavesOnScreenWindowsFrontToBack) {
    const auto screens = sampleScreens();
    // Windows 2 and 6 are the ones that survive. Window 1 belongs to the excluded bundle, 3 has no
    // screen, 4 names a screen that is not in the list, and 5 is off screen.
    std::vector<OpenWindow> open{
        openWindow(1, "org.orvane.Orvane", "own"),
        openWindow(2, "com.example.editor", std::nullopt),
        openWindow(3, "com.example.editor", "no screen", std::nullopt),
        openWindow(4, "com.example.editor", "unknown screen", 5),
        openWindow(5, "com.example.editor", "minimised", 1, false),
        openWindow(6, "com.example.mail", "on the display", 7),
    };
    open[5].isFullScreen = true;
    open[5].window.frame = workspaceRect(1920 + 500, -80, 500, 400);
    const std::unordered_map<InstallationID, std::string> names{{tabletInstallation(), "Studio tablet"}};
    const auto saved = WorkspaceCapture::windows(open, screens, names, "org.orvane.Orvane");
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0].title, "");
    EXPECT_EQ(saved[0].app, (SavedApp{"com.example.editor", "com.example.editor app"}));
    EXPECT_EQ(saved[0].screen.name, "Built-in Display");
    EXPECT_EQ(saved[0].frame, WorkspaceGeometry::unitRect(workspaceRect(100, 125, 400, 300), workspaceRect(0, 25, 1920, 1055)));
    EXPECT_EQ(saved[0].state, SavedWindowState::windowed);
    EXPECT_EQ(saved[1].screen.name, "Studio tablet");
    EXPECT_EQ(saved[1].screen.identity, SavedScreen::Identity{SavedScreen::DisplayIdentity{tabletInstallation()}});
    // Relative to the screen at (1920, 0) with size 1000 by 800, x is 500 / 1000 = 0.5 and y is
    // -80 / 800 = -0.1. Capture keeps the negative value as it is.
    EXPECT_EQ(saved[1].frame, (UnitRect{0.5, -0.1, 0.5, 0.5}));
    EXPECT_EQ(saved[1].state, SavedWindowState::fullScreen);
    // Without a name of its own, the display keeps the system's name.
    EXPECT_EQ(WorkspaceCapture::windows(open, screens, {}, "org.orvane.Orvane")[1].screen.name, "Virtual 7");
}

TEST(WorkspaceCapture, StopsAtTheWorkspaceLimit) {
    // This window is skipped for having no screen and must not use up a place. If it did, the
    // thirtieth place would go to window 29 instead of 30.
    std::vector<OpenWindow> open{openWindow(100, "com.example.editor", "skipped", std::nullopt)};
    for (std::uint32_t number = 1; number <= 40; ++number) {
        open.push_back(openWindow(number, "com.example.editor", std::to_string(number)));
    }
    const auto saved = WorkspaceCapture::windows(open, sampleScreens(), {}, "");
    ASSERT_EQ(saved.size(), Workspace::maxWindows);
    EXPECT_EQ(saved.front().title, "1");
    EXPECT_EQ(saved.back().title, "30");
}

MonotonicInstant waitInstant(std::int64_t milliseconds) {
    // The offset of 1,000,000 ms lets a test ask for a time before its start: -500 becomes 999,500
    // ms, still after the clock's zero.
    return MonotonicInstant{} + TimeSpan::milliseconds(milliseconds + 1'000'000);
}

TEST(StartedAppWait, ScriptedWaits) {
    struct Reading {
        std::int64_t windows;
        std::int64_t emptySpots;
        std::int64_t at;
        bool done;
    };
    // No empty spots ends the wait at once. Otherwise it ends when a window count above zero has
    // held for 1000 ms, or at 30,000 ms. In the fourth script the count changes to 3 at 5500, so
    // the wait ends at 6500 and not at 6000. In the last one the count falls back to 0, which
    // never settles, so only the limit ends it.
    const std::vector<std::vector<Reading>> scripts{
        {{0, 0, 0, true}},
        {{0, 2, 29'900, false}, {0, 2, 30'000, true}},
        {{0, 2, 4'000, false}, {2, 2, 5'000, false}, {2, 2, 5'900, false}, {2, 2, 6'000, true}},
        {{2, 2, 5'000, false}, {3, 1, 5'500, false}, {3, 1, 6'000, false}, {3, 1, 6'500, true}},
        {{2, 2, 5'000, false}, {0, 2, 6'500, false}, {0, 2, 29'999, false}, {0, 2, 30'000, true}},
    };
    for (const auto& script : scripts) {
        StartedAppWait wait(waitInstant(0));
        for (const auto& reading : script) {
            EXPECT_EQ(wait.isDone(reading.windows, reading.emptySpots, waitInstant(reading.at)), reading.done)
                << "at " << reading.at;
        }
    }
    StartedAppWait early(waitInstant(0));
    EXPECT_FALSE(early.isDone(0, 1, waitInstant(-500))) << "an instant before the start is never over";
}

} // namespace
} // namespace ov::computer::workspace_capture_test
