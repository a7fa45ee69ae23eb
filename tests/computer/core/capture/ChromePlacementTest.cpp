/*
 * Checks where a column and a bar go around a capture crop, and where the recording controls go
 * around a recorded area. Both prefer a place outside the rectangle and fall back to one inside it
 * when the screen leaves no room. The panels keep a gap of 8 from the edges of the rectangle.
 */
#include "computer/core/capture/ChromePlacement.h"

#include <gtest/gtest.h>

#include <vector>

namespace ov::computer::chrome_placement_test {
namespace {

using namespace ChromePlacement;

constexpr PointRect chromeRect(double x, double y, double w, double h) {
    return {{x, y}, {w, h}};
}
constexpr PointRect chromeScreen = chromeRect(0, 0, 1000, 800);
constexpr PointExtent columnSize{50, 200};
constexpr PointExtent barSize{300, 40};

TEST(ChromePlacement, ColumnAndBar) {
    struct Case {
        const char* what;
        PointRect crop;
        Layout expected;
    };
    // The column starts level with the crop's top, at 600 + 8 = 608, and the bar ends at its right
    // edge, 600 - 300 = 300. In the second case 942 + 8 + 50 is exactly 1000, which still fits. In
    // the third a bar below would end at 808 on a screen 800 high, so it goes above, to 200 - 8 -
    // 40 = 152.
    const Case cases[] = {
        {"middle of the screen", chromeRect(200, 200, 400, 300),
         {chromeRect(608, 200, 50, 200), ColumnSide::right, chromeRect(300, 508, 300, 40), BarSide::below}},
        {"exactly enough room on the right", chromeRect(200, 200, 742, 300),
         {chromeRect(950, 200, 50, 200), ColumnSide::right, chromeRect(642, 508, 300, 40), BarSide::below}},
        {"at the right edge with room on the left", chromeRect(500, 200, 500, 560),
         {chromeRect(442, 200, 50, 200), ColumnSide::left, chromeRect(700, 152, 300, 40), BarSide::above}},
        {"filling the screen", chromeScreen,
         {chromeRect(942, 0, 50, 200), ColumnSide::inside, chromeRect(700, 752, 300, 40), BarSide::inside}},
        {"no room beside: inside 8 from the right edge", chromeRect(30, 600, 950, 100),
         {chromeRect(922, 600, 50, 200), ColumnSide::inside, chromeRect(680, 708, 300, 40), BarSide::below}},
        {"bar wider than a crop at the left edge", chromeRect(0, 100, 100, 100),
         {chromeRect(108, 100, 50, 200), ColumnSide::right, chromeRect(0, 208, 300, 40), BarSide::below}},
    };
    for (const auto& c : cases) {
        // In the last case the bar would start at 100 - 300 = -200, so it is pushed back to 0.
        EXPECT_EQ(layout(c.crop, columnSize, barSize, chromeScreen), c.expected) << c.what;
    }
    // Placing the bar without a column must agree with the first case above.
    const auto placed = bar(chromeRect(200, 200, 400, 300), barSize, chromeScreen);
    EXPECT_EQ(placed, (PlacedBar{chromeRect(300, 508, 300, 40), BarSide::below}));
    // A panel larger than the screen starts at its edge.
    EXPECT_EQ(layout(chromeScreen, {2000, 2000}, barSize, chromeScreen).column.origin, (PointLocation{0, 0}));
}

TEST(RecordingControlsPlacement, Candidates) {
    const PointExtent panel{300, 40};
    const std::vector<PointRect> one{chromeRect(0, 0, 1440, 900)};
    // The second screen adjoins the first at x 1440, and both share one coordinate system.
    const std::vector<PointRect> two{chromeRect(0, 0, 1440, 900), chromeRect(1440, 0, 1920, 1080)};
    struct Case {
        const char* what;
        PointRect area;
        std::int64_t screen;
        const std::vector<PointRect>* screens;
        PointRect expected;
    };
    // The controls are centred below the area: 100 + 200 - 150 = 150. On another screen they stay
    // 24 above the bottom, 1080 - 24 - 40 = 1016. An index outside the list puts them inside the
    // area even with room below, at 400 - 8 - 40 = 352. The last area is cut to its screen first;
    // otherwise its bottom would be 1000 and y would be 952, not 852.
    const Case cases[] = {
        {"below", chromeRect(100, 100, 400, 300), 0, &one, chromeRect(150, 408, 300, 40)},
        {"above at the bottom", chromeRect(100, 600, 400, 300), 0, &one, chromeRect(150, 552, 300, 40)},
        {"right of a full-height area", chromeRect(100, 0, 400, 900), 0, &one, chromeRect(508, 430, 300, 40)},
        {"on the other screen", chromeRect(0, 0, 1440, 900), 0, &two, chromeRect(2250, 1016, 300, 40)},
        {"inside when alone", chromeRect(0, 0, 1440, 900), 0, &one, chromeRect(570, 852, 300, 40)},
        {"index -1", chromeRect(100, 100, 400, 300), -1, &two, chromeRect(150, 352, 300, 40)},
        {"index past the end", chromeRect(100, 100, 400, 300), 2, &two, chromeRect(150, 352, 300, 40)},
        {"area partly off its only screen", chromeRect(-100, 0, 1640, 1000), 0, &one,
         chromeRect(570, 852, 300, 40)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RecordingControlsPlacement::frame(panel, c.area, c.screen, *c.screens), c.expected) << c.what;
    }
}

} // namespace
} // namespace ov::computer::chrome_placement_test
