/*
 * Checks what is remembered between captures and how a frozen set of screens finds the window
 * under a point. taken stores the last area with its display, lastAreaAmong reads it for the
 * displays at hand, and screensChanged drops it when its display is gone. FrozenScreens translates
 * between a screen's own coordinates and the shared ones in which stills and windows are placed.
 */
#include "computer/core/capture/CaptureMemory.h"

#include <gtest/gtest.h>

namespace ov::computer::capture_memory_test {
namespace {

constexpr PointRect memoryRect(double x, double y, double w, double h) {
    return {{x, y}, {w, h}};
}

TEST(CaptureMemory, RemembersAreasOnly) {
    struct Case {
        CaptureKind kind;
        PointRect area;
        bool remembered;
    };
    const Case cases[] = {
        {CaptureKind::area, memoryRect(1, 2, 3, 4), true},       {CaptureKind::repeatArea, memoryRect(1, 2, 3, 4), true},
        {CaptureKind::text, memoryRect(1, 2, 3, 4), true},       {CaptureKind::window, memoryRect(1, 2, 3, 4), false},
        {CaptureKind::screen, memoryRect(1, 2, 3, 4), false},    {CaptureKind::area, memoryRect(1, 2, 0, 4), false},
        {CaptureKind::area, memoryRect(1, 2, 3, -4), false},
    };
    // This lies on display 1 and the new capture on display 2, so a capture that is not remembered
    // must leave the old value intact rather than clear it.
    const LastArea earlier{SystemDisplayID{1}, memoryRect(0, 0, 9, 9)};
    for (const auto& c : cases) {
        CaptureMemory memory;
        memory.lastArea = earlier;
        memory.taken(c.kind, SystemDisplayID{2}, c.area);
        const auto expected = c.remembered ? LastArea{SystemDisplayID{2}, c.area} : earlier;
        EXPECT_EQ(memory.lastArea, expected) << toToken(c.kind);
    }
}

TEST(CaptureMemory, ScreensAndRestoring) {
    CaptureMemory memory;
    memory.taken(CaptureKind::area, SystemDisplayID{3}, memoryRect(0, 0, 5, 5));
    EXPECT_TRUE(memory.lastAreaAmong({SystemDisplayID{3}}));
    EXPECT_FALSE(memory.lastAreaAmong({SystemDisplayID{4}}));
    EXPECT_TRUE(memory.lastArea) << "asking does not forget";
    // Unlike asking, this forgets for good: display 3 is part of the next question, yet its area
    // does not come back.
    memory.screensChanged({SystemDisplayID{4}});
    EXPECT_FALSE(memory.lastAreaAmong({SystemDisplayID{3}, SystemDisplayID{4}}));
    memory.captureClosed(true);
    // Closing with false after true must not take canRestore back.
    memory.captureClosed(false);
    EXPECT_TRUE(memory.canRestore);
}

TEST(FrozenScreens, WindowsUnderAPoint) {
    FrozenScreens<int> frozen;
    frozen.stills = {{SystemDisplayID{2}, 20, 2, memoryRect(1920, 0, 1000, 800), "first", true},
                     {SystemDisplayID{2}, 21, 2, memoryRect(0, 0, 10, 10), "second", true}};
    frozen.windows = {{7, memoryRect(2000, 100, 100, 100)}, {8, memoryRect(1950, 50, 300, 300)}};
    EXPECT_EQ(frozen.still(SystemDisplayID{2})->picture, 20);
    EXPECT_EQ(frozen.still(SystemDisplayID{5}), nullptr);
    EXPECT_EQ(frozen.stills[0].bounds(), memoryRect(0, 0, 1000, 800));
    // The point is relative to its screen, which starts at x 1920: (80, 100) is (2000, 100) in
    // shared coordinates, the top left corner of window 7, which counts as inside. Window 8 covers
    // it too.
    const auto hit = frozen.window({80, 100}, SystemDisplayID{2});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->window.windowID, 7u) << "the earlier of two overlapping windows";
    EXPECT_EQ(hit->frame, memoryRect(80, 100, 100, 100));
    // 1920 + 180 is 2100, where window 7 ends, so the point falls through to window 8.
    EXPECT_EQ(frozen.window({180, 150}, SystemDisplayID{2})->window.windowID, 8u) << "right edge of 7 is outside";
    EXPECT_FALSE(frozen.window({330, 100}, SystemDisplayID{2})) << "right edge of 8";
    EXPECT_FALSE(frozen.window({80, 100}, SystemDisplayID{9}));
}

} // namespace
} // namespace ov::computer::capture_memory_test
