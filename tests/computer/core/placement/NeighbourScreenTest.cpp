/*
 * Pins how the next screen in a direction is chosen from a list of candidates. The table fixes one
 * start screen and varies direction and candidates, so that each row isolates one rule or one step
 * of the ranking. A second test uses coordinates near the limits of 64-bit integers. Both go
 * through a helper that reduces the chosen screen to its number.
 */
#include "computer/core/placement/NeighbourScreen.h"

#include "PlacementSamples.h"

#include <gtest/gtest.h>

#include <vector>

namespace ov::computer::neighbour_screen_test {
namespace {

using namespace placementSamples;

std::optional<std::uint32_t> neighbourNumber(const ScreenArea& from, MoveDirection toward,
                                             const std::vector<ScreenArea>& among) {
    // Nothing found stays nullopt, so a missing neighbour cannot be mistaken for a screen number.
    const auto found = NeighbourScreen::next(from, toward, among);
    return found ? std::optional<std::uint32_t>(found->display.rawValue) : std::nullopt;
}

TEST(NeighbourScreen, PicksTheScreenThatWay) {
    // The start covers x from 0 to 1000 and y from 0 to 800. The numbers in the rows are measured
    // against these edges.
    const auto start = screenNumbered(1, rectAt(0, 0, 1000, 800));
    struct Case {
        const char* what;
        MoveDirection toward;
        std::vector<ScreenArea> among;
        std::optional<std::uint32_t> expected;
    };
    // The tie-breakers apply in the order of the rows. A screen sharing extent wins even with a
    // gap of 200 against 0, then the smaller gap wins, 50 against 100. Next comes the longer
    // shared stretch, 300 against 100, then the nearer centre, x 1250 against 1450 from 500, and
    // last the place in the list. The start screen is recognised by its number, not its frame, so
    // both entries numbered 1 are skipped.
    const Case cases[] = {
        {"edge one point inside still counts", MoveDirection::right, {screenNumbered(2, rectAt(999, 0, 500, 500))}, 2},
        {"edge two points inside does not", MoveDirection::right, {screenNumbered(2, rectAt(998, 0, 500, 500))},
         std::nullopt},
        {"left", MoveDirection::left, {screenNumbered(2, rectAt(-500, 0, 500, 500))}, 2},
        {"up", MoveDirection::up, {screenNumbered(2, rectAt(0, -600, 500, 600))}, 2},
        {"down", MoveDirection::down, {screenNumbered(2, rectAt(0, 800, 500, 600))}, 2},
        {"nothing that way", MoveDirection::left, {screenNumbered(2, rectAt(1000, 0, 500, 500))}, std::nullopt},
        {"sharing extent beats a closer screen that does not", MoveDirection::right,
         {screenNumbered(2, rectAt(1000, 900, 500, 500)), screenNumbered(3, rectAt(1200, 0, 500, 500))}, 3},
        {"edges touching across count as sharing", MoveDirection::right,
         {screenNumbered(2, rectAt(1100, 800, 500, 500)), screenNumbered(3, rectAt(1000, 900, 500, 500))}, 2},
        {"smaller gap", MoveDirection::right,
         {screenNumbered(2, rectAt(1100, 0, 500, 800)), screenNumbered(3, rectAt(1050, 0, 500, 100))}, 3},
        {"longer shared stretch", MoveDirection::right,
         {screenNumbered(2, rectAt(1000, 700, 500, 500)), screenNumbered(3, rectAt(1000, 0, 500, 300))}, 3},
        {"nearer centre", MoveDirection::right,
         {screenNumbered(2, rectAt(1000, 0, 900, 800)), screenNumbered(3, rectAt(1000, 0, 500, 800))}, 3},
        {"list order on a full tie", MoveDirection::right,
         {screenNumbered(4, rectAt(1000, 0, 500, 800)), screenNumbered(3, rectAt(1000, 0, 500, 800))}, 4},
        {"the start screen itself never counts", MoveDirection::right,
         {screenNumbered(1, rectAt(1000, 0, 500, 800)), screenNumbered(1, rectAt(2000, 0, 500, 800))}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(neighbourNumber(start, c.toward, c.among), c.expected) << c.what;
    }
}

TEST(NeighbourScreen, FarAwayScreensDoNotOverflow) {
    constexpr auto big = std::numeric_limits<std::int64_t>::max();
    const auto start = screenNumbered(1, rectAt(-big, 0, 1000, 800));
    // The gap is nearly twice the largest 64-bit value, and the candidate's far edge lies beyond
    // that value too. Plain signed arithmetic would overflow, and the screen could end up on the
    // wrong side.
    const std::vector<ScreenArea> among{screenNumbered(2, rectAt(big - 10, 0, 1000, 800))};
    EXPECT_EQ(neighbourNumber(start, MoveDirection::right, among), 2u);
}

} // namespace
} // namespace ov::computer::neighbour_screen_test
