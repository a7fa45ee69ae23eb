// Attempts and dialling: reaching the display, judging every failed dial and lost connection,
// answering a display's call and stopping with a farewell.
#include "computer/core/session/ComputerSessionState.h"

#include <algorithm>
#include <limits>

namespace ov {

namespace A = ComputerActions;
using Timer = ComputerSessionTimer;
using Reach = ReachActivity::Kind;

// Starts an attempt when none is running. During one, an automatic request is ignored, while a
// user's request takes the attempt over and keeps its progress unless the display had refused it.
void ComputerSessionState::requestConnection(ConnectOrigin origin, MonotonicInstant now, Effects& into) {
    if (!attempt_) {
        if (!origin.isAutomatic()) {
            // Undoes the opt-out that an earlier stop may have emitted.
            emit(A::SetAutomaticConnection{true}, into);
        }
        startAttempt(origin, now, into);
        return;
    }
    if (origin.isAutomatic()) {
        return;
    }
    const bool wasRefused = live() && live()->setup.kind == SetupStep::Kind::refused;
    const bool wasAwaitingRedial = attempt_->reach.kind == Reach::awaitingRedial;
    attempt_->origin = origin;
    emit(A::SetAutomaticConnection{true}, into);
    if (wasRefused) {
        // notStarted is not an ended reason, so swapping in a fresh attempt emits neither an
        // opt-out nor SessionEnded.
        finishAttempt(IdleReason::notStarted(), std::nullopt, std::nullopt, into);
        startAttempt(ConnectOrigin::user(), now, into);
    } else if (wasAwaitingRedial && presence_.dialableLink) {
        disarm(Timer::redial, into); // the user does not wait out the redial delay
        dial(now, into);
    }
}

void ComputerSessionState::startAttempt(ConnectOrigin origin, MonotonicInstant now, Effects& into) {
    // Comes before the first dial, so that the dial's tag belongs to this attempt's generation and
    // not to an earlier one's.
    tags_.advanceGeneration();
    ComputerAttempt fresh;
    fresh.origin = origin;
    fresh.startedAt = now;
    fresh.reach = ReachActivity::of(Reach::awaitingRedial);
    attempt_ = std::move(fresh);
    // While a block is set the attempt exists but neither dials nor searches.
    if (!block_) {
        reach(now, into);
    } else {
        attempt_->reach = ReachActivity::of(Reach::waitingForAccess);
    }
}

// Picks the next step from the display's presence. A fresh attempt without a link starts
// searching, whereas one that has connected before goes to awaitingRedial and may arm the
// withdrawal timer. A sleeping computer takes one of these two paths even when a link is dialable.
void ComputerSessionState::reach(MonotonicInstant now, Effects& into) {
    if (!attempt_) {
        return;
    }
    if (presence_.dialableLink && !isAsleep_) {
        dial(now, into);
    } else if (attempt_->hasConnected || attempt_->isWaitingForWake) {
        attempt_->reach = ReachActivity::of(Reach::awaitingRedial);
        armWithdrawalIfNeeded(now, into);
    } else {
        startSearching(now, into);
    }
}

void ComputerSessionState::startSearching(MonotonicInstant now, Effects& into) {
    const PeerSearch search{now};
    attempt_->reach = ReachActivity::searching(search);
    // Reviews at once, since the link may already be there. This first review also arms the search
    // timer, and it can end the attempt.
    reviewSearch(search, now, into);
}

void ComputerSessionState::dial(MonotonicInstant now, Effects& into) {
    // Stops before any Dial is emitted. If the oldest understood protocol were 3, an advertised 2
    // would end the attempt here, while 3 or no advertised protocol would go on. Callers must
    // therefore expect attempt_ to be empty afterwards.
    if (presence_.advertisedProtocol && *presence_.advertisedProtocol < build_.protocols.oldestUnderstood()) {
        finishAttempt(IdleReason::incompatible(UpdateRequirement::peer), std::nullopt, std::nullopt, into);
        return;
    }
    DialPurpose purpose = DialPurpose::connect();
    // Names a link only on the fallback turn of a planned route; other dials are plain connects.
    if (attempt_ && attempt_->plannedRoute && attempt_->plannedRoute->isFallingBack &&
        attempt_->plannedRoute->fallback) {
        purpose = DialPurpose::moveToLink(*attempt_->plannedRoute->fallback);
    }
    // finishDial accepts a result for the attempt only if it carries this tag, so the tag has to
    // be stored in reach.
    const EffectTag tag = emit(A::Dial{purpose}, into);
    if (attempt_) {
        attempt_->reach = ReachActivity::dialing(tag);
        attempt_->lastDialTag = tag;
    }
    arm(Timer::dialDeadline, now + ReconnectPolicy::dialDeadline, into);
}

// The search is taken by value, so it stays valid when finishAttempt destroys the attempt holding
// the original.
void ComputerSessionState::reviewSearch(PeerSearch search, MonotonicInstant now, Effects& into) {
    const PeerSearchState state = search.state(presence_.dialableLink, presence_.isLocalNetworkDenied, false, now);
    switch (state.kind) {
    case PeerSearchState::Kind::found:
        disarm(Timer::search, into);
        // A sleeping computer dials nobody: the search waits for the wake, which reaches out again.
        if (!isAsleep_) {
            dial(now, into);
        }
        return;
    case PeerSearchState::Kind::searching:
        if (const auto review = search.nextReview(presence_.isLocalNetworkDenied, false, now)) {
            arm(Timer::search, *review, into);
        }
        return;
    case PeerSearchState::Kind::notFound:
        finishAttempt(IdleReason::notFound(), std::nullopt, std::nullopt, into);
        return;
    case PeerSearchState::Kind::localNetworkDenied:
        finishAttempt(IdleReason::startFailed(SessionFailure::localNetworkDenied), std::nullopt, std::nullopt, into);
        return;
    }
}

void ComputerSessionState::armWithdrawalIfNeeded(MonotonicInstant now, Effects& into) {
    if (attempt_ && attempt_->hasConnected && !attempt_->isWaitingForWake && !attempt_->connection && !isAsleep_ &&
        advertisementGoneSince_) {
        // A timer already armed is left as it is, so repeated calls do not move its deadline.
        if (!timers_.isArmed(Timer::withdrawal)) {
            // Counts from the moment the advertisement vanished, but not earlier than now. With a
            // debounce of 3 s and a loss at 10 s, a call at 11 s arms for 13 s and a call at 20 s
            // arms for 20 s.
            arm(Timer::withdrawal, std::max(*advertisementGoneSince_ + ReconnectPolicy::withdrawalDebounce, now), into);
        }
        return;
    }
    // Failing the conditions above is not enough to disarm: the timer runs on until the display is
    // advertised again or other code stops it.
    if (presence_.isAdvertised) {
        disarm(Timer::withdrawal, into);
    }
}

// Sorts a result by its tag: to the attempt's own dial, else to a migration's dial, else to
// nobody, in which case a connection that was made is closed again.
void ComputerSessionState::finishDial(EffectTag tag, const DialResult& result, MonotonicInstant now, Effects& into) {
    if (attempt_ && attempt_->reach.dialTag() == tag) {
        disarm(Timer::dialDeadline, into);
        switch (result.kind) {
        case DialResult::Kind::connected: {
            attempt_->refusalsInARow = 0;
            attempt_->lastConnectedLink = result.link;
            attempt_->reach = ReachActivity::of(Reach::connected);
            resetUnansweredDials();
            LiveConnection connection;
            connection.id = result.connection;
            connection.dialedLink = result.link;
            connection.setup = SetupStep::of(SetupStep::Kind::greeting);
            connection.liveness = ConnectionLiveness::heardAt(now);
            attempt_->connection = std::move(connection);
            disarm(Timer::withdrawal, into);
            // Both timers belong to the new connection, and drop disarms them with it.
            arm(Timer::greetingDeadline, now + ReconnectPolicy::greetingDeadline, into);
            arm(Timer::livenessCheck, ConnectionLiveness::nextCheck(now), into);
            return;
        }
        case DialResult::Kind::failed:
            // Leaves dialing before the loss is judged, so the same tag arriving twice no longer
            // matches.
            attempt_->reach = ReachActivity::of(Reach::awaitingRedial);
            // Only an unreachable display keeps the run of unanswered dials going; a refusal, for
            // one, resets it.
            if (result.failure.kind() != ConnectionFailure::Kind::unreachable) {
                resetUnansweredDials();
            }
            judge(LossEvidence::dialFailed(result.failure), now, into);
            return;
        case DialResult::Kind::refusedAtNewAddress:
            attempt_->reach = ReachActivity::of(Reach::awaitingRedial);
            attempt_->refusalsInARow = 0; // a new address starts a new run of refusals
            resetUnansweredDials();
            judge(LossEvidence::dialFailed(ConnectionFailure::Kind::refused), now, into);
            return;
        }
        return;
    }
    if (const LiveConnection* connection = live(); connection && connection->migration &&
                                                   connection->migration->step.kind == MigrationStep::Kind::dialing &&
                                                   connection->migration->step.tag == tag) {
        finishMigrationDial(result, now, into);
        return;
    }
    if (result.kind == DialResult::Kind::connected) {
        emit(A::CloseConnection{result.connection}, into); // a stale dial's connection is not kept
    }
}

// Turns a loss into a verdict and updates what the attempt remembers about its losses. Does
// nothing when there is no loss context.
void ComputerSessionState::judge(const LossEvidence& evidence, MonotonicInstant now, Effects& into) {
    const auto context = lossContext(now);
    if (!context) {
        return;
    }
    // The verdict is reached before this loss is counted: a third refusal in a row is judged with
    // a count of two and then stored as three.
    const LossVerdict verdict = ReconnectPolicy::verdict(evidence, *context, now);
    using K = LossEvidence::Kind;
    // These losses are not the outcome of a dial or a connection's end, so the refusal count, the
    // route and the search age stay as they are.
    if (evidence.kind == K::cableGone || evidence.kind == K::graceExpired || evidence.kind == K::advertisementGone) {
        apply(verdict, now, into);
        return;
    }
    if (evidence.kind == K::dialFailed) {
        const bool refused = evidence.failure && evidence.failure->kind() == ConnectionFailure::Kind::refused;
        attempt_->refusalsInARow =
            refused ? (context->refusalsInARow < std::numeric_limits<std::int64_t>::max() ? context->refusalsInARow + 1
                                                                                          : context->refusalsInARow)
                    : 0;
    }
    if (attempt_->plannedRoute) {
        PlannedRoute& route = *attempt_->plannedRoute;
        // With a fallback, the first loss turns this on and the next turns it off again, so dials
        // alternate. Without one it stays false.
        route.isFallingBack = route.fallback.has_value() && !route.isFallingBack;
    }
    // An attempt exactly notFoundAfter old already counts, and one that has ever connected does
    // not.
    if (!context->hasConnected && now - context->attemptStartedAt >= PeerSearch::notFoundAfter) {
        attempt_->hasOutlivedSearch = true;
    }
    // Comes last, so that whatever the verdict starts sees the updated route and counts.
    apply(verdict, now, into);
}

void ComputerSessionState::endConnection(const ConnectionID& id, ConnectionFailure failure, MonotonicInstant now,
                                         Effects& into) {
    const LiveConnection* connection = live();
    if (!connection) {
        return;
    }
    // The end of a migration's second connection abandons only the migration, and an unknown id is
    // ignored; the live connection goes on in both cases.
    if (connection->id != id) {
        if (connection->migration && connection->migration->step.connection() == id) {
            abandonMigration(true, now, into);
        }
        return;
    }
    // The refusal already explains the end, so the attempt finishes with the stored requirement
    // and is not redialled.
    if (connection->setup.kind == SetupStep::Kind::refused) {
        finishAttempt(IdleReason::incompatible(connection->setup.requirement), std::nullopt, std::nullopt, into);
        return;
    }
    // A display that was away, or that asked this computer to sleep and then fell silent, sleeps.
    using K = ConnectionFailure::Kind;
    const bool quietEnd = failure.kind() == K::unreachable || failure.kind() == K::linkLost ||
                          failure.kind() == K::silence || failure.kind() == K::closedWithoutNotice;
    // A display marked away counts as sleeping whatever the failure. Otherwise silence after a
    // request to sleep counts too, but not if the display was told that the screens are dark, and
    // not without that request.
    const bool sleeps = connection->awaySince.has_value() ||
                        (quietEnd && connection->isDisplayAskedToSleep && !connection->isToldScreensDark);
    const ConnectionFailure judged = sleeps ? ConnectionFailure::closedByPeer(PeerFarewell::sleeping) : failure;
    // Destroys the connection, so everything read from it has to be settled above.
    drop(into);
    judge(LossEvidence::connectionEnded(judged), now, into);
}

// Gives up the connection but keeps the attempt, which is left awaiting a redial. Cancels are
// emitted before the close, while the connection's work tags can still be read.
void ComputerSessionState::drop(Effects& into) {
    LiveConnection* connection = live();
    if (!connection) {
        return;
    }
    if (const auto work = connection->setup.workTag()) {
        emit(A::Cancel{*work}, into);
    }
    if (connection->configuring) {
        emit(A::Cancel{*connection->configuring}, into);
        rebuild_.abandonInFlight();
    }
    if (connection->migration) {
        cancelMigrationWork(*connection->migration, into);
        if (connection->migration->step.kind == MigrationStep::Kind::configuring) {
            rebuild_.abandonInFlight();
        }
    }
    emit(A::CloseConnection{connection->id}, into);
    // Timer::grace and Timer::redial are left out, because recovery goes on after the connection
    // is gone.
    for (const Timer timer : {Timer::greetingDeadline, Timer::livenessCheck, Timer::coalescing,
                              Timer::migrationDeadline, Timer::migrationRetry, Timer::awayGrace}) {
        disarm(timer, into);
    }
    attempt_->connection.reset();
    attempt_->reach = ReachActivity::of(Reach::awaitingRedial);
    // Running dark ends with the connection. isAsleep_ has to be cleared too, or reach would
    // refuse to dial.
    if (runsDark_) {
        runsDark_ = false;
        isAsleep_ = false;
    }
}

void ComputerSessionState::answerCall(MonotonicInstant freshUntil, MonotonicInstant now, Effects& into) {
    // Armed ahead of the early return, so the call's lapse is also timed when the computer is
    // awake or already connected.
    arm(Timer::callLapse, freshUntil, into);
    if (!isAsleep_ || live()) {
        return;
    }
    // Saved before the flags are cleared: true for running dark, false for plain sleep. callLapsed
    // passes it to prepareForSleep.
    restLeftForCall_ = runsDark_;
    isAsleep_ = false;
    runsDark_ = false;
    if (attempt_) {
        // A loss in progress gets a full grace period counted from the call, not from when the
        // loss began.
        if (attempt_->lossStartedAt) {
            attempt_->lossStartedAt = now;
            arm(Timer::grace, now + ReconnectPolicy::grace, into);
        }
        resume(attempt_->reach, now, into);
    }
}

void ComputerSessionState::callLapsed(MonotonicInstant now, Effects& into) {
    const std::optional<bool> rest = restLeftForCall_;
    // Cleared before the early return, so an answered call leaves no rest behind for a later
    // lapse.
    restLeftForCall_.reset();
    if (live()) {
        return; // the call was answered
    }
    // Ends only an attempt that the call itself started and that has not connected. A user's
    // request replaces the origin, so an attempt taken over that way survives the lapse.
    if (attempt_ && attempt_->origin == ConnectOrigin::automatic(AutomaticConnectionReason::calledByDisplay) &&
        !attempt_->hasConnected && !attempt_->isWaitingForWake) {
        finishAttempt(IdleReason::notStarted(), std::nullopt, std::nullopt, into);
    }
    // Tests whether a rest was stored, not its value: a stored false still sends the computer back
    // to sleep.
    if (rest && !isAsleep_) {
        prepareForSleep(*rest, now, into);
    }
}

void ComputerSessionState::requestStop(SessionEndCause cause, MonotonicInstant, Effects& into) {
    // finishAttempt returns at once without an attempt, so the held display and the opt-out are
    // handled here.
    if (!attempt_) {
        releaseHeldDisplay(into);
        if (optsOutOfAutomaticConnection(cause)) {
            emit(A::SetAutomaticConnection{false}, into);
        }
        return;
    }
    const std::optional<PeerFarewell> farewell = live() ? farewellToDisplay(cause) : std::nullopt;
    finishAttempt(IdleReason::ended(cause), farewell, std::nullopt, into);
}

// Ends the attempt and records why the computer is idle. The reason is still read after the
// attempt is destroyed, so it must not refer to anything stored inside it.
void ComputerSessionState::finishAttempt(const IdleReason& reason, std::optional<PeerFarewell> farewell,
                                         std::optional<MonotonicInstant> keepingDisplayUntil, Effects& into) {
    if (!attempt_) {
        return;
    }
    cancelWork(*attempt_, into);
    if (const LiveConnection* connection = live()) {
        if (farewell) {
            // Precedes the close, since the farewell travels over this connection.
            emit(A::SayGoodbye{connection->id, *farewell}, into);
        }
        emit(A::CloseConnection{connection->id}, into);
    }
    releaseSessionResources(keepingDisplayUntil, into);
    if (reason.kind == IdleReason::Kind::ended && reason.cause) {
        if (optsOutOfAutomaticConnection(*reason.cause)) {
            emit(A::SetAutomaticConnection{false}, into);
        }
        // SessionEnded is emitted only for an attempt that has streamed; one that ends earlier
        // does so without it.
        if (attempt_->hasStreamed) {
            emit(A::SessionEnded{*reason.cause}, into);
        }
    }
    // Moves to a new generation, so tags handed out later are set apart from those of the finished
    // attempt.
    tags_.advanceGeneration();
    attempt_.reset();
    idleReason_ = reason;
    cableSightingLingers_ = presence_.isReachableOverCable;
}

} // namespace ov
