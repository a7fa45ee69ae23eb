/*
 * Checks two rules of a power service: activities are counted by token and not by kind, and an
 * event stream carries what is reported after it opened. The fixture wraps the asynchronous begin
 * and end calls so that each has completed before the test looks at the held kinds. Events are
 * reported through the harness and read back by draining the streams.
 */
#pragma once

// The promises of every `PowerService`, as a typed test suite. A harness plays the system:
//
//   struct Harness {
//       PowerService& power();
//       std::vector<PowerActivityKind> heldKinds();   // held now, one per token, in kind order
//       void report(PowerEvent event);                // the system reports an event
//   };

#include "core/concurrency/StepExecutor.h"
#include "ports/power/PowerService.h"
#include "ports/support/Await.h"
#include "ports/support/Drain.h"

#include <gtest/gtest.h>

namespace ov::testing {

template <class Harness>
class PowerServiceContract : public ::testing::Test {
protected:
    Harness harness;
    // Used only to drain event streams; the power harness, unlike the connection harnesses, has no
    // executor of its own.
    StepExecutor steps;
    PowerActivityToken begin(PowerActivityKind kind) { return awaitResult(harness.power().beginActivity(kind)); }
    void end(PowerActivityToken token) { awaitResult(harness.power().endActivity(token)); }
};

TYPED_TEST_SUITE_P(PowerServiceContract);

// Two `session` activities run side by side, so a service that kept a single flag per kind would
// drop both when the first ends.
TYPED_TEST_P(PowerServiceContract, ActivitiesOfOneKindAreHeldAndEndedIndependently) {
    using Kinds = std::vector<PowerActivityKind>;
    const auto first = this->begin(PowerActivityKind::session);
    const auto second = this->begin(PowerActivityKind::session);
    const auto waiting = this->begin(PowerActivityKind::waiting);
    EXPECT_NE(first, second);
    EXPECT_EQ(this->harness.heldKinds(), (Kinds{PowerActivityKind::session, PowerActivityKind::session,
                                                PowerActivityKind::waiting}));
    this->end(first);
    EXPECT_EQ(this->harness.heldKinds(), (Kinds{PowerActivityKind::session, PowerActivityKind::waiting}));
    // Ending a token twice must do nothing. A plain counter per kind would fall from 1 to 0 here
    // and lose the second session, which is still held.
    this->end(first);                                // already ended
    this->end(PowerActivityToken(Uuid::random()));  // never issued
    EXPECT_EQ(this->harness.heldKinds(), (Kinds{PowerActivityKind::session, PowerActivityKind::waiting}));
    this->end(second);
    this->end(waiting);
    EXPECT_TRUE(this->harness.heldKinds().empty());
}

TYPED_TEST_P(PowerServiceContract, EventsReachEveryStreamInOrderFromWhenItOpened) {
    // No stream is open yet, so this event is dropped and must not be replayed to `first`.
    this->harness.report(PowerEvent::systemWillSleep);
    auto first = this->harness.power().events();
    this->harness.report(PowerEvent::systemDidWake);
    auto second = this->harness.power().events();
    this->harness.report(PowerEvent::screenLocked);
    this->harness.report(PowerEvent::willPowerOff);
    // Both streams receive the last two events: each has its own copy, and draining `first` takes
    // nothing away from `second`.
    EXPECT_EQ(drainReady(first, this->steps).values,
              (std::vector<PowerEvent>{PowerEvent::systemDidWake, PowerEvent::screenLocked, PowerEvent::willPowerOff}));
    EXPECT_EQ(drainReady(second, this->steps).values,
              (std::vector<PowerEvent>{PowerEvent::screenLocked, PowerEvent::willPowerOff}));
}

REGISTER_TYPED_TEST_SUITE_P(PowerServiceContract, ActivitiesOfOneKindAreHeldAndEndedIndependently,
                            EventsReachEveryStreamInOrderFromWhenItOpened);

} // namespace ov::testing
