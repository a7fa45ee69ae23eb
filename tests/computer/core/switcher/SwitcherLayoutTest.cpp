/*
 * Checks the geometry of the switcher panel and the movement of the selection across it. A layout
 * is computed once from the windows' aspect ratios and the visible area, then answers questions
 * about rows, visible tiles and scroll offsets. The step functions read that layout to move
 * between rows, so their expected indices depend on how tiles wrap and are centred. Expected sizes
 * are worked out by hand from tile padding, gaps and margins, and a change to one of those
 * spacings shifts many numbers at once.
 */
#include "computer/core/switcher/SwitcherLayout.h"
#include "computer/core/switcher/SwitcherSteps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace ov::computer::switcher_layout_test {
namespace {

double firstTileWidth(double aspect) {
    const std::vector<double> aspects{aspect};
    return SwitcherLayout(aspects, {1920, 1080}).tiles().front().frame.size.width;
}

TEST(SwitcherLayout, NoWindows) {
    const SwitcherLayout layout({}, {1920, 1080});
    EXPECT_EQ(layout.boxHeight(), 220);
    EXPECT_TRUE(layout.tiles().empty());
    EXPECT_TRUE(layout.rows().empty());
    EXPECT_EQ(layout.panelSize(), (PointExtent{280, 76}));
    EXPECT_EQ(layout.contentHeight(), 76);
    EXPECT_FALSE(layout.scrolls());
}

TEST(SwitcherLayout, TileWidthsFollowTheAspect) {
    struct Case {
        double aspect;
        double tileWidth;
    };
    // A tile is its picture box plus 16. With a box height of 220, aspect 4.0 is held at 1.9,
    // giving 418 + 16 = 434, and 0.5 is raised to 0.75, giving 165 + 16 = 181. Zero, negative, NaN
    // and infinite aspects count as square: 220 + 16 = 236.
    const Case cases[] = {{4.0, 434}, {0.5, 181}, {1.0, 236}, {0, 236}, {-2, 236},
                          {std::numeric_limits<double>::quiet_NaN(), 236},
                          {std::numeric_limits<double>::infinity(), 236}};
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(firstTileWidth(c.aspect), c.tileWidth) << c.aspect;
    }
}

TEST(SwitcherLayout, ThreeWindowsInOneRow) {
    const std::vector<double> aspects{1.6, 1.6, 1.6};
    const SwitcherLayout layout(aspects, {1920, 1080});
    EXPECT_EQ(layout.boxHeight(), 220);
    EXPECT_EQ(layout.rows(), (std::vector<SwitcherLayout::IndexRange>{{0, 3}}));
    // Each tile is 1.6 * 220 + 16 = 368 wide. Three tiles, two gaps of 16 and a margin of 20 on
    // both sides make 1104 + 32 + 40 = 1176. The height is a 262 tile plus 40 of margin.
    EXPECT_EQ(layout.panelSize(), (PointExtent{1176, 302}));
    EXPECT_EQ(layout.contentHeight(), 302);
    EXPECT_FALSE(layout.scrolls());
    EXPECT_EQ(layout.tiles()[0].frame, (PointRect{{20, 20}, {368, 262}}));
    // Inside the tile the picture sits 8 from the left and 34 from the top, which leaves 8 below
    // it: 34 + 220 + 8 = 262.
    EXPECT_EQ(layout.tiles()[0].pictureBox, (PointRect{{28, 54}, {352, 220}}));
    EXPECT_EQ(layout.tiles()[1].frame.origin.x, 404);
    EXPECT_EQ(layout.visibleTiles(0), (std::vector<std::size_t>{0, 1, 2}));
}

TEST(SwitcherLayout, ManyWindowsFallBackToTheSmallestHeightAndScroll) {
    // Five tiles fit a row; 38 leave three on the last.
    const std::vector<double> aspects(38, 1.0);
    const SwitcherLayout layout(aspects, {800, 600});
    EXPECT_EQ(layout.boxHeight(), 96);
    EXPECT_GT(layout.rows().size(), 3u);
    // The panel height is capped at 0.8 of the area, 600 * 0.8 = 480. Eight rows of 138 with seven
    // gaps and the margins need 1256, so the content scrolls.
    EXPECT_EQ(layout.panelSize().height, 480);
    EXPECT_TRUE(layout.scrolls());
    // Shorter rows are centred.
    const auto& last = layout.rows().back();
    EXPECT_GT(layout.tiles()[last.lower].frame.origin.x, 20);
    // Scrolling: a tile at the viewport's edges counts; above gives its top less the margin.
    const double pitch = SwitcherLayout::tileHeight(96) + 16;
    const auto rowOf = [&](std::size_t row) { return layout.rows()[row].lower; };
    const auto visible = layout.visibleTiles(20);
    EXPECT_EQ(visible.front(), 0u);
    // Row 1 starts at 20 + 154 = 174, above a viewport that begins at 500, so the offset moves
    // back to 174 less the margin, 154.
    EXPECT_EQ(layout.offset(static_cast<std::ptrdiff_t>(rowOf(1)), 500), 20 + pitch - 20);
    EXPECT_EQ(layout.offset(0, 500), 0);
    const auto lastTile = static_cast<std::ptrdiff_t>(layout.tiles().size() - 1);
    // Scrolling down to the last tile stops at the largest useful offset, 1256 - 480 = 776, so no
    // empty space appears below the content.
    EXPECT_EQ(layout.offset(lastTile, 0), layout.contentHeight() - layout.panelSize().height);
    EXPECT_EQ(layout.offset(static_cast<std::ptrdiff_t>(rowOf(1)), 10), 10) << "already in view";
    // An index outside the tiles, on either side, yields 0 instead of keeping the current offset
    // of 10.
    EXPECT_EQ(layout.offset(-1, 10), 0);
    EXPECT_EQ(layout.offset(lastTile + 1, 10), 0);
}

TEST(SwitcherLayout, EmptyOrBrokenAreaHasADefinedLayout) {
    const std::vector<double> aspects{1.0, 1.5};
    for (const PointExtent visible : {PointExtent{0, 0}, PointExtent{-5, -5},
                                      PointExtent{std::numeric_limits<double>::quiet_NaN(), 1080}}) {
        const SwitcherLayout layout(aspects, visible);
        EXPECT_EQ(layout.rows().size(), 2u) << "a row per tile";
        // With no usable height nothing can be visible. The NaN case has a valid height of 1080,
        // so both tiles are still seen there.
        EXPECT_EQ(layout.visibleTiles(0).size(), visible.height > 0 ? 2u : 0u);
        EXPECT_FALSE(std::isnan(layout.panelSize().width));
        EXPECT_GE(layout.panelSize().height, 0);
        EXPECT_FALSE(std::isnan(layout.panelSize().height));
    }
}

TEST(SwitcherLayout, OffsetOnALayoutThatDoesNotScroll) {
    const std::vector<double> aspects{1.0};
    EXPECT_EQ(SwitcherLayout(aspects, {1920, 1080}).offset(0, 300), 0);
}

TEST(SwitcherSteps, ThroughTheListAndBetweenRows) {
    // Five square windows on an area holding three per row: rows [0, 3) and [3, 5).
    const std::vector<double> aspects(5, 1.0);
    // Rows may use 0.9 of the width, and three tiles with gaps and margins need 780, hence the
    // division. The extra 1 keeps rounding from pushing the third tile onto the next row, and is
    // far too little to admit a fourth.
    const SwitcherLayout layout(aspects, {(3 * 236 + 2 * 16 + 40) / 0.9 + 1, 1080});
    ASSERT_EQ(layout.rows(), (std::vector<SwitcherLayout::IndexRange>{{0, 3}, {3, 5}}));
    using D = SwitcherDirection;
    struct Case {
        std::ptrdiff_t from;
        D direction;
        std::ptrdiff_t expected;
    };
    // Next and previous wrap around, while up and down stay put when there is no row beyond. An
    // index out of range is first brought inside: 10 becomes 4 and then wraps to 0, and -3 becomes
    // 0 and then 1. The second row is centred, so tile 1 lies midway between 3 and 4, and the
    // lower index wins. The same tie takes 4 up to 1 instead of 2.
    const Case cases[] = {
        {4, D::next, 0},  {0, D::previous, 4}, {10, D::next, 0}, {-3, D::next, 1}, {1, D::down, 3},
        {2, D::down, 4},  {4, D::up, 1},       {0, D::up, 0},    {3, D::down, 3},  {2, D::next, 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SwitcherSteps::step(c.from, c.direction, layout), c.expected)
            << c.from << " " << toToken(c.direction);
    }
    const SwitcherLayout none({}, {1920, 1080});
    // Without tiles there is no valid index to correct to, so even a negative start is returned
    // unchanged.
    EXPECT_EQ(SwitcherSteps::step(-7, D::down, none), -7);
    EXPECT_EQ(direction(SwitcherStep::previous), D::previous);
}

TEST(SwitcherSteps, SelectionAfterARemoval) {
    struct Case {
        std::size_t removed;
        std::optional<std::size_t> selected;
        std::size_t remaining;
        std::optional<std::size_t> expected;
    };
    // The remaining count is taken after the removal. A selection behind the removed tile moves
    // down by one (4 becomes 3), and one before it stays. Removing the selected last tile leaves
    // index 4 with only four tiles, so it falls back to 3. With nothing left, the selection is
    // gone.
    const Case cases[] = {
        {2, 4, 5, 3}, {4, 4, 4, 3}, {5, 1, 5, 1}, {0, 3, 0, std::nullopt}, {0, std::nullopt, 4, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SwitcherSteps::selectionAfterRemoving(c.removed, c.selected, c.remaining), c.expected);
    }
}

} // namespace
} // namespace ov::computer::switcher_layout_test
