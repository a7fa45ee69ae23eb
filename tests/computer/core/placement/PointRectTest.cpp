/*
 * Pins the arithmetic of rectangles in points and their conversion to whole pixels. coveringPixels
 * scales a rectangle and rounds it outwards, and clamped cuts a pixel rectangle to an area
 * starting at the origin. Both return nullopt when there is no usable result, so the tables expect
 * optionals. The remaining tests cover equality, hashing, containment and the geometric
 * operations, with many values chosen on an edge, where rounding or overflow would show.
 */
#include "computer/core/placement/PointRect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ov::computer::point_rect_test {
namespace {

constexpr PointRect pointRectOf(double x, double y, double w, double h) {
    return {{x, y}, {w, h}};
}

TEST(PointRect, CoveringPixelsTakesEveryPartlyCoveredPixel) {
    struct Case {
        const char* what;
        PointRect rect;
        double scale;
        PixelRect expected;
    };
    // The edges are scaled first, then the near one is rounded down and the far one up. At scale
    // 2, 0.3 becomes 0.6 and goes to 0, and 0.7 becomes 1.4 and goes to 2. A span from -1.5 to
    // -0.5 covers pixels -2 to 0, so its height is 2 although the rectangle is only 1 high.
    const Case cases[] = {
        {"half-point origin at 2x", pointRectOf(0.5, 0.5, 1, 1), 2, {1, 1, 2, 2}},
        {"fractions round outwards", pointRectOf(0.3, 0.3, 0.4, 0.4), 2, {0, 0, 2, 2}},
        {"zero size at a whole pixel", pointRectOf(3, 4, 0, 0), 1, {3, 4, 0, 0}},
        {"negative size gives zero", pointRectOf(10, 10, -5, -2), 1, {10, 10, 0, 0}},
        {"negative origin floors down", pointRectOf(-0.5, -1.5, 1, 1), 1, {-1, -2, 2, 2}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(coveringPixels(c.rect, c.scale), c.expected) << c.what;
    }
}

TEST(PointRect, CoveringPixelsRefusesEdgesNoIntegerHolds) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(coveringPixels(pointRectOf(nan, 0, 1, 1), 1), std::nullopt);
    EXPECT_EQ(coveringPixels(pointRectOf(0, 0, inf, 1), 1), std::nullopt);
    EXPECT_EQ(coveringPixels(pointRectOf(0, 0, 1, 1), nan), std::nullopt);
    // 1e19 is finite but above the largest 64-bit integer, about 9.22e18, and converting such a
    // double to an integer is undefined in C++.
    EXPECT_EQ(coveringPixels(pointRectOf(0, 0, 1e19, 1), 1), std::nullopt);
    EXPECT_EQ(coveringPixels(pointRectOf(-1e19, 0, 1, 1), 1), std::nullopt);
    // The widest span whose edges still fit saturates its width instead of wrapping.
    const auto wide = coveringPixels(pointRectOf(-9e18, 0, 1.8e19, 1), 1);
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->width, std::numeric_limits<std::int64_t>::max());
}

TEST(PointRect, ClampingToAnArea) {
    constexpr auto big = std::numeric_limits<std::int64_t>::max();
    struct Case {
        const char* what;
        PixelRect rect;
        std::int64_t width;
        std::int64_t height;
        std::optional<PixelRect> expected;
    };
    // A rectangle from -10 to 20 keeps 0 to 20. Touching an edge leaves no pixels and so gives
    // nullopt, not an empty rectangle. In the overflow row big - 5 + 100 exceeds the integer
    // range, yet the 5 columns before the edge must remain. In the last row, subtracting the
    // origin from the smallest width would wrap to a positive number.
    const Case cases[] = {
        {"sticks out before the origin", {-10, -10, 30, 30}, 100, 100, PixelRect{0, 0, 20, 20}},
        {"sticks out past the far edges", {90, 90, 30, 30}, 100, 100, PixelRect{90, 90, 10, 10}},
        {"wholly inside", {5, 6, 7, 8}, 100, 100, PixelRect{5, 6, 7, 8}},
        {"touches the right edge only", {100, 0, 10, 10}, 100, 100, std::nullopt},
        {"wholly outside", {200, 200, 10, 10}, 100, 100, std::nullopt},
        {"zero area", {0, 0, 10, 10}, 0, 100, std::nullopt},
        {"negative area", {0, 0, 10, 10}, 100, -1, std::nullopt},
        {"far edge overflows", {big - 5, 0, 100, 10}, big, 100, PixelRect{big - 5, 0, 5, 10}},
        {"negative area far away", {big - 5, 0, 100, 10}, std::numeric_limits<std::int64_t>::min(), 100,
         std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(clamped(c.rect, c.width, c.height), c.expected) << c.what;
    }
}

TEST(PointRect, EqualityIsPerComponentAsDoubles) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(pointRectOf(0.0, 1, 2, 3), pointRectOf(-0.0, 1, 2, 3));
    // Zero and negative zero compare equal, so they must hash equal too. A hash over the raw bits
    // would differ and break lookups in unordered containers.
    EXPECT_EQ(std::hash<PointRect>{}(pointRectOf(0.0, 1, 2, 3)), std::hash<PointRect>{}(pointRectOf(-0.0, 1, 2, 3)));
    // NaN is unequal to itself, so such a rectangle does not even equal its own copy.
    EXPECT_NE(pointRectOf(nan, 1, 2, 3), pointRectOf(nan, 1, 2, 3));
}

TEST(PointRect, ContainsIsHalfOpen) {
    const auto r = pointRectOf(0, 0, 10, 10);
    // The near edges belong to the rectangle and the far edges do not, so a point on a shared edge
    // lies in just one of two adjacent rectangles.
    EXPECT_TRUE(r.contains({0, 0}));
    EXPECT_TRUE(r.contains({9.999, 5}));
    EXPECT_FALSE(r.contains({10, 5}));
    EXPECT_FALSE(r.contains({5, 10}));
    // With zero width there is no inside, not even at its own left edge.
    EXPECT_FALSE(pointRectOf(0, 0, 0, 10).contains({0, 5}));
    EXPECT_TRUE(pointRectOf(0, 0, 0, 10).isEmpty());
    EXPECT_TRUE(pointRectOf(0, 0, 5, -1).isEmpty());
    EXPECT_FALSE(r.isEmpty());
}

TEST(PointRect, Operations) {
    // The corners may come in either order. The result has the smaller coordinates as its origin
    // and no negative size.
    EXPECT_EQ(PointRect::spanning({5, 1}, {2, 7}), pointRectOf(2, 1, 3, 6));
    EXPECT_EQ(PointRect::spanning({2, 7}, {5, 1}), pointRectOf(2, 1, 3, 6));
    // Rectangles that do not meet give a zero size at the larger of the two origins.
    EXPECT_EQ(pointRectOf(0, 0, 10, 10).intersection(pointRectOf(20, 20, 5, 5)), pointRectOf(20, 20, 0, 0));
    EXPECT_EQ(pointRectOf(0, 0, 10, 10).intersection(pointRectOf(5, -5, 10, 10)), pointRectOf(5, 0, 5, 5));
    // The height would be 4 - 6 = -2, so it stops at zero on the vertical centre, y = 2. A
    // negative inset grows the rectangle on every side.
    EXPECT_EQ(pointRectOf(0, 0, 10, 4).insetBy(3), pointRectOf(3, 2, 4, 0));
    EXPECT_EQ(pointRectOf(0, 0, 10, 4).insetBy(-2), pointRectOf(-2, -2, 14, 8));
    EXPECT_EQ(pointRectOf(0, 0, 10, 10).insetBy(8), pointRectOf(5, 5, 0, 0));
    EXPECT_EQ(pointRectOf(1, 2, 3, 4).offsetBy(1, -1), pointRectOf(2, 1, 3, 4));
    EXPECT_DOUBLE_EQ(pointRectOf(1, 2, 3, 4).midX(), 2.5);
    EXPECT_DOUBLE_EQ(pointRectOf(1, 2, 3, 4).midY(), 4);
    EXPECT_DOUBLE_EQ(PointLocation{}.distance(PointLocation{3, 4}), 5);
    EXPECT_EQ((PointLocation{1, 1}.offset(2, 3)), (PointLocation{3, 4}));
}

} // namespace
} // namespace ov::computer::point_rect_test
