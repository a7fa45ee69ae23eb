/*
 * Checks the plain geometry behind marks: bounding boxes, distance to a path, constrained drags,
 * the arrow's outline and the smoothing of freehand strokes. Degenerate input has a defined result
 * throughout, such as an infinite distance to an empty path or an empty outline for an arrow
 * without length. Computed coordinates are mostly compared through expectNear, while values that
 * pass through unchanged are compared exactly.
 */
#include "computer/core/capture/MarkupGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ov::computer::markup_geometry_test {
namespace {

using namespace MarkupGeometry;

// The label goes on both checks, so a failure names its case whichever coordinate is off.
void expectNear(const PointLocation& actual, const PointLocation& expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-9) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-9) << what;
}

TEST(MarkupGeometry, BoxesAndDistances) {
    EXPECT_EQ(boundingBox({}), PointRect{});
    const std::vector<PointLocation> one{{3, 4}};
    EXPECT_EQ(boundingBox(one), (PointRect{{3, 4}, {0, 0}}));
    const std::vector<PointLocation> some{{3, 4}, {-1, 9}, {5, 0}};
    EXPECT_EQ(boundingBox(some), (PointRect{{-1, 0}, {6, 9}}));
    // Infinity keeps a path without points from being within reach of anything, however large the
    // tolerance.
    EXPECT_TRUE(std::isinf(distanceToPolyline({0, 0}, {})));
    const std::vector<PointLocation> twice{{3, 4}, {3, 4}};
    // A repeated point makes a segment of zero length, which must be measured as a point: 3 and 4
    // give 5.
    EXPECT_DOUBLE_EQ(distanceToPolyline({0, 0}, twice), 5);
    const std::vector<PointLocation> line{{0, 0}, {10, 0}};
    EXPECT_DOUBLE_EQ(distanceToPolyline({5, 3}, line), 3);
    // The point is 3 past the end and 4 to the side, so 5; an endless line would give 4.
    EXPECT_DOUBLE_EQ(distanceToPolyline({13, 4}, line), 5) << "beyond the end";
}

TEST(MarkupGeometry, ConstrainedDrags) {
    expectNear(squared({0, 0}, {-3, 5}), {-5, 5}, "squared up-left");
    // A side without length has no sign to keep and grows in the positive direction.
    expectNear(squared({0, 0}, {3, 0}), {3, 3}, "squared flat");
    expectNear(snapped45({0, 0}, {10, 1}), {10, 0}, "near horizontal");
    // The drag is projected onto the nearest 45 degree direction: (10 + 9) / 2 = 9.5 on both axes.
    expectNear(snapped45({0, 0}, {10, 9}), {9.5, 9.5}, "near diagonal");
}

TEST(MarkupGeometry, ArrowOutlines) {
    EXPECT_TRUE(arrowOutline({1, 1}, {1, 1}, 2).empty());
    const auto shortArrow = arrowOutline({0, 0}, {5, 0}, 2);
    // The outline runs up one side to the tip at index 3 and back along the other to index 6. A
    // wrong count must stop the test before those indexes are read.
    ASSERT_EQ(shortArrow.size(), 7u);
    // Shorter than its head: the base is at the tail, the head 0.9 × 5 wide.
    expectNear(shortArrow[1], {0, 1.5}, "shaft at the base");
    expectNear(shortArrow[2], {0, 2.25}, "head corner");
    expectNear(shortArrow[3], {5, 0}, "tip");
    expectNear(shortArrow[6], {0, -0.4}, "tail");
}

TEST(MarkupGeometry, SmoothingFreehandStrokes) {
    struct Case {
        const char* what;
        std::vector<PointLocation> points;
        int segments;
        std::size_t expectedCount;
    };
    // Points too close to the last kept one are dropped first, and two or fewer are returned
    // without smoothing. Four kept points make 3 spans of 8 segments plus the starting point, 3 ×
    // 8 + 1 = 25.
    const Case cases[] = {
        {"all close to the first", {{0, 0}, {1, 0}, {0.5, 1}}, 8, 1},
        {"three on a line 1.5 apart", {{0, 0}, {1.5, 0}, {3, 0}}, 8, 2},
        {"four 10 apart", {{0, 0}, {10, 0}, {20, 0}, {30, 0}}, 8, 25},
        {"no segments returns the kept points", {{0, 0}, {10, 0}, {20, 0}, {30, 0}}, 0, 4},
        {"negative segments too", {{0, 0}, {10, 0}, {20, 0}}, -3, 3},
        {"no points", {}, 8, 0},
    };
    for (const auto& c : cases) {
        const auto result = smoothed(c.points, c.segments);
        ASSERT_EQ(result.size(), c.expectedCount) << c.what;
        // A stroke reduced to one point keeps its first, not its last, so the end is checked only
        // for longer results.
        if (!result.empty() && c.expectedCount > 1) {
            EXPECT_EQ(result.back(), c.points.back()) << c.what;
        }
    }
    const std::vector<PointLocation> three{{0, 0}, {1.5, 0}, {3, 0}};
    EXPECT_EQ(smoothed(three, 8), (std::vector<PointLocation>{{0, 0}, {3, 0}}));
    const std::vector<PointLocation> curve{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const auto smooth = smoothed(curve, 4);
    // With 4 segments a span, kept point k sits at index 4k.
    expectNear(smooth[4], {10, 0}, "passes through kept points");
    expectNear(smooth[8], {10, 10}, "passes through kept points");
}

} // namespace
} // namespace ov::computer::markup_geometry_test
