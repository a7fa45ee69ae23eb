/*
 * Checks how a selection rectangle is drawn, moved, nudged and resized inside given bounds. Each
 * function takes the current values and returns a new rectangle, so no state carries over between
 * calls. Results stay within the bounds, with y growing downwards, and a rectangle is pushed back
 * or made smaller where it would stick out.
 */
#include "computer/core/capture/SelectionGeometry.h"

#include <gtest/gtest.h>

namespace ov::computer::selection_geometry_test {
namespace {

using namespace SelectionGeometry;

constexpr PointRect selectionRect(double x, double y, double w, double h) {
    return {{x, y}, {w, h}};
}
constexpr PointRect selectionBounds = selectionRect(0, 0, 100, 100);

TEST(SelectionGeometry, Drags) {
    struct Case {
        const char* what;
        PointLocation from;
        PointLocation to;
        bool square;
        PointRect expected;
    };
    // The square from (10, 10) to (4, 30) would have side 20, the longer distance, but only 10 is
    // free to the left, so both sides become 10. The direction of the drag still decides which way
    // it grows.
    const Case cases[] = {
        {"plain", {10, 10}, {40, 30}, false, selectionRect(10, 10, 30, 20)},
        {"backwards", {40, 30}, {10, 10}, false, selectionRect(10, 10, 30, 20)},
        {"square limited by the room on the left", {10, 10}, {4, 30}, true, selectionRect(0, 10, 10, 10)},
        {"square takes the longer side", {10, 10}, {20, 50}, true, selectionRect(10, 10, 40, 40)},
        {"end outside is clamped first", {90, 90}, {300, 95}, false, selectionRect(90, 90, 10, 5)},
        {"zero length", {5, 6}, {5, 6}, false, selectionRect(5, 6, 0, 0)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dragged(c.from, c.to, c.square, selectionBounds), c.expected) << c.what;
    }
}

TEST(SelectionGeometry, MovesAndNudges) {
    // The move alone gives 95, but a width of 20 fits only up to 80.
    EXPECT_EQ(moved(selectionRect(90, 90, 20, 20), 5, 5, selectionBounds), selectionRect(80, 80, 20, 20));
    // A rectangle wider than the bounds is cut to their width, 100.
    EXPECT_EQ(moved(selectionRect(30, 10, 150, 20), 5, 0, selectionBounds), selectionRect(0, 10, 100, 20));
    // The flag chooses a step of 10 instead of 1.
    EXPECT_EQ(nudged(selectionRect(50, 50, 10, 10), NudgeDirection::left, true, selectionBounds),
              selectionRect(40, 50, 10, 10));
    EXPECT_EQ(nudged(selectionRect(50, 50, 10, 10), NudgeDirection::up, false, selectionBounds),
              selectionRect(50, 49, 10, 10));
    EXPECT_EQ(nudged(selectionRect(0, 50, 10, 10), NudgeDirection::left, false, selectionBounds),
              selectionRect(0, 50, 10, 10));
    EXPECT_EQ(nudged(selectionRect(50, 90, 10, 10), NudgeDirection::down, true, selectionBounds),
              selectionRect(50, 90, 10, 10));
}

TEST(SelectionGeometry, Resizes) {
    const auto big = selectionRect(0, 0, 1000, 1000);
    struct Case {
        const char* what;
        PointRect rect;
        SelectionHandle handle;
        PointLocation to;
        bool keepsAspect;
        PointRect bounds;
        PointRect expected;
    };
    // An edge dragged past the opposite one stops at a size of 1 rather than flipping. With the
    // aspect kept, a side handle grows the other dimension about its centre: dragging right to 200
    // gives 200 by 100 from y = -25. Clipping leaves 200 by 75, and the largest 2:1 rectangle
    // centred in that is 150 by 75 at x = 25. From a corner, the larger scale wins: width 200 asks
    // for height 100, more than the 10 dragged. A height of 0 has no ratio to keep.
    const Case cases[] = {
        {"bottom right crossing the origin", selectionRect(20, 20, 30, 30), SelectionHandle::bottomRight, {5, 5}, false,
         selectionBounds, selectionRect(20, 20, 1, 1)},
        {"top left", selectionRect(20, 20, 30, 30), SelectionHandle::topLeft, {10, 15}, false, selectionBounds,
         selectionRect(10, 15, 40, 35)},
        {"left only drags the left edge", selectionRect(20, 20, 30, 30), SelectionHandle::left, {10, 90}, false,
         selectionBounds, selectionRect(10, 20, 40, 30)},
        {"aspect from the right, shrunk to fit", selectionRect(0, 0, 100, 50), SelectionHandle::right, {200, 0}, true,
         big, selectionRect(25, 0, 150, 75)},
        {"aspect from the bottom keeps the horizontal centre", selectionRect(100, 100, 100, 50),
         SelectionHandle::bottom, {0, 250}, true, big, selectionRect(0, 100, 300, 150)},
        {"aspect from a corner, width wins", selectionRect(100, 100, 100, 50), SelectionHandle::topLeft, {0, 140},
         true, big, selectionRect(0, 50, 200, 100)},
        {"aspect with no height acts as without", selectionRect(10, 10, 30, 0), SelectionHandle::right, {60, 0}, true,
         selectionBounds, selectionRect(10, 10, 50, 0)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(resized(c.rect, c.handle, c.to, c.keepsAspect, c.bounds), c.expected) << c.what;
    }
    // A corner handle moves a vertical and a horizontal edge, while top moves no vertical one.
    EXPECT_TRUE(movesLeft(SelectionHandle::bottomLeft));
    EXPECT_FALSE(movesRight(SelectionHandle::top));
}

} // namespace
} // namespace ov::computer::selection_geometry_test
