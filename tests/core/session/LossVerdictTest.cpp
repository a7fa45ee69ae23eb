/*
 * Checks the rules that turn a piece of evidence about a connection, with its context and the
 * current instant, into a verdict such as redial, wait or end. The main test is a table whose rows
 * share a few prepared contexts, and many rows sit exactly on a time limit or where two rules
 * compete. Smaller tests cover clock overflow, which idle reasons offer a retry, when a peer
 * search gives up, and the order and stored tokens of attention kinds.
 */
#include "core/common/StoredForm.h"
#include "core/session/AttentionKind.h"
#include "core/session/LossVerdict.h"
#include "core/session/PeerSearch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ov::loss_verdict_test {
namespace {

using F = ConnectionFailure::Kind;

// Seconds counted from the zero of the monotonic clock, so the instants in a test can be
// subtracted by eye.
MonotonicInstant at(double seconds) { return MonotonicInstant{0} + TimeSpan::seconds(seconds); }

// The base for most rows: a connection was made before and no loss is under way. Each test copies
// it and changes only the fields its rule reads.
LossContext connectedContext() {
    LossContext c;
    c.hasConnected = true;
    c.attemptStartedAt = at(100);
    return c;
}

struct VerdictCase {
    std::string name;
    LossEvidence evidence;
    LossContext context;
    // In seconds, turned into an instant by at() when the row is judged.
    double now;
    LossVerdict expected;
};

TEST(LossVerdictTest, JudgesEachEvidenceInItsContext) {
    const auto connected = connectedContext();
    // The loss began at 195 s, so at 200 s it is 5 s old and at 205 s it reaches the 10 s limit
    // exactly.
    auto losing = connected;
    losing.lossStartedAt = at(195);
    auto cable = connected;
    cable.ridesCable = true;
    auto cableNotYetReadable = cable;
    // An unplug can be told from other losses only from 205 s on: the same lost link is a redial
    // at 200 s and an unplug at 205 s.
    cableNotYetReadable.unplugReadableFrom = at(205);
    // Waiting for wake is combined with a missing cable on purpose of precedence: the waiting rule
    // has to win, or a sleeping display would be reported as unplugged.
    auto waiting = connected;
    waiting.isWaitingForWake = true;
    waiting.ridesCable = true;
    waiting.isCableGone = true;
    auto twoRefusals = connected;
    twoRefusals.refusalsInARow = 2;
    auto oneRefusal = connected;
    oneRefusal.refusalsInARow = 1;
    auto withdrawn = losing;
    // Gone since 197 s, which at 200 s is exactly the 3 s needed to take the display as having
    // quit.
    withdrawn.advertisementGoneSince = at(197);
    // No connection was ever made here. The attempt began at 190 s, so the 10 s limit for a denied
    // local network is met at 200 s but not at 199.9 s.
    LossContext fresh;
    fresh.attemptStartedAt = at(190);
    fresh.isLocalNetworkDenied = true;
    auto cableGoneDial = cable;
    cableGoneDial.isCableGone = true;

    // Deadlines show which instant they count from. With no loss under way a quit at 200 s gives
    // 210, 10 s from now; with a loss begun at 195 s it gives 205, 10 s from that loss. Redials
    // are due 1 s after now.
    const std::vector<VerdictCase> cases{
        {"grace without a loss is ignored", LossEvidence::graceExpired(), connected, 200, LossVerdict::ignore()},
        {"grace during a loss ends", LossEvidence::graceExpired(), losing, 200,
         LossVerdict::end(SessionEndCause::connectionLost)},
        {"third refusal quits", LossEvidence::dialFailed(F::refused), twoRefusals, 200,
         LossVerdict::displayQuit(at(210))},
        {"second refusal redials", LossEvidence::dialFailed(F::refused), oneRefusal, 200, LossVerdict::redial(at(201))},
        {"link lost before the unplug is readable redials", LossEvidence::connectionEnded(F::linkLost),
         cableNotYetReadable, 200, LossVerdict::redial(at(201))},
        {"link lost once readable is an unplug", LossEvidence::connectionEnded(F::linkLost), cableNotYetReadable, 205,
         LossVerdict::cableUnplugged(at(215))},
        {"a failed dial over a lost link is not an unplug", LossEvidence::dialFailed(F::linkLost), cable, 200,
         LossVerdict::redial(at(201))},
        {"a failed dial with the cable gone is an unplug", LossEvidence::dialFailed(F::unreachable), cableGoneDial, 200,
         LossVerdict::cableUnplugged(at(210))},
        {"sleeping farewell waits even while waiting", LossEvidence::connectionEnded(ConnectionFailure::closedByPeer(PeerFarewell::sleeping)),
         waiting, 200, LossVerdict::waitForWake()},
        {"stopped sharing goes through the failure rule",
         LossEvidence::connectionEnded(ConnectionFailure::closedByPeer(PeerFarewell::stoppedSharing)), connected, 200,
         LossVerdict::redial(at(201))},
        {"quitting farewell keeps the display from the loss", LossEvidence::connectionEnded(ConnectionFailure::closedByPeer(PeerFarewell::quitting)),
         losing, 200, LossVerdict::displayQuit(at(205))},
        {"waiting for wake redials before the cable rule", LossEvidence::dialFailed(F::unreachable), waiting, 200,
         LossVerdict::redial(at(201))},
        {"cable gone while waiting is ignored", LossEvidence::cableGone(), waiting, 200, LossVerdict::ignore()},
        {"cable gone over a cable", LossEvidence::cableGone(), cable, 200, LossVerdict::cableUnplugged(at(210))},
        {"advertisement gone 3 s exactly quits", LossEvidence::dialFailed(F::unreachable), withdrawn, 200,
         LossVerdict::displayQuit(at(205))},
        {"advertisement gone without a connection is ignored", LossEvidence::advertisementGone(), fresh, 200,
         LossVerdict::ignore()},
        {"loss 10 s exactly ends", LossEvidence::dialFailed(F::unreachable), losing, 205,
         LossVerdict::end(SessionEndCause::connectionLost)},
        {"denied local network before 10 s redials", LossEvidence::dialFailed(F::localNetworkDenied), fresh, 199.9,
         LossVerdict::redial(at(200.9))},
        {"denied local network at 10 s fails", LossEvidence::dialFailed(F::localNetworkDenied), fresh, 200,
         LossVerdict::failToStart(SessionFailure::localNetworkDenied)},
        {"peer cannot encrypt", LossEvidence::dialFailed(F::peerCannotEncrypt), waiting, 200,
         LossVerdict::incompatible(UpdateRequirement::peer)},
        {"identity changed", LossEvidence::connectionEnded(F::identityChanged), fresh, 200,
         LossVerdict::failToStart(SessionFailure::displayIdentityChanged)},
    };
    for (const auto& c : cases) {
        // The row's name is printed on failure, and the remaining rows are still judged.
        EXPECT_EQ(ReconnectPolicy::verdict(c.evidence, c.context, at(c.now)), c.expected) << c.name;
    }
}

TEST(LossVerdictTest, RedialSaturatesAndFutureReferencesMeetNoThreshold) {
    auto context = connectedContext();
    // The loss lies 5 ticks after now. Unsigned subtraction would wrap to a huge age and end the
    // session, so a reference in the future has to count as not yet old enough. The redial
    // instant, now plus 1 s, would pass the largest value and must stop there.
    context.lossStartedAt = MonotonicInstant{~std::uint64_t{0}};
    const auto verdict = ReconnectPolicy::verdict(LossEvidence::dialFailed(F::unreachable), context,
                                                  MonotonicInstant{~std::uint64_t{0} - 5});
    EXPECT_EQ(verdict, LossVerdict::redial(MonotonicInstant{~std::uint64_t{0}}));
}

TEST(LossVerdictTest, OnlyAFailedStartOffersRetry) {
    EXPECT_TRUE(IdleReason::startFailed(SessionFailure::encoderUnavailable).offersRetry());
    EXPECT_FALSE(IdleReason::notStarted().offersRetry());
    EXPECT_FALSE(IdleReason::notFound().offersRetry());
    EXPECT_FALSE(IdleReason::ended(SessionEndCause::displayQuit).offersRetry());
    EXPECT_FALSE(IdleReason::incompatible(UpdateRequirement::peer).offersRetry());
}

TEST(PeerSearchTest, StatesAtTheirExactInstants) {
    // The search starts at 10 s. Without a result it gives up at 15 s, or at 20 s when the first
    // flag, local network denied, is set.
    const PeerSearch search{at(10)};
    const TimeSpan oneNanosecond{1};
    EXPECT_EQ(search.state(std::nullopt, false, false, at(15) - oneNanosecond), PeerSearchState::searching());
    EXPECT_EQ(search.state(std::nullopt, false, false, at(15)), PeerSearchState::notFound());
    EXPECT_EQ(search.state(std::nullopt, true, false, at(20) - oneNanosecond), PeerSearchState::searching());
    EXPECT_EQ(search.state(std::nullopt, true, false, at(20)), PeerSearchState::localNetworkDenied());
    // A link that was found wins over the denied flag, even after both limits have passed.
    EXPECT_EQ(search.state(LinkKind::wifi, true, false, at(30)), PeerSearchState::found(LinkKind::wifi));
    // The second flag holds back the not-found result for as long as it is set.
    EXPECT_EQ(search.state(std::nullopt, false, true, at(1000)), PeerSearchState::searching());
    // An instant before the start of the search must not count as a long wait.
    EXPECT_EQ(search.state(std::nullopt, false, false, at(5)), PeerSearchState::searching());

    // The next review is the instant at which the state could change by time alone. The second
    // flag removes the 15 s limit but not the 20 s one, and a limit already reached, as at 15 s,
    // gives none.
    EXPECT_EQ(search.nextReview(false, false, at(12)), at(15));
    EXPECT_EQ(search.nextReview(true, false, at(12)), at(20));
    EXPECT_EQ(search.nextReview(true, true, at(12)), at(20));
    EXPECT_EQ(search.nextReview(false, true, at(12)), std::nullopt);
    EXPECT_EQ(search.nextReview(false, false, at(15)), std::nullopt);
}

TEST(AttentionKindTest, SeverityOrderAndTokens) {
    EXPECT_EQ(severity(AttentionKind::accessoryApprovalNeeded), AttentionSeverity::actionRequired);
    EXPECT_EQ(severity(AttentionKind::cableNotThunderbolt), AttentionSeverity::notice);
    for (const auto kind : allCases<AttentionKind>()) {
        // Kinds compare by rank, so the first and last must stay at the ends; a new kind belongs
        // between them.
        EXPECT_LE(AttentionKind::screenRecording, kind);
        EXPECT_GE(AttentionKind::updateAvailable, kind);
        // Goes from kind to token to JSON and back, so a token that is missing or shared by two
        // kinds fails here.
        EXPECT_EQ(stored::read<AttentionKind>(nlohmann::json(std::string(toToken(kind)))), kind);
    }
    EXPECT_ANY_THROW(stored::read<AttentionKind>(nlohmann::json("loud")));
}

} // namespace
} // namespace ov::loss_verdict_test
