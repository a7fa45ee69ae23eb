/*
 * Checks which points a DesktopFrame contains, with a margin that widens or shrinks it, and what
 * remains when one frame is clipped to another.
 */
#include "computer/core/stream/DesktopFrame.h"

#include <gtest/gtest.h>

namespace ov::desktop_frame_test {
namespace {

TEST(DesktopFrameTest, ContainsWithMargin) {
    const DesktopFrame frame = DesktopFrame::from(DesktopRect{{10, 20}, {100, 50}});
    struct Case {
        double x, y, margin;
        bool contained;
    };
    // The frame spans x 10 to 110 and y 20 to 70, and its far edges count as inside. A margin of
    // -30 turns the y range into 50 to 40, which holds nothing, not even the centre.
    const Case cases[] = {
        {10, 20, 0, true},  {110, 70, 0, true}, {8, 20, 0, false},   {8, 20, 2, true},
        {112, 72, 2, true}, {60, 73, 2, false}, {60, 45, -30, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(frame.contains(c.x, c.y, c.margin), c.contained) << c.x << "," << c.y << " margin " << c.margin;
    }
    EXPECT_FALSE((DesktopFrame{0, 0, -10, -10}.contains(0, 0, 2))) << "an inverted range holds nothing";
}

TEST(DesktopFrameTest, Clipping) {
    const DesktopFrame bounds{0, 0, 100, 100};
    EXPECT_EQ((DesktopFrame{10, 5, 0, 20}.clipped(bounds)), (DesktopFrame{10, 5, 0, 20})) << "a caret survives";
    EXPECT_EQ((DesktopFrame{100, 5, 10, 20}.clipped(bounds)), std::nullopt) << "touching the edge only";
    EXPECT_EQ((DesktopFrame{10, 100, 10, 20}.clipped(bounds)), std::nullopt) << "a zero-height overlap";
    // x from -10 to 20 is cut to 0 to 20, and y from 90 to 120 to 90 to 100.
    EXPECT_EQ((DesktopFrame{-10, 90, 30, 30}.clipped(bounds)), (DesktopFrame{0, 90, 20, 10}));
    EXPECT_EQ((DesktopFrame{100, 5, 0, 20}.clipped(bounds)), (DesktopFrame{100, 5, 0, 20})) << "a caret on the edge";
}

} // namespace
} // namespace ov::desktop_frame_test
