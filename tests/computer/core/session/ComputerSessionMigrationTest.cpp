/*
 * Drives the session reducer through moves of a live stream from one link to another, and through
 * changes that force a redial or an end. Each test feeds events to a SessionDriver and compares
 * the effect names that come back, in order; answers such as DialFinished or LinkMeasured carry
 * the tag of the effect they answer, looked up by its name. Connection A is the one already
 * streaming and B the one a move opens, so a move runs through dial, greeting, measurement and
 * configuration before A is closed. Numbers in timer names are instants in seconds on the driver's
 * clock.
 */
#include "ComputerSessionDriver.h"

#include <gtest/gtest.h>

namespace ov::testing::computer_session_migration_test {
namespace {

using T = ComputerSessionTimer;

// movesThere is separate from the link because an offer may name a better path and still not let
// the picture move onto it. A move under such an offer gets as far as the finished measurement and
// then waits.
PathOffer offer(LinkKind link, bool movesThere = true) { return PathOffer{link, movesThere}; }

/// A session streaming over Wi-Fi with a Thunderbolt path offered: the migration dials.
SessionDriver migratingToThunderbolt() {
    SessionDriver d(DisplayPresence::dialable(LinkKind::wifi));
    d.stream(LinkKind::wifi);
    // The clock is set once streaming has begun, so later instants read as 200 plus a delay: the
    // dial gets 10 s, hence 210. Callers receive the driver with the dial still unanswered.
    d.at(200);
    EXPECT_EQ(d.reduce(CE::PathOffered{offer(LinkKind::thunderbolt)}),
              (Names{"dial moveTo thunderbolt", "armTimer migrationDeadline 210"}));
    return d;
}

TEST(LinkMigrationTest, HappyPathMovesThePictureWithoutAGap) {
    auto d = migratingToThunderbolt();
    // A connected dial has no effect by itself. The deadline goes on running until the display has
    // greeted over B with final facts.
    EXPECT_EQ(d.reduce(CE::DialFinished{d.tagOf("dial moveTo thunderbolt"), DialResult::connected(B, LinkKind::thunderbolt)}),
              Names{});
    EXPECT_EQ(d.reduce(CE::DisplayGreeted{B, displayFacts(LinkKind::thunderbolt, false)}), Names{}); // provisional
    // Final facts stop the deadline and start the measurement. Measuring therefore runs without
    // migrationDeadline, which is why abandoning a move during it cancels no such timer.
    EXPECT_EQ(d.reduce(CE::DisplayGreeted{B, displayFacts(LinkKind::thunderbolt)}),
              (Names{"cancelTimer migrationDeadline", "measureLink B"}));
    d.at(201);
    // The finished measurement arms a 5 s wait for leave to move, 201 + 5 = 206. The stored offer
    // already gives that leave, so the same reduction cancels the wait and configures B. Both
    // timer effects stay in the list, though their net is no armed timer.
    EXPECT_EQ(d.reduce(CE::LinkMeasured{d.tagOf("measureLink B"), LinkMeasurementOutcome::completed()}),
              (Names{"armTimer migrationDeadline 206", "cancelTimer migrationDeadline", "configureStream B thunderbolt r0"}));
    EXPECT_EQ(d.state.attempt()->connection->id, A); // the old connection still streams
    // A is closed when B's configuration has answered and not before, which is what keeps the
    // picture free of a gap. The liveness check for B is due 2 s later, 201 + 2 = 203.
    EXPECT_EQ(d.configure(B, LinkKind::thunderbolt, 5), (Names{"closeConnection A", "armTimer livenessCheck 203"}));
    EXPECT_EQ(d.state.liveConnection(), B);
    EXPECT_EQ(d.state.attempt()->lastConnectedLink, LinkKind::thunderbolt);
    EXPECT_EQ(d.reduce(CE::FrameAccepted{B, CaptureGeneration(5)}), Names{});
    EXPECT_EQ(d.state.phase(), ComputerSessionPhase::connected(detailsOver(LinkKind::thunderbolt)));
    // The stale health check of the old connection is dropped.
    EXPECT_EQ(d.reduce(CE::ConnectionEnded{A, ConnectionFailure::Kind::closedWithoutNotice}), Names{});
}

// Generation 6 is accepted on B while the configuration is still unanswered. It has to be
// remembered, because once the answer names the same generation the state would otherwise wait for
// a picture that has already come.
TEST(LinkMigrationTest, APictureAcceptedBeforeTheNewConfigurationAnswersIsKept) {
    auto d = migratingToThunderbolt();
    d.reduce(CE::DialFinished{d.tagOf("dial moveTo thunderbolt"), DialResult::connected(B, LinkKind::thunderbolt)});
    d.reduce(CE::DisplayGreeted{B, displayFacts(LinkKind::thunderbolt)});
    d.reduce(CE::LinkMeasured{d.tagOf("measureLink B"), LinkMeasurementOutcome::completed()});
    EXPECT_EQ(d.reduce(CE::FrameAccepted{B, CaptureGeneration(6)}), Names{});
    d.configure(B, LinkKind::thunderbolt, 6);
    EXPECT_EQ(d.state.attempt()->connection->awaitedPicture, std::nullopt);
    EXPECT_EQ(d.state.held().details, detailsOver(LinkKind::thunderbolt));
}

// One way for a move to break off. The script starts with the Thunderbolt dial in flight and
// returns the effects of its last event alone. retries is false where the old connection is left
// paused or reconfiguring, and the retry check is then skipped.
struct Abandonment {
    std::string name;
    std::function<Names(SessionDriver&)> script;
    Names expected;
    bool retries = true;
};

TEST(LinkMigrationTest, EveryAbandonmentLeavesTheOldStreamAndRetriesLater) {
    // Stops with B connected but not greeted and the deadline still armed, so rows that break off
    // here either expect its cancellation or fire it themselves.
    const auto toGreeting = [](SessionDriver& d) {
        d.reduce(CE::DialFinished{d.tagOf("dial moveTo thunderbolt"), DialResult::connected(B, LinkKind::thunderbolt)});
    };
    // Stops while the link is being measured, with the deadline already cancelled. Rows that break
    // off here expect the measurement to be cancelled before B is closed.
    const auto toMeasuring = [&](SessionDriver& d) {
        toGreeting(d);
        d.reduce(CE::DisplayGreeted{B, displayFacts(LinkKind::thunderbolt)});
    };
    // A retry falls due 10 s after the abandonment: 210 for an event at 200, but 220 where firing
    // the deadline has first moved the clock to 210. pathFailed is missing from some rows, for
    // instance when the offer is withdrawn, so its absence is checked as strictly as its presence.
    const std::vector<Abandonment> rows{
        {"dial not connected",
         [](SessionDriver& d) {
             return d.reduce(CE::DialFinished{d.tagOf("dial moveTo thunderbolt"),
                                              DialResult::failed(ConnectionFailure::Kind::unreachable)});
         },
         {"cancel (dial moveTo thunderbolt)", "cancelTimer migrationDeadline", "armTimer migrationRetry 210"}},
        {"deadline while dialling", [](SessionDriver& d) { return d.fire(T::migrationDeadline); },
         {"cancel (dial moveTo thunderbolt)", "pathFailed thunderbolt", "armTimer migrationRetry 220"}},
        {"greeting from another display",
         [&](SessionDriver& d) {
             toGreeting(d);
             return d.reduce(CE::DisplayGreeted{B, displayFacts(LinkKind::thunderbolt, true, InstallationID::random())});
         },
         {"closeConnection B", "cancelTimer migrationDeadline", "pathFailed thunderbolt", "armTimer migrationRetry 210"}},
        {"versions apart",
         [&](SessionDriver& d) {
             toGreeting(d);
             return d.reduce(CE::DisplayGreeted{B, displayFacts(LinkKind::thunderbolt, true, testDisplay(), false, 9, 8)});
         },
         {"closeConnection B", "cancelTimer migrationDeadline", "pathFailed thunderbolt", "armTimer migrationRetry 210"}},
        {"greeting over a lower link",
         [&](SessionDriver& d) {
             toGreeting(d);
             // The display reports Ethernet for a connection dialled over Thunderbolt. The move
             // would not reach the link it was started for, so B is dropped.
             return d.reduce(CE::DisplayGreeted{B, displayFacts(LinkKind::ethernet)});
         },
         {"closeConnection B", "cancelTimer migrationDeadline", "pathFailed thunderbolt", "armTimer migrationRetry 210"}},
        {"deadline while greeting",
         [&](SessionDriver& d) {
             toGreeting(d);
             return d.fire(T::migrationDeadline);
         },
         {"closeConnection B", "pathFailed thunderbolt", "armTimer migrationRetry 220"}},
        {"measurement failed",
         [&](SessionDriver& d) {
             toMeasuring(d);
             return d.reduce(CE::LinkMeasured{d.tagOf("measureLink B"), LinkMeasurementOutcome::failed(SpeedTestFailure::unreachable)});
         },
         {"cancel (measureLink B)", "closeConnection B", "pathFailed thunderbolt", "armTimer migrationRetry 210"}},
        {"offer never moves there",
         [&](SessionDriver& d) {
             // This offer replaces the stored one and allows no move, yet the dial and the
             // measurement go on. The 5 s wait after the measurement then stays armed until 205,
             // and giving up at that instant puts the retry at 205 + 10 = 215.
             d.reduce(CE::PathOffered{offer(LinkKind::thunderbolt, false)});
             toMeasuring(d);
             d.reduce(CE::LinkMeasured{d.tagOf("measureLink B"), LinkMeasurementOutcome::completed()});
             return d.fire(T::migrationDeadline);
         },
         {"closeConnection B", "armTimer migrationRetry 215"}},
        {"offer withdrawn",
         [&](SessionDriver& d) {
             toMeasuring(d);
             return d.reduce(CE::PathOffered{std::nullopt});
         },
         {"cancel (measureLink B)", "closeConnection B", "armTimer migrationRetry 210"}},
        {"new connection ends",
         [&](SessionDriver& d) {
             toMeasuring(d);
             return d.reduce(CE::ConnectionEnded{B, ConnectionFailure::Kind::linkLost});
         },
         {"cancel (measureLink B)", "closeConnection B", "pathFailed thunderbolt", "armTimer migrationRetry 210"}},
        {"new connection refused",
         [&](SessionDriver& d) {
             toGreeting(d);
             return d.reduce(CE::RefusedByDisplay{B, PeerRefusal::declined()});
         },
         {"closeConnection B", "cancelTimer migrationDeadline", "pathFailed thunderbolt", "armTimer migrationRetry 210"}},
        {"display went away",
         [&](SessionDriver& d) {
             toGreeting(d);
             // The event names A, which carries the stream: frames pause, the grace runs to 200 +
             // 30 = 230, and the move is given up along with them.
             return d.reduce(CE::DisplayWentAway{A});
         },
         {"pauseFrames", "armTimer awayGrace 230", "closeConnection B", "cancelTimer migrationDeadline",
          "armTimer migrationRetry 210"},
         false},
        {"configuration failed, old stream kept",
         [&](SessionDriver& d) {
             toMeasuring(d);
             d.reduce(CE::LinkMeasured{d.tagOf("measureLink B"), LinkMeasurementOutcome::completed()});
             // The closing true says the old stream survived the failure, so dropping B is enough.
             // With false in its place the session ends, as a later test shows.
             return d.reduce(CE::StreamConfigured{d.tagOf("configureStream B thunderbolt r0"),
                                                  StreamConfigurationOutcome::failed(SessionFailure::encoderUnavailable, true)});
         },
         {"closeConnection B", "pathFailed thunderbolt", "armTimer migrationRetry 210"}},
        {"abandoned while configuring reconfigures the old connection",
         [&](SessionDriver& d) {
             toMeasuring(d);
             d.reduce(CE::LinkMeasured{d.tagOf("measureLink B"), LinkMeasurementOutcome::completed()});
             // Ethernet is not the target of the running move, so the move ends in the middle of
             // its configuration. Closing B is not enough at this point: the stream must also be
             // configured for A over Wi-Fi again.
             return d.reduce(CE::PathOffered{offer(LinkKind::ethernet)});
         },
         {"cancel (configureStream B thunderbolt r0)", "closeConnection B", "armTimer migrationRetry 210",
          "configureStream A wifi r0"},
         false},
    };
    for (const auto& row : rows) {
        auto d = migratingToThunderbolt();
        EXPECT_EQ(row.script(d), row.expected) << row.name;
        // However the move broke off, A must still be the live connection, carry no leftover
        // migration and remember that it has streamed.
        EXPECT_EQ(d.state.liveConnection(), A) << row.name;
        EXPECT_EQ(d.state.attempt()->connection->migration, std::nullopt) << row.name;
        EXPECT_TRUE(d.state.attempt()->hasStreamed) << row.name;
        if (row.retries) {
            // The same offer again starts nothing until the retry fires.
            EXPECT_EQ(d.reduce(CE::PathOffered{offer(LinkKind::thunderbolt)}), Names{}) << row.name;
            // The comparison stops at the first effect because the deadline armed with the new
            // dial depends on when the row's retry fell due, 210 in one row and 220 in another.
            EXPECT_EQ(d.fire(T::migrationRetry)[0], "dial moveTo thunderbolt") << row.name;
        }
    }
}

TEST(LinkMigrationTest, ConfigurationFailureThatLostTheOldStreamEndsTheSession) {
    auto d = migratingToThunderbolt();
    d.reduce(CE::DialFinished{d.tagOf("dial moveTo thunderbolt"), DialResult::connected(B, LinkKind::thunderbolt)});
    d.reduce(CE::DisplayGreeted{B, displayFacts(LinkKind::thunderbolt)});
    d.reduce(CE::LinkMeasured{d.tagOf("measureLink B"), LinkMeasurementOutcome::completed()});
    const Names names = d.reduce(CE::StreamConfigured{d.tagOf("configureStream B thunderbolt r0"),
                                                      StreamConfigurationOutcome::failed(SessionFailure::captureNotPermitted, false)});
    // Closing B comes first and the end of the session last; what is torn down between them is not
    // compared. The failure captureNotPermitted surfaces as the end cause screenRecordingRevoked.
    EXPECT_EQ(names.front(), "closeConnection B");
    EXPECT_EQ(names.back(), "sessionEnded screenRecordingRevoked");
    EXPECT_EQ(d.state.idleReason(), IdleReason::ended(SessionEndCause::screenRecordingRevoked));
}

TEST(LinkMigrationTest, OffersThatStartNothing) {
    // The display sees Ethernet on a Thunderbolt dial: the current link is Ethernet, so Thunderbolt is better.
    SessionDriver seen;
    seen.greet(LinkKind::thunderbolt, displayFacts(LinkKind::ethernet));
    seen.reduce(CE::LinkMeasured{seen.tagOf("measureLink A"), LinkMeasurementOutcome::completed()});
    seen.reduce(CE::VirtualDisplayProgressed{seen.tagOf("createVirtualDisplay ethernet"), VirtualDisplayProgress::created()});
    seen.configure(A, LinkKind::ethernet, 1);
    seen.reduce(CE::FrameAccepted{A, CaptureGeneration(1)});
    EXPECT_EQ(seen.reduce(CE::PathOffered{offer(LinkKind::ethernet)}), Names{});
    EXPECT_EQ(seen.reduce(CE::PathOffered{offer(LinkKind::thunderbolt)})[0], "dial moveTo thunderbolt");

    // While the live connection reconfigures, an offer waits for the next trigger.
    SessionDriver busy(DisplayPresence::dialable(LinkKind::wifi));
    busy.stream(LinkKind::wifi);
    busy.reduce(CE::StreamSettingsChanged{});
    // Firing the coalescing timer turns the settings change into a configuration in flight, so the
    // offer below is stored without effects. It is taken up when the picture of generation 2 is
    // accepted. The clock then reads 100.3, which puts the deadline at 110.3.
    busy.fire(T::coalescing);
    EXPECT_EQ(busy.reduce(CE::PathOffered{offer(LinkKind::thunderbolt)}), Names{});
    busy.configure(A, LinkKind::wifi, 2);
    EXPECT_EQ(busy.reduce(CE::FrameAccepted{A, CaptureGeneration(2)}),
              (Names{"dial moveTo thunderbolt", "armTimer migrationDeadline 110.3"}));
}

TEST(LinkMigrationTest, NetworkModeSwitchedOff) {
    // Also reachable over a cable: the session is redialled over it.
    auto both = DisplayPresence::dialable(LinkKind::wifi);
    both.isReachableOverCable = true;
    SessionDriver redial(both);
    redial.stream(LinkKind::wifi);
    redial.at(150);
    EXPECT_EQ(redial.reduce(CE::NetworkModeAllowedChanged{false}),
              (Names{"closeConnection A", "cancelTimer livenessCheck", "armTimer grace 160", "armTimer redial 151"}));
    EXPECT_TRUE(redial.state.isRedialPlanned());
    EXPECT_TRUE(redial.state.lossContext(redial.now)->ridesCable);

    // Without a cable to fall back on the session cannot go on, so it says goodbye and ends
    // instead of planning a redial.
    SessionDriver ends(DisplayPresence::dialable(LinkKind::wifi));
    ends.stream(LinkKind::wifi);
    const Names names = ends.reduce(CE::NetworkModeAllowedChanged{false});
    EXPECT_EQ(names.front(), "sayGoodbye A disconnecting");
    EXPECT_EQ(ends.state.idleReason(), IdleReason::ended(SessionEndCause::linkNoLongerAllowed));

    SessionDriver cable;
    cable.stream();
    EXPECT_EQ(cable.reduce(CE::NetworkModeAllowedChanged{false}), Names{});
    EXPECT_FALSE(cable.state.isNetworkModeAllowed());
}

TEST(LinkMigrationTest, PlannedRouteAlternatesBetweenItsLinkAndTheFallback) {
    SessionDriver d(DisplayPresence::dialable(LinkKind::wifi));
    d.stream(LinkKind::wifi);
    d.at(150);
    // The user now prefers Ethernet, on which the display is dialable.
    d.reduce(CE::PresenceChanged{DisplayPresence::dialable(LinkKind::ethernet)});
    EXPECT_EQ(d.reduce(CE::PreferredLinkChanged{}),
              (Names{"closeConnection A", "cancelTimer livenessCheck", "armTimer grace 160", "armTimer redial 151"}));
    // The Wi-Fi link just given up stays in the plan as the fallback, so a display that does not
    // answer on the preferred link can still be reached the way it was before.
    EXPECT_EQ(d.state.attempt()->plannedRoute, (PlannedRoute{false, LinkKind::wifi, false}));
    EXPECT_EQ(d.fire(T::redial)[0], "dial connect");
    // Each failed dial switches to the other half of the plan for the next redial, giving connect,
    // moveTo wifi, connect, moveTo wifi.
    const auto fail = [&](const std::string& dial) {
        return d.reduce(CE::DialFinished{d.tagOf(dial), DialResult::failed(ConnectionFailure::Kind::unreachable)});
    };
    fail("dial connect");
    EXPECT_EQ(d.fire(T::redial)[0], "dial moveTo wifi");
    fail("dial moveTo wifi");
    EXPECT_EQ(d.fire(T::redial)[0], "dial connect");
    fail("dial connect");
    EXPECT_EQ(d.fire(T::redial)[0], "dial moveTo wifi");
    d.reduce(CE::DialFinished{d.tagOf("dial moveTo wifi"), DialResult::connected(B, LinkKind::wifi)});
    d.reduce(CE::DisplayGreeted{B, displayFacts(LinkKind::wifi)});
    // No stream is being moved here although the dial reads moveTo: B becomes the session's own
    // connection and passes through the ordinary set-up, which has now reached its measurement.
    EXPECT_EQ(d.state.attempt()->connection->setup.kind, SetupStep::Kind::measuring);
}

} // namespace
} // namespace ov::testing::computer_session_migration_test
