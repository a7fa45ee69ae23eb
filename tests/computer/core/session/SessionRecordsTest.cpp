/*
 * Pins down the small value types a computer session is built from: the live connection, migration
 * steps, stream failures, connect origins, and the events and effects passed around. They have no
 * driver here; each test sets fields or calls a factory and reads the derived answer. Equality and
 * hashing are covered too, since both must see the same fields.
 */
#include "computer/core/session/ComputerAttempt.h"
#include "computer/core/session/ComputerSessionVocabulary.h"
#include "computer/core/session/LiveConnection.h"
#include "computer/core/session/StreamInputs.h"
#include "core/common/StoredForm.h"

#include <gtest/gtest.h>

namespace ov::session_records_test {
namespace {

MonotonicInstant recordsAt(double seconds) { return MonotonicInstant{0} + TimeSpan::seconds(seconds); }

TEST(SessionRecordsTest, CurrentLinkIsTheLowerOfDialledAndSeen) {
    LiveConnection connection;
    // Until the display has sent its facts, the dialled link is all there is to go by. Afterwards
    // the lower ranked of the two views counts, whichever side reports it.
    connection.dialedLink = LinkKind::thunderbolt;
    EXPECT_EQ(connection.currentLink(), LinkKind::thunderbolt);
    connection.facts = DisplayFacts{};
    connection.facts->linkView = LinkKind::ethernet;
    EXPECT_EQ(connection.currentLink(), LinkKind::ethernet);
    connection.facts->linkView = LinkKind::thunderbolt;
    EXPECT_EQ(connection.currentLink(), LinkKind::thunderbolt);
    // Remote ranks below the device cable although it is declared after it.
    connection.dialedLink = LinkKind::deviceCable;
    connection.facts->linkView = LinkKind::remote;
    EXPECT_EQ(connection.currentLink(), LinkKind::remote);
}

TEST(SessionRecordsTest, HearingCountsOnlyLaterInstants) {
    LiveConnection connection;
    connection.liveness = ConnectionLiveness::heardAt(recordsAt(10));
    // The patience reaches to 70, well past the instants used below, so it is hearing from the
    // display that ends it and not its expiry.
    connection.liveness.patientUntil = recordsAt(70);
    connection.isDisplayAskedToSleep = true;
    const auto before = connection;
    // An equal or earlier instant must change nothing at all, which is why the whole record is
    // compared and not just lastHeard.
    connection.hear(recordsAt(10));
    connection.hear(recordsAt(9));
    EXPECT_EQ(connection, before);

    connection.hear(recordsAt(11));
    EXPECT_EQ(connection.liveness.lastHeard, recordsAt(11));
    // The first later instant ends the patience and withdraws the sleep request along with it.
    EXPECT_EQ(connection.liveness.patientUntil, std::nullopt);
    EXPECT_FALSE(connection.isDisplayAskedToSleep);

    // Without a patience running the sleep request stays.
    connection.isDisplayAskedToSleep = true;
    connection.hear(recordsAt(12));
    EXPECT_TRUE(connection.isDisplayAskedToSleep);
}

TEST(SessionRecordsTest, MigrationStepNamesItsConnectionAfterTheDial) {
    const ConnectionID id = ConnectionID::random();
    // A step that is still dialing holds only its effect tag, so callers must expect an empty
    // connection until the dial has succeeded.
    EXPECT_EQ(MigrationStep::dialing(EffectTag{}).connection(), std::nullopt);
    EXPECT_EQ(MigrationStep::greeting(id, LinkKind::wifi).connection(), id);
    EXPECT_EQ(MigrationStep::measuring(id, LinkKind::wifi, DisplayFacts{}, EffectTag{}).connection(), id);
    EXPECT_EQ(MigrationStep::readyToConfigure(id, LinkKind::wifi, DisplayFacts{}).connection(), id);
    EXPECT_EQ(MigrationStep::configuring(id, LinkKind::wifi, DisplayFacts{}, EffectTag{}).connection(), id);
}

TEST(SessionRecordsTest, StreamFailuresEndWithTheirCauses) {
    // Some causes are named differently from their failures, such as captureUnrecoverable ending
    // as captureFailed, so the mapping cannot be done by token.
    const std::pair<StreamFailure, SessionEndCause> table[]{
        {StreamFailure::stoppedFromRecordingIndicator, SessionEndCause::stoppedFromRecordingIndicator},
        {StreamFailure::screenRecordingRevoked, SessionEndCause::screenRecordingRevoked},
        {StreamFailure::captureUnrecoverable, SessionEndCause::captureFailed},
        {StreamFailure::displayRemovedRepeatedly, SessionEndCause::displayRemovedRepeatedly},
        {StreamFailure::encoderUnrecoverable, SessionEndCause::encoderFailed},
    };
    for (const auto& [failure, cause] : table) {
        EXPECT_EQ(endCause(failure), cause) << toToken(failure);
        // Each token is also read back through the stored form, so a failure that cannot make the
        // round trip shows up here.
        EXPECT_EQ(stored::read<StreamFailure>(nlohmann::json(std::string(toToken(failure)))), failure);
    }
}

TEST(SessionRecordsTest, OriginsInTheForeground) {
    using R = AutomaticConnectionReason;
    EXPECT_TRUE(ConnectOrigin::user().isForeground());
    EXPECT_FALSE(ConnectOrigin::user().isAutomatic());
    // Going through allCases means a newly added reason is tested at once, and is expected to be
    // in the foreground unless it is listed as quiet here.
    for (const R reason : allCases<R>()) {
        const bool quiet = reason == R::launchWindow || reason == R::afterStopWhileShowing || reason == R::calledByDisplay;
        EXPECT_EQ(ConnectOrigin::automatic(reason).isForeground(), !quiet) << toToken(reason);
        EXPECT_TRUE(ConnectOrigin::automatic(reason).isAutomatic());
    }
}

} // namespace
} // namespace ov::session_records_test

namespace ov::session_records_test {
namespace {

TEST(SessionRecordsTest, EqualEventsAndActionsHashAlike) {
    const ConnectionID id = ConnectionID::random();
    // Both events are built separately from one id, so the test compares contents and not a shared
    // object.
    const ComputerSessionEvent first = ComputerEvents::ConnectionEnded{id, ConnectionFailure::Kind::silence};
    const ComputerSessionEvent same = ComputerEvents::ConnectionEnded{id, ConnectionFailure::Kind::silence};
    EXPECT_EQ(first, same);
    EXPECT_EQ(std::hash<ComputerSessionEvent>{}(first), std::hash<ComputerSessionEvent>{}(same));
    const ComputerSessionAction action = ComputerActions::AnnounceSleep{id, true};
    const ComputerSessionEffect effect{EffectTag{EffectID{3}, {}}, action};
    EXPECT_EQ(std::hash<ComputerSessionEffect>{}(effect),
              std::hash<ComputerSessionEffect>{}(ComputerSessionEffect{EffectTag{EffectID{3}, {}}, action}));
    // Different values may in general share a hash. This check is stricter: it shows that the flag
    // takes part in it.
    EXPECT_NE(std::hash<ComputerSessionAction>{}(action),
              std::hash<ComputerSessionAction>{}(ComputerActions::AnnounceSleep{id, false}));
}

} // namespace
} // namespace ov::session_records_test
