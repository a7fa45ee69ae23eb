/*
 * Pins the geometry that turns a saved arrangement record into a position for a display whose size
 * may have changed. The lower tests cover the building blocks: which edges touch, which side a
 * display is on, and how far it slides along a shared edge. The table for position() then runs
 * them together, from a missing or impossible record through reuse of the old origin to placement
 * beside the main display or a neighbour, and ends with the occupancy check. The last tests cover
 * vertical placement and coordinates near the integer limits.
 */
#include "computer/core/arrangement/ArrangementLookup.h"

#include "ArrangementSamples.h"

#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace ov::computer::arrangement_lookup_test {
namespace {

using namespace samples;
using namespace ArrangementLookup;
using Kind = ArrangementLookupResult::Kind;

// The side in a contact says where the first rectangle lies as seen from the second: a ends at x =
// 100 where the other begins, so a is on its left. The shared length is the common part of the
// edge, here 50.
TEST(ArrangementLookup, ContactsBetweenRectangles) {
    const auto a = rect(0, 0, 100, 100);
    EXPECT_EQ(contacts(a, rect(100, 0, 50, 50)),
              (std::vector<DisplayContact>{{rect(100, 0, 50, 50), DisplaySide::left, 50}}));
    // A corner gives a contact on both axes, shared length 0, left before above.
    EXPECT_EQ(contacts(a, rect(100, 100, 50, 50)),
              (std::vector<DisplayContact>{{rect(100, 100, 50, 50), DisplaySide::left, 0},
                                           {rect(100, 100, 50, 50), DisplaySide::above, 0}}));
    EXPECT_EQ(contacts(rect(0, 100, 100, 100), a), (std::vector<DisplayContact>{{a, DisplaySide::below, 100}}));
    // Contact means edges that meet exactly; identical, overlapping and separated rectangles give
    // none.
    EXPECT_TRUE(contacts(a, a).empty());
    EXPECT_TRUE(contacts(a, rect(50, 50, 100, 100)).empty());
    EXPECT_TRUE(contacts(a, rect(300, 0, 10, 10)).empty());
}

TEST(ArrangementLookup, SideKeepsThePreferredOneWhenItStillTouches) {
    const auto main = rect(0, 0, 100, 100);
    const auto corner = rect(-50, -50, 50, 50); // left and above the main display at its corner
    EXPECT_EQ(side(corner, main, std::nullopt), DisplaySide::left);
    EXPECT_EQ(side(corner, main, DisplaySide::above), DisplaySide::above);
    // The preferred side does not touch here, so it is dropped and the first touching side in
    // order, left, is used.
    EXPECT_EQ(side(corner, main, DisplaySide::right), DisplaySide::left);
    EXPECT_EQ(side(rect(500, 500, 10, 10), main, DisplaySide::left), std::nullopt);
}

// The side is again that of the first argument: a lies left of its right-hand neighbour and above
// the one below it.
TEST(ArrangementLookup, StrongestContactPrefersLengthThenBesideHorizontally) {
    const auto a = rect(0, 0, 100, 100);
    const std::vector<DesktopRect> among{rect(0, 100, 100, 50), rect(100, 0, 50, 100), rect(-30, 0, 30, 20)};
    // Below (100) and right-hand neighbour (100) tie; beside horizontally wins.
    EXPECT_EQ(strongestContact(a, among), (DisplayContact{rect(100, 0, 50, 100), DisplaySide::left, 100}));
    // Length outranks direction: the horizontal neighbour shares 40 and the lower one 100, so the
    // lower one wins.
    const std::vector<DesktopRect> longer{rect(100, 0, 50, 40), rect(0, 100, 100, 50)};
    EXPECT_EQ(strongestContact(a, longer), (DisplayContact{rect(0, 100, 100, 50), DisplaySide::above, 100}));
    EXPECT_EQ(strongestContact(a, std::vector<DesktopRect>{}), std::nullopt);
}

// The saved start is kept if possible, otherwise moved just enough to share as much edge as
// before. In the second row 250..350 shared 50 with 0..300, so the start may lie between 0 - 200 +
// 50 = -150 and 300 - 50 = 250, and 250 stays. In the first row nothing was shared, so the lower
// limit is 200 - 50 = 150.
TEST(ArrangementLookup, CrossAxisStartSlidesOnlyAsFarAsNeeded) {
    struct Case {
        AxisExtent saved;
        std::int64_t length;
        AxisExtent neighbour;
        std::int64_t expected;
    };
    const Case cases[] = {
        {{0, 100}, 50, {200, 300}, 150},  // no overlap: slides until it just touches
        {{250, 350}, 200, {0, 300}, 250}, // keeps the 50 it shared
        {{-500, -400}, 100, {0, 1080}, -100},
        {{100, 600}, 500, {0, 1080}, 100},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(crossAxisStart(c.saved, c.length, c.neighbour), c.expected) << c.saved.start;
    }
}

TEST(ArrangementLookup, ImpossibleRecords) {
    const auto main = rect(0, 0, 1920, 1080);
    // One point of overlap with the main display is tolerated: it ends at 1920, so a start of 1919
    // passes and 1918 does not.
    EXPECT_FALSE(isImpossible({rect(1919, 0, 1440, 900), DisplaySide::right}, main));
    EXPECT_TRUE(isImpossible({rect(1918, 0, 1440, 900), DisplaySide::right}, main));
    // A zero or negative dimension makes a record impossible even far away from the main display.
    EXPECT_TRUE(isImpossible({rect(3000, 0, 0, 900), std::nullopt}, main));
    EXPECT_TRUE(isImpossible({rect(3000, 0, 10, -1), std::nullopt}, main));
}

TEST(ArrangementLookup, PositionForARecord) {
    const auto main = rect(0, 0, 1920, 1080);
    const PointSize size{1440, 900};
    const std::vector<ArrangedDisplay> none;
    // Its left edge is x = -1920, where a record at -3200 with width 1280 ends. The new width of
    // 1440 then gives x = -1920 - 1440 = -3360.
    const std::vector<ArrangedDisplay> leftScreen{display(4, rect(-1920, 0, 1920, 1080))};
    // Touches neither the record at -3200 nor the main display, so a record of another size has
    // nothing to be placed beside.
    const std::vector<ArrangedDisplay> farScreen{display(6, rect(5000, 0, 1000, 1000))};
    struct Case {
        const char* what;
        std::optional<ArrangementRecord> record;
        std::vector<ArrangedDisplay> others;
        ArrangementLookupResult expected;
    };
    // An unchanged size reuses the old origin without requiring a contact, as (4000, 4000) shows;
    // a changed size needs a side. The occupancy rows put the display at 1920..3360, so a screen
    // starting at 3359 overlaps by one point and 3358 by two. One foreign display among the
    // overlapping ones is enough to turn occupiedByOurDisplay into occupied.
    const Case cases[] = {
        {"no record", std::nullopt, none, ArrangementLookupResult::of(Kind::noRecord)},
        {"impossible", ArrangementRecord{rect(100, 100, 1440, 900), std::nullopt}, none,
         ArrangementLookupResult::of(Kind::impossibleRecord)},
        {"same size reused where it was", ArrangementRecord{rect(1920, 180, 1440, 900), std::nullopt}, none,
         ArrangementLookupResult::at({1920, 180}, PlacementBasis::sameSize())},
        {"same size even off the main display", ArrangementRecord{rect(4000, 4000, 1440, 900), std::nullopt}, none,
         ArrangementLookupResult::at({4000, 4000}, PlacementBasis::sameSize())},
        {"own side beside the main display", ArrangementRecord{rect(1920, 0, 1280, 800), DisplaySide::right}, none,
         ArrangementLookupResult::at({1920, 0}, PlacementBasis::besideMainDisplay(DisplaySide::right))},
        {"side worked out, first in order", ArrangementRecord{rect(-1280, -800, 1280, 800), std::nullopt}, none,
         ArrangementLookupResult::at({-1440, -800}, PlacementBasis::besideMainDisplay(DisplaySide::left))},
        {"beside a neighbour", ArrangementRecord{rect(-3200, 0, 1280, 800), std::nullopt}, leftScreen,
         ArrangementLookupResult::at({-3360, 0}, PlacementBasis::besideNeighbour(DisplaySide::left))},
        {"no neighbour", ArrangementRecord{rect(-3200, 0, 1280, 800), std::nullopt}, farScreen,
         ArrangementLookupResult::of(Kind::noNeighbour)},
        {"overlap of one point is tolerated",
         ArrangementRecord{rect(1920, 0, 1440, 900), std::nullopt},
         {display(7, rect(3359, 0, 500, 500))},
         ArrangementLookupResult::at({1920, 0}, PlacementBasis::sameSize())},
        {"overlap of two points is occupied",
         ArrangementRecord{rect(1920, 0, 1440, 900), std::nullopt},
         {display(7, rect(3358, 0, 500, 500))},
         ArrangementLookupResult::of(Kind::occupied)},
        {"occupied by ours only",
         ArrangementRecord{rect(1920, 0, 1440, 900), std::nullopt},
         {ours(7, rect(2000, 0, 500, 500)), ours(8, rect(2600, 0, 500, 500))},
         ArrangementLookupResult::of(Kind::occupiedByOurDisplay)},
        {"ours and another",
         ArrangementRecord{rect(1920, 0, 1440, 900), std::nullopt},
         {ours(7, rect(2000, 0, 500, 500)), display(8, rect(2600, 0, 500, 500))},
         ArrangementLookupResult::of(Kind::occupied)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(position(c.record, size, main, c.others), c.expected) << c.what;
    }
    EXPECT_EQ(ArrangementLookupResult::of(Kind::occupied).position(), std::nullopt);
    EXPECT_EQ(ArrangementLookupResult::at({3, 4}, PlacementBasis::sameSize()).position(), (DesktopPoint{3, 4}));
}

TEST(ArrangementLookup, PlacesAboveAndBelowAlongTheCrossAxis) {
    const auto main = rect(0, 0, 1920, 1080);
    EXPECT_EQ(place({1440, 900}, main, DisplaySide::above, rect(200, -800, 1280, 800)), (DesktopPoint{200, -900}));
    EXPECT_EQ(place({1440, 900}, main, DisplaySide::below, rect(1800, 1080, 1280, 800)), (DesktopPoint{1800, 1080}));
    // The saved span 5000..6280 misses the main display entirely, so it slides back to x = 1920,
    // where the two meet at a corner.
    EXPECT_EQ(place({1440, 900}, main, DisplaySide::below, rect(5000, 1080, 1280, 800)), (DesktopPoint{1920, 1080}));
}

TEST(ArrangementLookup, FarCoordinatesSaturateInsteadOfWrapping) {
    constexpr auto big = std::numeric_limits<std::int64_t>::max();
    // The true right edge would be 90 past the largest value, so maxX() stops there and place()
    // must carry that limit on without wrapping to a negative x.
    const auto edge = rect(big - 10, 0, 100, 100);
    EXPECT_EQ(edge.maxX(), big);
    EXPECT_EQ(place({100, 100}, edge, DisplaySide::right, rect(0, 0, 100, 100)).x, big);
    // low = 0 - big + 0 saturates nowhere but sits one above the smallest value.
    EXPECT_EQ(crossAxisStart({std::numeric_limits<std::int64_t>::min(), 0}, big, {0, 10}), -big);
}

} // namespace
} // namespace ov::computer::arrangement_lookup_test
