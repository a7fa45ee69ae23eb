// Link migration: moving a running session's picture to a better offered link without
// interrupting it, and re-routing when the network mode or the preferred link changes.
#include "computer/core/session/ComputerSessionState.h"

namespace ov {

namespace A = ComputerActions;
using Timer = ComputerSessionTimer;
using Step = MigrationStep::Kind;

// Keeps the newest offer, even an empty one, then lets a running migration answer to it. An offer
// that is gone or names another link abandons the move without reporting a failed path. An offer
// for the same link may have just gained movesThere, so configuration is tried again.
void ComputerSessionState::followOffer(const std::optional<PathOffer>& offer, MonotonicInstant now, Effects& into) {
    offeredPath_ = offer;
    if (const LiveConnection* connection = live(); connection && connection->migration) {
        if (!offer || offer->link != connection->migration->target) {
            abandonMigration(false, now, into);
        } else {
            configureMigrationIfReady(into);
        }
        return;
    }
    startMigrationIfUseful(now, into);
}

// May be called whenever something changed that could make a move worthwhile, since it returns
// early unless every condition holds. An armed retry timer counts as a refusal, which spaces out
// attempts after an abandoned move.
void ComputerSessionState::startMigrationIfUseful(MonotonicInstant now, Effects& into) {
    if (isAsleep_ || timers_.isArmed(Timer::migrationRetry) || !offeredPath_) {
        return;
    }
    // The picture must be running and undisturbed: no configuration in flight, no display away, no
    // announced sleep. An offer for the link already in use starts nothing.
    LiveConnection* connection = live();
    if (!connection || connection->setup.kind != SetupStep::Kind::streaming ||
        offeredPath_->link == connection->currentLink() || connection->migration || connection->configuring ||
        connection->awaySince || connection->isToldAsleep) {
        return;
    }
    const LinkKind target = offeredPath_->link;
    const EffectTag tag = emit(A::Dial{DialPurpose::moveToLink(target)}, into);
    connection->migration = LinkMigration{target, MigrationStep::dialing(tag)};
    // One deadline spans both the dial and the greeting, so a slow dial leaves less time for the
    // greeting.
    arm(Timer::migrationDeadline, now + ReconnectPolicy::dialDeadline + ReconnectPolicy::greetingDeadline, into);
}

// The caller must have matched the result to a migration in progress, because live() and its
// migration are dereferenced unchecked. A dial that did not connect has no connection to close and
// reports no failed path.
void ComputerSessionState::finishMigrationDial(const DialResult& result, MonotonicInstant now, Effects& into) {
    if (result.kind == DialResult::Kind::connected) {
        live()->migration->step = MigrationStep::greeting(result.connection, result.link);
        return; // the deadline keeps running
    }
    abandonMigration(false, now, into);
}

// receiveGreeting passes on greetings whose connection is not the live one. They count only while
// the migration waits for a greeting from exactly that connection, so a late greeting from an
// abandoned move changes nothing.
void ComputerSessionState::receiveMigrationGreeting(const DisplayFacts& facts, const ConnectionID& id,
                                                    MonotonicInstant now, Effects& into) {
    LiveConnection* connection = live();
    if (!connection || !connection->migration || connection->migration->step.kind != Step::greeting ||
        connection->migration->step.newConnection != id) {
        return;
    }
    const LinkMigration& migration = *connection->migration;
    const ProtocolVersionRange& theirs = facts.peer.protocolVersions;
    const bool otherDisplay = facts.peer.installationID != display_;
    // Each side's current version must reach the other's oldest understood one. With ours at 3 to
    // 5, a peer at 6 to 8 is apart because 5 < 6, while a peer at 5 to 7 still fits.
    const bool versionsApart = theirs.current() < build_.protocols.oldestUnderstood() ||
                               build_.protocols.current() < theirs.oldestUnderstood();
    // The lower of the dialed link and the display's own view counts, so a connection that only
    // looks like the target from this side is rejected.
    const bool belowTarget = lowerLink(migration.step.dialedLink, facts.linkView) < migration.target;
    if (otherDisplay || versionsApart || belowTarget) {
        abandonMigration(true, now, into);
        return;
    }
    if (facts.isProvisional()) {
        return; // the full greeting follows
    }
    disarm(Timer::migrationDeadline, into);
    const EffectTag tag = emit(A::MeasureLink{id}, into);
    connection = live();
    connection->migration->step = MigrationStep::measuring(id, connection->migration->step.dialedLink, facts, tag);
}

// A measurement that did not complete counts as a failed path. Otherwise the deadline is armed
// afresh, this time to limit the wait for an offer that says to move.
void ComputerSessionState::finishMigrationMeasurement(const LinkMeasurementOutcome& outcome, MonotonicInstant now,
                                                      Effects& into) {
    if (!outcome.isCompleted()) {
        abandonMigration(true, now, into);
        return;
    }
    MigrationStep& step = live()->migration->step;
    // The new step is built in full from the old one before the assignment overwrites it, which is
    // why the facts can be moved out of the same object.
    step = MigrationStep::readyToConfigure(step.newConnection, step.dialedLink, std::move(*step.facts));
    arm(Timer::migrationDeadline, now + ReconnectPolicy::greetingDeadline, into);
    configureMigrationIfReady(into);
}

// Two things must meet, in either order: a measured connection with usable facts, and an offer
// with movesThere for the same link. Hence the calls after an offer, after the measurement and
// after the live connection's own configuration, which has to finish first.
void ComputerSessionState::configureMigrationIfReady(Effects& into) {
    LiveConnection* connection = live();
    if (!connection || connection->configuring || !connection->migration || !offeredPath_ ||
        !offeredPath_->movesThere || offeredPath_->link != connection->migration->target) {
        return;
    }
    MigrationStep& step = connection->migration->step;
    if (step.kind != Step::readyToConfigure || !step.facts || !step.facts->panel || !step.facts->panel->isUsable() ||
        !step.facts->capabilities) {
        return;
    }
    // From here the configuration's outcome decides, so the deadline must not abandon the move
    // halfway.
    disarm(Timer::migrationDeadline, into);
    const StreamInputs streamInputs{*step.facts->panel, *step.facts->capabilities,
                                    lowerLink(step.dialedLink, step.facts->linkView), settingsRevision_};
    rebuild_.begin(streamInputs);
    const EffectTag tag = emit(A::ConfigureStream{step.newConnection, streamInputs}, into);
    MigrationStep& current = live()->migration->step;
    current = MigrationStep::configuring(current.newConnection, current.dialedLink, std::move(*current.facts), tag);
}

// finishConfiguration hands over outcomes whose tag is not the live connection's. The tag must
// match the migration's configuring step too, or the outcome belongs to superseded work and is
// dropped.
void ComputerSessionState::finishMigrationConfiguration(EffectTag tag, const StreamConfigurationOutcome& outcome,
                                                        MonotonicInstant now, Effects& into) {
    LiveConnection* connection = live();
    if (!connection || !connection->migration || connection->migration->step.kind != Step::configuring ||
        connection->migration->step.tag != tag) {
        return;
    }
    // A copy, because both branches below destroy the migration it comes from.
    const LinkMigration migration = *connection->migration;
    const ConnectionID newConnection = migration.step.newConnection;
    if (outcome.kind == StreamConfigurationOutcome::Kind::configured) {
        // The old connection is closed only now that the stream is configured on the new one,
        // which is what keeps the picture going.
        emit(A::CloseConnection{connection->id}, into);
        const DisplayFacts& facts = *migration.step.facts;
        LiveConnection moved;
        moved.id = newConnection;
        moved.dialedLink = migration.step.dialedLink;
        moved.facts = facts;
        // The step is streaming before the first picture of the new generation is accepted, so
        // phase() goes on showing the held details until acceptFrame replaces them.
        moved.setup = SetupStep::of(SetupStep::Kind::streaming);
        moved.liveness = ConnectionLiveness::heardAt(now);
        moved.awaitedPicture = AwaitedPicture{outcome.generation, outcome.details};
        attempt_->connection = std::move(moved);
        attempt_->lastConnectedLink = lowerLink(migration.step.dialedLink, facts.linkView);
        held_.isStreamRunning = true;
        arm(Timer::livenessCheck, ConnectionLiveness::nextCheck(now), into);
        perform(rebuild_.finish(true, now), into);
        observeInputs(now, into);
        // The display may accept a frame before this outcome arrives; acceptFrame stored that.
        // With an outcome of generation 7, a stored 7 or 8 is replayed here and a stored 6 is
        // discarded.
        const auto early = attempt_->earlyAcceptance;
        attempt_->earlyAcceptance.reset();
        if (early && early->connection == newConnection && early->generation >= outcome.generation) {
            acceptFrame(early->generation, newConnection, now, into);
        }
        return;
    }
    emit(A::CloseConnection{newConnection}, into);
    connection->migration.reset();
    emit(A::PathFailed{migration.target}, into);
    const auto step = rebuild_.finish(false, now);
    // If the earlier stream survived, the session stays on its present connection and a later move
    // may be tried. Without it there is no picture left, and the session ends.
    if (outcome.keptPreviousStream) {
        perform(step, into);
        observeInputs(now, into);
        scheduleMigrationRetry(now, into);
    } else {
        endAfterStreamSetupFailure(outcome.failure, into);
    }
}

// The failed flag decides only whether the path is reported as failed; the retry is scheduled
// either way. The migration is reset before that, because scheduleMigrationRetry arms nothing
// while one is present.
void ComputerSessionState::abandonMigration(bool failed, MonotonicInstant now, Effects& into) {
    LiveConnection* connection = live();
    if (!connection || !connection->migration) {
        return;
    }
    const LinkMigration migration = *connection->migration;
    cancelMigrationWork(migration, into);
    live()->migration.reset();
    disarm(Timer::migrationDeadline, into);
    if (failed) {
        emit(A::PathFailed{migration.target}, into);
    }
    scheduleMigrationRetry(now, into);
    // The configuration in flight was aimed at the new connection, so the stream is configured
    // again for the live one. In the other steps it is enough to catch up on input changes, which
    // observeInputs ignores while a move is ready to configure.
    if (migration.step.kind == Step::configuring) {
        rebuild_.abandonInFlight();
        if (const auto streamInputs = inputs(*live())) {
            configure(*streamInputs, live()->id, into);
        }
    } else {
        observeInputs(now, into);
    }
}

// Emits effects but leaves the migration in place; callers reset it. What needs undoing depends on
// the step: a dial has just a tag, a greeted or ready move just a connection, and measuring or
// configuring has both.
void ComputerSessionState::cancelMigrationWork(const LinkMigration& migration, Effects& into) {
    const MigrationStep& step = migration.step;
    switch (step.kind) {
    case Step::dialing: emit(A::Cancel{step.tag}, into); return;
    case Step::greeting:
    case Step::readyToConfigure: emit(A::CloseConnection{step.newConnection}, into); return;
    case Step::measuring:
    case Step::configuring:
        emit(A::Cancel{step.tag}, into);
        emit(A::CloseConnection{step.newConnection}, into);
        return;
    }
}

void ComputerSessionState::scheduleMigrationRetry(MonotonicInstant now, Effects& into) {
    const LiveConnection* connection = live();
    if (connection && connection->setup.kind == SetupStep::Kind::streaming && !connection->migration) {
        arm(Timer::migrationRetry, now + LinkMigrationTiming::retryInterval, into);
    }
}

// Withdrawing permission touches only a live connection that is not on a cable. A session that has
// streamed moves to the cable if the display is reachable there; any other session ends with a
// farewell.
void ComputerSessionState::observeNetworkMode(bool allowed, MonotonicInstant now, Effects& into) {
    isNetworkModeAllowed_ = allowed;
    const LiveConnection* connection = live();
    if (allowed || !connection || isCable(connection->currentLink())) {
        return;
    }
    if (presence_.isReachableOverCable && attempt_->hasStreamed) {
        // The old connection goes first, and the planned route is in place before the redial is
        // scheduled.
        drop(into);
        attempt_->plannedRoute = PlannedRoute{true, std::nullopt, false};
        apply(LossVerdict::redial(now + ReconnectPolicy::redialDelay), now, into);
        return;
    }
    finishAttempt(IdleReason::ended(SessionEndCause::linkNoLongerAllowed),
                  farewellToDisplay(SessionEndCause::linkNoLongerAllowed), std::nullopt, into);
}

// Handles changes of preference once a picture has streamed. The comparison uses the link that was
// dialed, and a preference returning to it cancels a migration heading elsewhere.
void ComputerSessionState::followPreferredLink(MonotonicInstant now, Effects& into) {
    const LiveConnection* connection = live();
    if (!attempt_ || !attempt_->hasStreamed || !connection || !presence_.dialableLink) {
        return;
    }
    const LinkKind preferred = *presence_.dialableLink;
    const LinkKind dialed = connection->dialedLink;
    if (preferred == dialed) {
        if (connection->migration && connection->migration->target != preferred) {
            abandonMigration(false, now, into);
        }
        return;
    }
    const bool migratesThere = connection->migration && connection->migration->target == preferred;
    if (preferred == LinkKind::thunderbolt || migratesThere) {
        return; // a move to Thunderbolt comes through a path offer and a migration
    }
    // Other links are changed by dropping the connection and redialing, with the link being left
    // recorded in the planned route.
    drop(into);
    attempt_->plannedRoute = PlannedRoute{isCable(preferred), dialed, false};
    apply(LossVerdict::redial(now + ReconnectPolicy::redialDelay), now, into);
}

} // namespace ov
