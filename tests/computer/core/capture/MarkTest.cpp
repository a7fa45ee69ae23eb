/*
 * Builds marks from a tool and a few points and checks their bounds, handles, hit tests and drags,
 * then two functions that work on a list of marks. What the points mean depends on the tool:
 * opposite corners for a rectangle or oval, a single centre for a step badge, a path for a line.
 * The expected distances rest on the medium size that markOf sets, so changing it there shifts
 * them.
 */
#include "computer/core/capture/Mark.h"

#include <gtest/gtest.h>

#include <vector>

namespace ov::computer::mark_test {
namespace {

// Colour, size and look are fixed, so marks made here differ only by tool, points and id.
Mark markOf(MarkupTool tool, std::vector<PointLocation> points, std::int64_t id = 1) {
    return {id, tool, std::move(points), MarkupStyle{MarkColour::swatch(0), MarkSize::medium, TextLook::plain}, ""};
}

TEST(Mark, RectangleBoundsHandlesAndHits) {
    const auto rect = markOf(MarkupTool::rectangle, {{10, 10}, {50, 30}});
    const auto reversed = markOf(MarkupTool::rectangle, {{50, 30}, {10, 10}});
    // The bounds reach 3 past the corners on each side: 10 - 3 = 7, and 40 + 6 = 46 wide by 20 + 6
    // = 26 high.
    EXPECT_EQ(rect.bounds(), (PointRect{{7, 7}, {46, 26}}));
    const std::vector<PointLocation> corners{{10, 10}, {50, 10}, {50, 30}, {10, 30}};
    EXPECT_EQ(rect.handles(), corners);
    EXPECT_EQ(reversed.handles(), corners);
    EXPECT_EQ(reversed.bounds(), rect.bounds());
    EXPECT_FALSE(rect.contains({30, 20}, 2)) << "the inside of a frame";
    EXPECT_TRUE(rect.contains({10, 20}, 2)) << "its left edge";
    const auto thin = markOf(MarkupTool::rectangle, {{10, 10}, {50, 14}});
    EXPECT_TRUE(thin.contains({30, 12}, 2)) << "thinner than twice the reach";
}

TEST(Mark, HitsOfEachTool) {
    struct Case {
        const char* what;
        Mark mark;
        PointLocation point;
        bool hit;
    };
    // A badge has a radius of 15, so 14 from its centre hits, while 20 is past the radius plus the
    // tolerance of 2. The line is hit 3 away despite that tolerance, because its stroke width adds
    // to the reach. An arrow is hit even 12 away, where a line already misses at 10.
    const Case cases[] = {
        {"text box inside", markOf(MarkupTool::text, {{0, 0}, {40, 20}}), {20, 10}, true},
        {"text box just outside within tolerance", markOf(MarkupTool::text, {{0, 0}, {40, 20}}), {41, 10}, true},
        {"pixelate far outside", markOf(MarkupTool::pixelate, {{0, 0}, {40, 20}}), {50, 10}, false},
        {"oval outline", markOf(MarkupTool::oval, {{0, 0}, {40, 20}}), {0, 10}, true},
        {"oval centre", markOf(MarkupTool::oval, {{0, 0}, {40, 20}}), {20, 10}, false},
        {"steps within the badge", markOf(MarkupTool::steps, {{100, 100}}), {114, 100}, true},
        {"steps beyond", markOf(MarkupTool::steps, {{100, 100}}), {120, 100}, false},
        {"steps without a point", markOf(MarkupTool::steps, {}), {0, 0}, false},
        {"line near", markOf(MarkupTool::line, {{0, 0}, {100, 0}}), {50, 3}, true},
        {"line far", markOf(MarkupTool::line, {{0, 0}, {100, 0}}), {50, 10}, false},
        {"pencil without points", markOf(MarkupTool::pencil, {}), {0, 0}, false},
        {"arrow reaches its head width", markOf(MarkupTool::arrow, {{0, 0}, {100, 0}}), {50, 12}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.mark.contains(c.point, 2), c.hit) << c.what;
    }
    EXPECT_EQ(markOf(MarkupTool::steps, {{100, 100}}).bounds(), (PointRect{{85, 85}, {30, 30}}));
}

TEST(Mark, DraggingHandles) {
    const auto rect = markOf(MarkupTool::rectangle, {{10, 10}, {50, 30}});
    // The opposite corner (50, 30) stays fixed and becomes the first point, with the dragged
    // corner second.
    EXPECT_EQ(rect.dragging(0, {0, 0}, false).points, (std::vector<PointLocation>{{50, 30}, {0, 0}}));
    // Constrained, the longer side wins: from (50, 30) the drag is -50 by -30, which becomes -50
    // by -50 and ends at (0, -20).
    EXPECT_EQ(rect.dragging(0, {0, 0}, true).points, (std::vector<PointLocation>{{50, 30}, {0, -20}}));
    EXPECT_EQ(rect.dragging(4, {0, 0}, false), rect);
    EXPECT_EQ(rect.dragging(-1, {0, 0}, false), rect);
    const auto line = markOf(MarkupTool::line, {{0, 0}, {10, 0}});
    EXPECT_EQ(line.dragging(2, {5, 5}, false), line);
    EXPECT_EQ(line.dragging(1, {20, 1}, true).points[1], (PointLocation{20, 0}));
    EXPECT_EQ(line.dragging(0, {-5, 5}, false).points[0], (PointLocation{-5, 5}));
    // A pencil stroke has no handle to drag, so its first point stays.
    EXPECT_EQ(markOf(MarkupTool::pencil, {{0, 0}, {1, 1}}).dragging(0, {5, 5}, false).points[0], (PointLocation{0, 0}));
    EXPECT_EQ(line.moved(1, 2).points, (std::vector<PointLocation>{{1, 2}, {11, 2}}));
}

TEST(Mark, ListsOfMarks) {
    const std::vector<Mark> marks{markOf(MarkupTool::steps, {{0, 0}}, 7), markOf(MarkupTool::arrow, {{0, 0}, {9, 9}}, 8),
                                  markOf(MarkupTool::steps, {{5, 5}}, 3)};
    // Numbers follow the order in the list, not the ids: 7 comes first and gets 1, 3 gets 2, and
    // the arrow 8 gets no entry.
    const auto numbers = stepNumbers(marks);
    EXPECT_EQ(numbers, (std::unordered_map<std::int64_t, std::int64_t>{{7, 1}, {3, 2}}));
    const auto* top = markAt(marks, {2, 2}, 2);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->id, 3) << "the later of overlapping marks";
    EXPECT_EQ(markAt(marks, {500, 500}, 2), nullptr);
}

} // namespace
} // namespace ov::computer::mark_test
