/*
 * Checks how long a cable state must last before it counts as settled, and which state speaks for
 * several ports at once. An observation pairs a state with the instant it began, and both its
 * settling time and its Thunderbolt arrival deadline are counted from that instant. Updating
 * therefore has to decide whether the new state continues the old one or starts afresh.
 */
#include "core/link/CableObservation.h"

#include <gtest/gtest.h>

namespace ov::cable_observation_test {
namespace {

MonotonicInstant at(double seconds) { return MonotonicInstant(0) + TimeSpan::seconds(seconds); }
const CableState configuring = CableState::linkedNotReady(LinkNotReadyReason::configuring);
const CableState linkedFast = CableState::linked({BitRate::gigabitsPerSecond(40), std::nullopt});
const CableState linkedSlow = CableState::linked({BitRate::gigabitsPerSecond(20), std::nullopt});

TEST(CableObservationTest, SettlingWaits) {
    struct Case {
        const char* name;
        CableState state;
        std::optional<double> settlesAt;
        std::optional<double> arrivalDeadline;
    };
    // All states begin at 100. Configuring needs 5 s and a plugged cable without Thunderbolt 3 s;
    // the others settle at once. A linked cable is settled yet still has a 5 s arrival deadline,
    // so the two columns are independent.
    const Case cases[] = {
        {"configuring", configuring, 105, 105},
        {"plugged, cable or port", CableState::pluggedNotThunderbolt(PluggedCableCause::cableOrPort), 103, 103},
        {"plugged, Mac without", CableState::pluggedNotThunderbolt(PluggedCableCause::macWithoutThunderbolt), 103, 103},
        {"linked", linkedFast, std::nullopt, 105},
        {"service missing", CableState::linkedNotReady(LinkNotReadyReason::serviceMissing), std::nullopt, std::nullopt},
        {"service disabled", CableState::linkedNotReady(LinkNotReadyReason::serviceDisabled), std::nullopt, std::nullopt},
        {"none", CableState::none(), std::nullopt, std::nullopt},
        {"awaiting approval", CableState::awaitingAccessoryApproval(), std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const CableObservation observation{c.state, at(100)};
        const auto settles = observation.settlesAt();
        EXPECT_EQ(settles, c.settlesAt ? std::optional(at(*c.settlesAt)) : std::nullopt) << c.name;
        EXPECT_EQ(observation.thunderboltArrivalDeadline(at(101)),
                  c.arrivalDeadline ? std::optional(at(*c.arrivalDeadline)) : std::nullopt)
            << c.name;
        // The deadline is exclusive: asked at that very instant, there is nothing left to wait
        // for.
        if (c.arrivalDeadline) {
            EXPECT_FALSE(observation.thunderboltArrivalDeadline(at(*c.arrivalDeadline))) << c.name;
        }
        if (settles) {
            // One unit before the settling time there is no settled state; at the settling time
            // there is.
            EXPECT_FALSE(observation.settledState(*settles - TimeSpan(1))) << c.name;
            EXPECT_EQ(observation.settledState(*settles), c.state) << c.name;
        } else {
            EXPECT_EQ(observation.settledState(at(100)), c.state) << c.name;
        }
    }
    const CableObservation edge{configuring, at(0)};
    EXPECT_FALSE(edge.settledState(at(4.9)));
    EXPECT_EQ(edge.settledState(at(5)), configuring);
}

TEST(CableObservationTest, UpdatesKeepSinceForTheSameKindOfState) {
    const CableObservation plugged{CableState::pluggedNotThunderbolt(PluggedCableCause::cableOrPort), at(10)};
    const auto replugged = plugged.updated(CableState::pluggedNotThunderbolt(PluggedCableCause::portWithoutThunderbolt), at(12));
    // Only the cause changed, so the 3 s still run from 10 and end at 13. Restarting at 12 would
    // let repeated cause changes postpone settling.
    EXPECT_EQ(replugged.since, at(10));
    EXPECT_EQ(replugged.settlesAt(), at(13));

    const CableObservation linked{linkedFast, at(10)};
    // A new speed replaces the state but not its start.
    EXPECT_EQ(linked.updated(linkedSlow, at(20)).since, at(10));
    EXPECT_EQ(linked.updated(linkedSlow, at(20)).state, linkedSlow);
    const CableObservation configuringSince10{configuring, at(10)};
    // Going from not ready to linked is a change of kind, so the start moves to 20.
    EXPECT_EQ(configuringSince10.updated(linkedFast, at(20)).since, at(20));
    EXPECT_EQ(configuringSince10.updated(configuring, at(20)).since, at(10));
    const CableObservation noneSince10{CableState::none(), at(10)};
    EXPECT_EQ(noneSince10.updated(CableState::unknown(), at(20)).since, at(20));
}

TEST(CableStateTest, PrevailingAndFacts) {
    const auto plugged = CableState::pluggedNotThunderbolt(PluggedCableCause::cableOrPort);
    const std::vector<CableState> mixed{CableState::none(), CableState::unknown(), plugged};
    EXPECT_EQ(prevailingCableState(mixed), plugged);
    const std::vector<CableState> noHardware{CableState::noThunderboltHardware(), CableState::none()};
    // None outranks missing hardware even when it is listed later.
    EXPECT_EQ(prevailingCableState(noHardware), CableState::none());
    // An empty list has no prevailing state.
    EXPECT_FALSE(prevailingCableState({}));
    const std::vector<CableState> twoLinked{linkedSlow, configuring, linkedFast};
    // Linked outranks configuring, and between two linked cables the first listed wins, although
    // the later one is faster.
    EXPECT_EQ(prevailingCableState(twoLinked), linkedSlow);

    EXPECT_TRUE(isLinked(linkedFast));
    EXPECT_FALSE(isLinked(configuring));
    EXPECT_EQ(negotiatedSpeed(linkedFast), BitRate::gigabitsPerSecond(40));
    EXPECT_FALSE(negotiatedSpeed(configuring));
}

} // namespace
} // namespace ov::cable_observation_test
