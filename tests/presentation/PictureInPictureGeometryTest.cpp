/*
 * Pins the arithmetic that sizes, places, drags and zooms the picture in picture window.
 * Coordinates grow upwards, so a frame at y 16 sits near the bottom and maxY is its top edge. The
 * functions take and return plain values; a Drag is the one argument that carries state, the
 * distance travelled so far. The literal limits (16 for gaps, 240 as smallest width, half the
 * visible width as largest) recur in several tests, so changing one moves many expected frames.
 */
#include "presentation/stage/PictureInPictureGeometry.h"

#include <gtest/gtest.h>

namespace ov::presentation::picture_in_picture_geometry_test {
namespace {

namespace pip = PictureInPictureGeometry;

// Both are 16:9, which keeps the common sizes whole: a width of 480 gives 480 * 1080 / 1920 = 270.
const ShellRect pipVisible{0, 0, 1920, 1080};
const ShellSize pipAspect{1920, 1080};

TEST(PictureInPictureGeometryTest, FittedSizesKeepTheAspectWithinTheLimits) {
    struct Case {
        double width;
        ShellSize aspect;
        ShellRect in;
        ShellSize expected;
    };
    // The upper limits win over the smallest width: a screen 400 wide allows 200, although 240 is
    // the minimum, and 200 * 1080 / 1920 = 112.5 becomes 113. In the square case 900 is under half
    // of 1920, but its height would exceed 500, so both sides become 500. An aspect with a zero or
    // negative side gives an empty size.
    const std::vector<Case> cases{
        {480, pipAspect, pipVisible, {480, 270}},
        {100, pipAspect, pipVisible, {240, 135}},          // smallest width
        {5000, pipAspect, pipVisible, {960, 540}},         // half the visible width
        {600, pipAspect, {0, 0, 400, 1080}, {200, 113}},   // narrow screen: below 240, rounded half away
        {900, {1000, 1000}, {0, 0, 1920, 500}, {500, 500}}, // the height caps the width
        {300, {0, 1080}, pipVisible, {0, 0}},
        {300, {1920, -1}, pipVisible, {0, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pip::fitted(c.width, c.aspect, c.in), c.expected) << c.width;
    }
}

TEST(PictureInPictureGeometryTest, FirstFramesFillColumnsFromTheBottomRight) {
    const auto first = pip::startFrame(std::nullopt, pipVisible, pipAspect, {});
    EXPECT_EQ(first, (ShellRect{1920 - 16 - 480, 16, 480, 270}));
    EXPECT_EQ(first, pip::defaultStartFrame(pipVisible, pipAspect));
    // Each later call passes the frames already taken. The bottoms go 16, 302, 588; a fourth at
    // 874 would reach 1144, above 1080, so x moves from 1424 to 928 and y starts at 16 again.
    const auto second = pip::startFrame(std::nullopt, pipVisible, pipAspect, {first});
    EXPECT_EQ(second, (ShellRect{first.x, 16 + 270 + 16, 480, 270}));
    const auto third = pip::startFrame(std::nullopt, pipVisible, pipAspect, {first, second});
    EXPECT_EQ(third, (ShellRect{first.x, 16 + 2 * (270 + 16), 480, 270}));
    // Three fit in a column of 1080 points; the fourth starts the next column to the left.
    const auto fourth = pip::startFrame(std::nullopt, pipVisible, pipAspect, {first, second, third});
    EXPECT_EQ(fourth, (ShellRect{first.x - 480 - 16, 16, 480, 270}));
}

TEST(PictureInPictureGeometryTest, CascadesWhenNoPlaceIsFreeAndReusesAKeptFrame) {
    const std::vector<ShellRect> everywhere{pipVisible, pipVisible};
    // Both taken frames cover the whole area, so the default frame is used, moved 32 left and 32
    // up: x 1392, y 48. Two taken frames give one step here, not two.
    const auto cascaded = pip::startFrame(std::nullopt, pipVisible, pipAspect, everywhere);
    EXPECT_EQ(cascaded, (ShellRect{1920 - 16 - 480 - 32, 16 + 32, 480, 270}));

    // A kept frame is fitted before it is moved inside: 1200 shrinks to 960 by 540, then x drops
    // from 1800 to 1920 - 960 = 960 and y rises from -50 to 0.
    const auto kept = pip::startFrame(ShellRect{1800, -50, 1200, 675}, pipVisible, pipAspect, {});
    EXPECT_EQ(kept, (ShellRect{960, 0, 960, 540}));

    // Without a usable aspect the size is empty, and the result is a point at the inset corner,
    // 1904, 16.
    const auto zero = pip::startFrame(std::nullopt, pipVisible, ShellSize{0, 0}, {ShellRect{0, 0, 5, 5}});
    EXPECT_EQ(zero, (ShellRect{1920 - 16, 16, 0, 0}));
}

TEST(PictureInPictureGeometryTest, DragsMoveResizeAndStayInside) {
    const ShellRect frame{1000, 100, 480, 270};
    // Every call builds a new Drag pressed at 1100, 200 with nothing travelled, so the cases do
    // not affect each other. The pointer's offset from that press is applied to the starting
    // frame.
    const auto drag = [&](int edges, ShellPoint to) {
        pip::Drag d{{1100, 200}, frame, edges, 0};
        return pip::dragged(d, to, pipVisible, pipAspect);
    };
    EXPECT_EQ(drag(pip::none, {1102, 202}), std::nullopt) << "under the drag threshold";
    EXPECT_EQ(drag(pip::none, {1150, 150}), (ShellRect{1050, 50, 480, 270}));
    // The pointer moves 1900 right and 700 down; the frame stops at x 1440 and y 0 with its size
    // unchanged.
    EXPECT_EQ(drag(pip::none, {3000, -500}), (ShellRect{1920 - 480, 0, 480, 270}));
    // Left edge: the right edge stays.
    const auto left = drag(pip::left, {1020, 200});
    ASSERT_TRUE(left);
    EXPECT_EQ(left->maxX(), frame.maxX());
    EXPECT_EQ(left->width, 560);
    // Bottom edge: the top edge stays.
    const auto bottom = drag(pip::bottom, {1100, 155});
    ASSERT_TRUE(bottom);
    EXPECT_EQ(bottom->maxY(), frame.maxY());
    EXPECT_EQ(bottom->height, 315);
    // A corner follows the horizontal movement only.
    const auto corner = drag(pip::right | pip::top, {1196, 500});
    ASSERT_TRUE(corner);
    EXPECT_EQ(corner->width, 576);
    EXPECT_EQ(corner->x, frame.x);
}

TEST(PictureInPictureGeometryTest, PressEdgesAndThreshold) {
    // The point is relative to the window, and the result combines one bit per edge near it.
    EXPECT_EQ(pip::edges({3, 3}, {480, 270}), pip::left | pip::bottom);
    EXPECT_EQ(pip::edges({240, 268}, {480, 270}), pip::top);
    EXPECT_EQ(pip::edges({240, 100}, {480, 270}), pip::none);
    // In a window 10 wide, the middle is close to both sides, so both bits are set.
    EXPECT_EQ(pip::edges({5, 100}, {10, 270}), pip::left | pip::right);
    // Shared by both calls on purpose: dragged writes the distance into travelled, which is read
    // between them.
    pip::Drag click{{0, 0}, {0, 0, 480, 270}, pip::none, 0};
    EXPECT_FALSE(pip::dragged(click, {3, 0}, pipVisible, pipAspect));
    EXPECT_LT(click.travelled, pip::dragThreshold);
    EXPECT_TRUE(pip::dragged(click, {4, 0}, pipVisible, pipAspect));
}

TEST(PictureInPictureGeometryTest, ScreenChangeKeepsTheWidthInsideTheNewFrame) {
    // 480 is within half of 1280, so the size stays; x is pulled back to 1280 - 480 = 800 and y to
    // 720 - 270 = 450.
    const auto moved = pip::refitted({1500, 800, 480, 270}, {0, 0, 1280, 720}, pipAspect);
    EXPECT_EQ(moved, (ShellRect{800, 450, 480, 270}));
}

TEST(PictureInPictureGeometryTest, ZoomPutsTheContentsOriginOnTheViewsAndFillsItsWidth) {
    // A 1280 x 720 screen area whose origin lies 1000 left of and 500 above the small window.
    const auto zoom = pip::zoom(ShellRect{-1000, -500, 1280, 720}, 320);
    ASSERT_TRUE(zoom);
    EXPECT_DOUBLE_EQ(zoom->scale, 0.25);
    EXPECT_DOUBLE_EQ(-1000 * zoom->scale + zoom->dx, 0) << "the content's left edge lands on the view's";
    EXPECT_DOUBLE_EQ(-500 * zoom->scale + zoom->dy, 0);
    EXPECT_DOUBLE_EQ(280 * zoom->scale + zoom->dx, 320) << "its right edge on the view's";
    EXPECT_DOUBLE_EQ(220 * zoom->scale + zoom->dy, 180) << "the height scales by the same factor";

    EXPECT_FALSE(pip::zoom(std::nullopt, 320)) << "no content: unscaled";
    EXPECT_FALSE(pip::zoom(ShellRect{0, 0, 0, 720}, 320)) << "a content without width";
    EXPECT_FALSE(pip::zoom(ShellRect{0, 0, 1280, 720}, 0)) << "a view without width";
}

} // namespace
} // namespace ov::presentation::picture_in_picture_geometry_test
