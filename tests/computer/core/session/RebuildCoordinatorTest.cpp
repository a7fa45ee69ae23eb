/*
 * Exercises a coordinator that decides when changed inputs are worth a rebuild. Observed values
 * wait out a quiet period of 0.3 seconds, after which settle or finish hands back the value to
 * build. The coordinator keeps no clock or timer: the caller passes each instant in, arms the
 * timer it is told to, and reports how the rebuild ended.
 */
#include "computer/core/session/RebuildCoordinator.h"

#include <gtest/gtest.h>

namespace ov::rebuild_coordinator_test {
namespace {

using Step = RebuildStep<int>;

MonotonicInstant at(double seconds) { return MonotonicInstant{0} + TimeSpan::seconds(seconds); }

TEST(RebuildCoordinatorTest, BurstSettlesOnceAfterTheLastChange) {
    RebuildCoordinator<int> rebuild;
    rebuild.begin(1);
    EXPECT_EQ(rebuild.finish(true, at(1)), Step::nothing());
    EXPECT_FALSE(rebuild.hasPendingChange());

    EXPECT_EQ(rebuild.observe(2, at(10)), Step::settle(at(10.3)));
    // Each new value restarts the quiet period, so the deadline moves from 10.3 to 10.1 + 0.3 =
    // 10.4 and only the last value, 3, is built.
    EXPECT_EQ(rebuild.observe(3, at(10.1)), Step::settle(at(10.4)));
    EXPECT_TRUE(rebuild.hasPendingChange());
    EXPECT_EQ(rebuild.settle(at(10.4)), Step::rebuild(3));
    EXPECT_TRUE(rebuild.isRebuilding());
    EXPECT_EQ(rebuild.observe(3, at(10.5)), Step::nothing()); // what is in flight
    EXPECT_EQ(rebuild.finish(true, at(11)), Step::nothing());
    EXPECT_EQ(rebuild.applied(), 3);
    EXPECT_FALSE(rebuild.hasPendingChange());
}

TEST(RebuildCoordinatorTest, UndoWithinTheQuietPeriodRebuildsNothing) {
    RebuildCoordinator<int> rebuild;
    rebuild.begin(1);
    rebuild.finish(true, at(0));
    EXPECT_EQ(rebuild.observe(2, at(1)), Step::settle(at(1.3)));
    // Returning to the applied value cancels the change. The timer armed for 1.3 may still fire,
    // and must then find nothing to do.
    EXPECT_EQ(rebuild.observe(1, at(1.1)), Step::nothing());
    EXPECT_EQ(rebuild.settle(at(1.3)), Step::nothing());
}

TEST(RebuildCoordinatorTest, AChangeDuringARebuildStartsWhenTheFirstFinishes) {
    // Finishing after the quiet period: the next rebuild starts from the finish.
    RebuildCoordinator<int> late;
    late.begin(1);
    EXPECT_EQ(late.observe(2, at(1)), Step::settle(at(1.3)));
    // The quiet period ran out at 1.3 while the first rebuild was in flight, so finish at 2 hands
    // out the waiting value itself and clears the deadline.
    EXPECT_EQ(late.finish(true, at(2)), Step::rebuild(2));
    EXPECT_EQ(late.settlesAt(), std::nullopt);

    // Finishing before it: the timer starts it.
    RebuildCoordinator<int> early;
    early.begin(1);
    early.observe(2, at(1));
    EXPECT_EQ(early.finish(true, at(1.1)), Step::nothing());
    EXPECT_EQ(early.settle(at(1.3)), Step::rebuild(2));
}

TEST(RebuildCoordinatorTest, RefusedInputsAreNotRetriedUntilTheyChange) {
    RebuildCoordinator<int> rebuild;
    rebuild.begin(1);
    rebuild.finish(true, at(0));
    rebuild.observe(2, at(1));
    EXPECT_EQ(rebuild.settle(at(1.3)), Step::rebuild(2));
    // A refused value is remembered apart from the applied one, which stays at 1.
    EXPECT_EQ(rebuild.finish(false, at(2)), Step::nothing());
    EXPECT_EQ(rebuild.refused(), 2);
    EXPECT_EQ(rebuild.applied(), 1);

    // The same inputs seen again (after a detour) settle but are not rebuilt.
    EXPECT_EQ(rebuild.observe(2, at(3)), Step::nothing());
    EXPECT_EQ(rebuild.observe(4, at(4)), Step::settle(at(4.3)));
    // Observing another value forgets the refusal at once, before that value is built.
    EXPECT_EQ(rebuild.refused(), std::nullopt);
    EXPECT_EQ(rebuild.settle(at(4.3)), Step::rebuild(4));
}

TEST(RebuildCoordinatorTest, RefusalStaysForTheRefusedValueOnly) {
    RebuildCoordinator<int> rebuild;
    rebuild.begin(2);
    rebuild.finish(false, at(0));
    // Nothing has been applied yet, but the refusal alone keeps settle from offering 2 again.
    EXPECT_EQ(rebuild.settle(at(1)), Step::nothing());
    rebuild.observe(3, at(2));
    EXPECT_EQ(rebuild.observe(2, at(2.1)), Step::settle(at(2.4)));
    EXPECT_EQ(rebuild.settle(at(2.4)), Step::rebuild(2)); // changed back: tried again
}

TEST(RebuildCoordinatorTest, FinishWithoutFlightAndAbandon) {
    RebuildCoordinator<int> rebuild;
    EXPECT_FALSE(rebuild.hasPendingChange());
    EXPECT_EQ(rebuild.finish(true, at(0)), Step::nothing());
    EXPECT_EQ(rebuild, RebuildCoordinator<int>());

    rebuild.begin(5);
    rebuild.abandonInFlight();
    EXPECT_FALSE(rebuild.isRebuilding());
    // Abandoning counts as neither applied nor refused, so the value stays the latest and is still
    // owed a rebuild.
    EXPECT_EQ(rebuild.latest(), 5);
    EXPECT_EQ(rebuild.settle(at(1)), Step::rebuild(5)); // offered again
    rebuild.reset();
    EXPECT_EQ(rebuild, RebuildCoordinator<int>());
}

} // namespace
} // namespace ov::rebuild_coordinator_test
