#include "core/stream/RefreshGrid.h"

#include <gtest/gtest.h>

namespace ov::refresh_grid_test {
namespace {

MonotonicInstant ms(double milliseconds) { return MonotonicInstant(0) + TimeSpan::milliseconds(milliseconds); }
const RefreshGrid grid = *RefreshGrid::make(ms(0), TimeSpan::milliseconds(std::int64_t{16}));
const LatchEdge view = LatchEdge::viewLink;

TEST(RefreshGridTest, WindowsOpeningsAndRefreshes) {
    struct Case {
        double at;
        RefreshWindows windows;
    };
    const Case cases[] = {{16.1, {1, 1}}, {16.5, {1, 2}}, {16.9, {2, 2}}, {16.0, {1, 1}}, {16.2, {1, 2}}, {0, {0, 0}}};
    for (const auto& c : cases) {
        EXPECT_EQ(grid.windows(ms(c.at), view), c.windows) << c.at;
    }
    EXPECT_EQ(grid.opening(2, view), ms(16.9));
    EXPECT_EQ(grid.closing(2, view), ms(32.2));
    EXPECT_EQ(grid.glassRefresh(ms(16.5), view), ms(48));
    EXPECT_EQ(grid.firstRefresh(ms(16)), ms(32));
    EXPECT_EQ(grid.firstRefresh(ms(15.9)), ms(16));
}

TEST(RefreshGridTest, InstantsBeforeTheKnownRefreshFloorDownwards) {
    const auto later = *RefreshGrid::make(ms(100), TimeSpan::milliseconds(std::int64_t{16}));
    EXPECT_EQ(later.refreshNumber(ms(99)), -1);
    EXPECT_EQ(later.refreshNumber(ms(92)), -1); // half a period before gives -1
    EXPECT_EQ(later.refreshNumber(ms(84)), -1);
    EXPECT_EQ(later.refreshNumber(ms(83.9)), -2);
    EXPECT_EQ(later.windows(ms(99), view), (RefreshWindows{0, 0}));
}

TEST(RefreshGridTest, NoGridWithoutAPositivePeriod) {
    EXPECT_FALSE(RefreshGrid::make(ms(0), TimeSpan::zero));
    EXPECT_FALSE(RefreshGrid::make(ms(0), TimeSpan(-1)));
    RefreshHandOffPlan plan;
    EXPECT_EQ(plan.step(ms(16.5), std::nullopt, view), RefreshHandOffPlan::Step(RefreshHandOffPlan::HandOff{}));
    EXPECT_EQ(plan.handedOff(ms(16.5), std::nullopt, view), 0);
}

using Step = RefreshHandOffPlan::Step;
Step handOff() { return RefreshHandOffPlan::HandOff{}; }
Step waitUntil(double milliseconds) { return RefreshHandOffPlan::Wait{ms(milliseconds)}; }

TEST(RefreshHandOffPlanTest, StepsAfterAPreviousHandOff) {
    struct Case {
        std::optional<double> previous;
        double now;
        Step expected;
    };
    const Case cases[] = {
        {std::nullopt, 16.5, waitUntil(16.9)}, // straddles two windows: wait for the later one
        {std::nullopt, 16.1, handOff()},
        {16.1, 16.15, waitUntil(16.9)}, // refresh 1 is taken: wait for window 2
        {16.1, 20, handOff()},          // window 2 is free
        {16.5, 17, handOff()},          // the next free window opens at 32.9 ms: too far
        {16.5, 27, waitUntil(32.9)},
        {0, 32, handOff()},   // two periods or more ago: forgotten
        {0.1, 16.1, handOff()}, // a hand-off in window 0, now in window 1
        {20, 16.1, handOff()}, // a later hand-off still counts (window 2 taken); window 3 opens too far away
    };
    for (const auto& c : cases) {
        RefreshHandOffPlan plan;
        if (c.previous) {
            plan.handedOff(ms(*c.previous), grid, view);
        }
        EXPECT_EQ(plan.step(ms(c.now), grid, view), c.expected) << (c.previous ? *c.previous : -1) << " then " << c.now;
    }
}

TEST(RefreshHandOffPlanTest, HandedOffCountsPicturesThatMayShareAWindow) {
    RefreshHandOffPlan plan;
    EXPECT_EQ(plan.handedOff(ms(16.1), grid, view), 0);
    EXPECT_EQ(plan.handedOff(ms(16.15), grid, view), 1);
    // The second hand-off may have shared window 1, so its lower bound is what it occupies.
    EXPECT_EQ(plan.step(ms(16.2), grid, view), waitUntil(16.9));
    EXPECT_EQ(plan.handedOff(ms(17), grid, view), 0);
    plan.reset();
    EXPECT_EQ(plan, RefreshHandOffPlan());
}

TEST(RefreshHandOffPlanTest, AWaitNeverExceedsTheLongestWait) {
    // A wait of exactly 6 ms is allowed; 6 ms + 1 ns is not.
    const auto offset = grid;
    RefreshHandOffPlan plan;
    plan.handedOff(ms(16.5), offset, view); // occupies window 2; window 3 opens at 32.9 ms
    EXPECT_EQ(plan.step(ms(26.9), offset, view), waitUntil(32.9));
    EXPECT_EQ(plan.step(MonotonicInstant(26'899'999), offset, view), handOff());
}

} // namespace
} // namespace ov::refresh_grid_test
