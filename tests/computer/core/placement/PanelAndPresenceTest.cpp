/*
 * Checks two independent rules: brightness steps land on a fixed grid, and a presence record
 * decides when a person was last seen at the desktop. The brightness cases are stateless. The
 * presence script feeds one object with readings in time order, and each expectation depends on
 * the readings before it.
 */
#include "computer/core/placement/BrightnessStep.h"
#include "computer/core/placement/DesktopPresence.h"

#include <gtest/gtest.h>

namespace ov::computer::panel_and_presence_test {
namespace {

TEST(BrightnessStep, LandsOnTheStepGrid) {
    using D = BrightnessStep::Direction;
    struct Case {
        D direction;
        bool isFine;
        std::uint32_t from;
        std::uint32_t expected;
    };
    // A coarse step is 62,500 millionths, a sixteenth of the range, and a fine step is a quarter
    // of that. A value off the grid goes to the next grid line and not a full step further: 70,000
    // goes up to 125,000 or down to 62,500. Both ends of the range hold.
    const Case cases[] = {
        {D::up, false, 0, 62'500},          {D::up, false, 62'500, 125'000},
        {D::up, false, 70'000, 125'000},    {D::up, false, 1'000'000, 1'000'000},
        {D::up, false, 999'999, 1'000'000}, {D::down, false, 62'500, 0},
        {D::down, false, 70'000, 62'500},   {D::down, false, 0, 0},
        {D::up, true, 0, 15'625},           {D::down, true, 1'000'000, 984'375},
    };
    for (const auto& c : cases) {
        const BrightnessStep step{c.direction, c.isFine};
        EXPECT_EQ(step.applied(PanelBrightness(c.from)).millionths(), c.expected)
            << toToken(c.direction) << (c.isFine ? " fine from " : " coarse from ") << c.from;
    }
}

TEST(DesktopPresence, ScriptedReadings) {
    // Each reading takes the visibility, the time of the last input if one is reported, and the
    // current time.
    const auto at = [](double seconds) { return WallClockDate(seconds); };
    DesktopPresence presence;
    // The first reading always counts, visible or not; with no input reported, now is used.
    presence.read(false, std::nullopt, at(100));
    EXPECT_EQ(presence.personSeenAt(), at(100));
    EXPECT_EQ(presence.visibleSince(), std::nullopt);
    // Not visible: later input does not count.
    presence.read(false, at(150), at(160));
    EXPECT_EQ(presence.personSeenAt(), at(100));
    // Becoming visible: input at the same moment counts from the next reading on.
    presence.read(true, at(200), at(200));
    EXPECT_EQ(presence.personSeenAt(), at(100));
    EXPECT_EQ(presence.visibleSince(), at(200));
    presence.read(true, at(200), at(210));
    EXPECT_EQ(presence.personSeenAt(), at(200));
    // Staying visible keeps the moment at which visibility began.
    EXPECT_EQ(presence.visibleSince(), at(200));
    // Never backwards.
    presence.read(true, at(190), at(220));
    EXPECT_EQ(presence.personSeenAt(), at(200));
    // While visible, a reading without reported input counts as seen now.
    presence.read(true, std::nullopt, at(230));
    EXPECT_EQ(presence.personSeenAt(), at(230));
}

TEST(DesktopPresence, FirstReadingTakesTheLastInput) {
    DesktopPresence presence;
    // The reported input at 50 wins over the current time, while visibility starts at the time of
    // the reading, 100.
    presence.read(true, WallClockDate(50), WallClockDate(100));
    EXPECT_EQ(presence.personSeenAt(), WallClockDate(50));
    EXPECT_EQ(presence.visibleSince(), WallClockDate(100));
}

} // namespace
} // namespace ov::computer::panel_and_presence_test
