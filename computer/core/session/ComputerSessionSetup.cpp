// Greeting, refusal and stream set-up on a live connection: the display's greeting, the refused
// state, the link measurement, the virtual display, the stream configuration and the first picture.
#include "computer/core/session/ComputerSessionState.h"

namespace ov {

namespace A = ComputerActions;
using Timer = ComputerSessionTimer;
using Setup = SetupStep::Kind;

// Runs for the first greeting and for later ones, which update the facts of a running session. A
// greeting from another connection can only belong to a migration.
void ComputerSessionState::receiveGreeting(const DisplayFacts& facts, const ConnectionID& id, MonotonicInstant now,
                                           Effects& into) {
    LiveConnection* connection = live();
    if (!connection) {
        return;
    }
    if (connection->id != id) {
        receiveMigrationGreeting(facts, id, now, into);
        return;
    }
    if (connection->setup.kind == Setup::refused) {
        return;
    }
    // A later greeting may omit the panel or the capabilities. The known values are carried over,
    // since inputs() yields nothing without them.
    DisplayFacts merged = facts;
    if (!merged.panel && connection->facts) {
        merged.panel = connection->facts->panel;
    }
    if (!merged.capabilities && connection->facts) {
        merged.capabilities = connection->facts->capabilities;
    }
    // Checked before anything is stored, so another display's facts do not reach this session.
    if (merged.peer.installationID != display_) {
        finishAttempt(IdleReason::startFailed(SessionFailure::displayUnreachable), PeerFarewell::disconnecting,
                      std::nullopt, into);
        return;
    }
    displayBuild_ = merged.peer.appVersion;
    const ProtocolVersionRange theirs = merged.peer.protocolVersions;
    const bool provisional = merged.isProvisional();
    const bool otherFlavour = build_.app.isDevelopmentBuild() != merged.peer.appVersion.isDevelopmentBuild();
    // The facts are moved away here, which is why the versions, the provisional state and the
    // build flavour are read beforehand.
    connection->facts = std::move(merged);
    connection->hear(now);
    attempt_->lastConnectedLink = connection->currentLink();

    // If this build understands 4 to 6, a display whose current version is 3 has to be updated
    // itself. One whose oldest understood version is 7 needs this machine updated, which the next
    // check finds. The greeting may still be provisional at this point, so a refusal does not wait
    // for the full facts.
    if (theirs.current() < build_.protocols.oldestUnderstood()) {
        enterRefused(UpdateRequirement::peer, true, now, into);
        return;
    }
    if (build_.protocols.current() < theirs.oldestUnderstood()) {
        enterRefused(UpdateRequirement::thisMachine, true, now, into);
        return;
    }
    // A development build and a release build meet only when the user asks for it.
    if (attempt_->origin.isAutomatic() && !attempt_->hasStreamed && otherFlavour) {
        finishAttempt(IdleReason::notStarted(), PeerFarewell::disconnecting, std::nullopt, into);
        return;
    }
    if (provisional) {
        return; // the greeting deadline runs until the display completes its facts
    }
    disarm(Timer::greetingDeadline, into);
    // Only the first complete greeting moves the set-up on. Later ones may have changed the
    // stream's inputs, which observeInputs compares.
    if (live()->setup.kind == Setup::greeting) {
        proceedAfterGreeting(into);
    } else {
        observeInputs(now, into);
    }
}

// Marks the attempt as connected, which apply() later requires before it starts a grace period. An
// unusable panel then ends the attempt before any link is measured.
void ComputerSessionState::proceedAfterGreeting(Effects& into) {
    attempt_->hasConnected = true;
    attempt_->isWaitingForWake = false;
    LiveConnection* connection = live();
    if (connection && connection->facts && connection->facts->panel && connection->facts->panel->isUsable()) {
        // A reconnect after a loss confirms the link instead of measuring it. Either way the tag
        // becomes the set-up's work tag, so a refusal can cancel it.
        const EffectTag tag = attempt_->lossStartedAt ? emit(A::ConfirmLink{connection->id}, into)
                                                      : emit(A::MeasureLink{connection->id}, into);
        connection->setup = SetupStep::measuring(tag);
        return;
    }
    finishAttempt(IdleReason::startFailed(SessionFailure::invalidDisplayPanel), PeerFarewell::disconnecting,
                  std::nullopt, into);
}

// Gives nothing unless the panel is present and usable and the capabilities are known. The
// settings revision is part of the inputs, so a settings change alone makes them differ.
std::optional<StreamInputs> ComputerSessionState::inputs(const LiveConnection& connection) const {
    if (!connection.facts || !connection.facts->panel || !connection.facts->panel->isUsable() ||
        !connection.facts->capabilities) {
        return std::nullopt;
    }
    return StreamInputs{*connection.facts->panel, *connection.facts->capabilities, connection.currentLink(),
                        settingsRevision_};
}

// Walks towards a configured stream and can be entered more than once: observeDisplayCreation
// calls it again when the virtual display exists, and that second pass takes the branch for a held
// display.
void ComputerSessionState::prepareDisplay(Effects& into) {
    LiveConnection* connection = live();
    if (!connection) {
        return;
    }
    const auto streamInputs = inputs(*connection);
    if (!streamInputs) {
        finishAttempt(IdleReason::startFailed(SessionFailure::invalidDisplayPanel), PeerFarewell::disconnecting,
                      std::nullopt, into);
        return;
    }
    // The hold applies only before the first picture; a session that has streamed is not held
    // again.
    if (isPictureHeld_ && !attempt_->hasStreamed) {
        connection->setup = SetupStep::of(Setup::heldForSetup);
        return;
    }
    // A display kept from earlier is reused. Its release timer has to go first, or it would take
    // the display away from under the new stream.
    if (held_.display) {
        disarm(Timer::keptDisplay, into);
        held_.displayKeptUntil.reset();
        configure(*streamInputs, connection->id, into);
        return;
    }
    if (!block_) {
        const EffectTag tag = emit(A::CreateVirtualDisplay{*streamInputs}, into);
        connection->setup = SetupStep::creatingDisplay(tag, false);
    } else {
        connection->setup = SetupStep::of(Setup::waitingForAccess);
    }
}

// Used for the first stream and for changes to a running one. isStreamStarting is set only when
// nothing runs yet, and failStream accepts a failure in either state.
void ComputerSessionState::configure(const StreamInputs& streamInputs, const ConnectionID& id, Effects& into) {
    held_.isStreamStarting = !held_.isStreamRunning;
    rebuild_.begin(streamInputs);
    const EffectTag tag = emit(A::ConfigureStream{id, streamInputs}, into);
    if (LiveConnection* connection = live()) {
        connection->configuring = tag;
        // A streaming connection keeps its step during a reconfiguration, so the interface does
        // not fall back to connecting.
        if (connection->setup.kind != Setup::streaming) {
            connection->setup = SetupStep::of(Setup::startingPicture);
        }
    }
}

// Progress counts only when its tag matches the creation the set-up is waiting for.
void ComputerSessionState::observeDisplayCreation(EffectTag tag, const VirtualDisplayProgress& progress,
                                                  Effects& into) {
    LiveConnection* connection = live();
    if (connection && connection->setup.kind == Setup::creatingDisplay && connection->setup.tag == tag) {
        switch (progress.kind) {
        case VirtualDisplayProgress::Kind::created:
            // The creation's tag becomes the handle of the display; releaseHeldDisplay later
            // releases it by this tag.
            held_.display = tag;
            prepareDisplay(into);
            return;
        case VirtualDisplayProgress::Kind::waitingForPreviousSession:
            connection->setup = SetupStep::creatingDisplay(tag, true);
            return;
        case VirtualDisplayProgress::Kind::failed:
            finishAttempt(IdleReason::startFailed(progress.failure), PeerFarewell::disconnecting, std::nullopt, into);
            return;
        }
        return;
    }
    // Nobody else holds this display, so it would stay around if it were not released here.
    if (progress.kind == VirtualDisplayProgress::Kind::created) {
        emit(A::ReleaseVirtualDisplay{tag}, into); // made for a superseded set-up
    }
}

void ComputerSessionState::finishConfiguration(EffectTag tag, const StreamConfigurationOutcome& outcome,
                                               MonotonicInstant now, Effects& into) {
    LiveConnection* connection = live();
    // An outcome with another tag may belong to a migration, which checks the tag against its own
    // step.
    if (!connection || connection->configuring != tag) {
        finishMigrationConfiguration(tag, outcome, now, into);
        return;
    }
    connection->configuring.reset();
    if (outcome.kind == StreamConfigurationOutcome::Kind::configured) {
        held_.isStreamRunning = true;
        held_.isStreamStarting = false;
        connection->awaitedPicture = AwaitedPicture{outcome.generation, outcome.details};
        const ConnectionID id = connection->id;
        perform(rebuild_.finish(true, now), into);
        // A migration that became ready meanwhile was held back by this configuration and gets its
        // chance now that it is over.
        configureMigrationIfReady(into);
        const auto early = attempt_->earlyAcceptance;
        attempt_->earlyAcceptance.reset();
        // A frame accepted before this outcome was stored by acceptFrame. It counts if it comes
        // from this connection and its generation is not older than the configured one.
        if (early && early->connection == id && early->generation >= outcome.generation) {
            acceptFrame(early->generation, id, now, into);
        }
        return;
    }
    const auto step = rebuild_.finish(false, now);
    // A failed change is harmless to the session while the previous stream still runs. Without
    // one, or before the first picture, the failure ends the attempt.
    if (connection->setup.kind == Setup::streaming && outcome.keptPreviousStream) {
        perform(step, into);
        configureMigrationIfReady(into);
    } else {
        endAfterStreamSetupFailure(outcome.failure, into);
    }
}

// Completes the set-up when the display accepts a picture. If generation 7 is awaited, 7 is
// accepted, and 8 as well unless a configuration is in flight, because 8 may then belong to that
// configuration, whose outcome is not known yet.
void ComputerSessionState::acceptFrame(CaptureGeneration generation, const ConnectionID& id, MonotonicInstant now,
                                       Effects& into) {
    LiveConnection* connection = live();
    if (connection && connection->id == id && connection->awaitedPicture &&
        (generation == connection->awaitedPicture->generation ||
         (generation > connection->awaitedPicture->generation && !connection->configuring))) {
        attempt_->earlyAcceptance.reset();
        // The details shown to the interface change only now, together with the picture they
        // describe.
        held_.details = connection->awaitedPicture->details;
        connection->awaitedPicture.reset();
        connection->setup = SetupStep::of(Setup::streaming);
        connection->hear(now);
        if (!attempt_->hasStreamed) {
            emit(A::RememberDisplay{}, into);
        }
        attempt_->hasStreamed = true;
        // The loss is over with the first picture, not with the new connection, so the grace
        // period also covers set-up after a reconnect.
        attempt_->lossStartedAt.reset();
        attempt_->plannedRoute.reset();
        attempt_->refusalsInARow = 0;
        disarm(Timer::grace, into);
        startMigrationIfUseful(now, into);
        return;
    }
    const bool configuresLive = connection && connection->id == id && connection->configuring;
    const bool configuresMigration = connection && connection->migration &&
                                     connection->migration->step.kind == MigrationStep::Kind::configuring &&
                                     connection->migration->step.newConnection == id;
    // The acceptance overtook the configuration's outcome. It is stored with its connection and
    // generation so that the outcome can replay it; a newer one replaces it.
    if (configuresLive || configuresMigration) {
        attempt_->earlyAcceptance = EarlyAcceptance{id, generation};
    }
}

// Ignored when no stream runs or starts, as after a release. A farewell is sent only if a
// connection is still there to carry it.
void ComputerSessionState::failStream(StreamFailure failure, Effects& into) {
    if (!attempt_ || (!held_.isStreamRunning && !held_.isStreamStarting)) {
        return;
    }
    const SessionEndCause cause = endCause(failure);
    finishAttempt(IdleReason::ended(cause), live() ? farewellToDisplay(cause) : std::nullopt, std::nullopt, into);
}

// After a first picture the failure becomes an end cause, with capture failure standing for
// whatever is not told apart. Before it, the attempt failed to start and keeps the original
// failure.
void ComputerSessionState::endAfterStreamSetupFailure(SessionFailure failure, Effects& into) {
    if (!attempt_) {
        return;
    }
    if (attempt_->hasStreamed) {
        const SessionEndCause cause = failure == SessionFailure::captureNotPermitted  ? SessionEndCause::screenRecordingRevoked
                                      : failure == SessionFailure::encoderUnavailable ? SessionEndCause::encoderFailed
                                                                                      : SessionEndCause::captureFailed;
        finishAttempt(IdleReason::ended(cause), farewellToDisplay(cause), std::nullopt, into);
        return;
    }
    finishAttempt(IdleReason::startFailed(failure), PeerFarewell::disconnecting, std::nullopt, into);
}

// Leaves the connection open in the refused step but takes everything else away. The work is
// cancelled while its tags are still stored, and the session's resources are released before the
// connection's fields are cleared.
void ComputerSessionState::enterRefused(UpdateRequirement requirement, bool notifyingDisplay, MonotonicInstant now,
                                        Effects& into) {
    LiveConnection* connection = live();
    if (!connection) {
        return;
    }
    if (const auto work = connection->setup.workTag()) {
        emit(A::Cancel{*work}, into);
    }
    if (connection->configuring) {
        emit(A::Cancel{*connection->configuring}, into);
    }
    if (connection->migration) {
        cancelMigrationWork(*connection->migration, into);
    }
    // Not sent when the display refused first, as receiveRefusal asks for.
    if (notifyingDisplay) {
        emit(A::Refuse{connection->id}, into);
    }
    releaseSessionResources(std::nullopt, into);
    // Reported only for a session that had a picture. Clearing the flag afterwards keeps the end
    // from being reported twice.
    if (attempt_->hasStreamed) {
        emit(A::SessionEnded{SessionEndCause::connectionLost}, into);
    }
    attempt_->hasStreamed = false;
    attempt_->lossStartedAt.reset();
    connection = live();
    connection->setup = SetupStep::refused(requirement);
    connection->configuring.reset();
    connection->awaitedPicture.reset();
    connection->migration.reset();
    // A refused connection is still watched for silence, so a display that disappears is noticed.
    arm(Timer::livenessCheck, ConnectionLiveness::nextCheck(now), into);
}

void ComputerSessionState::receiveRefusal(const PeerRefusal& refusal, const ConnectionID& id, MonotonicInstant now,
                                          Effects& into) {
    const LiveConnection* connection = live();
    if (!connection) {
        return;
    }
    if (connection->id != id) {
        // A refusal on the migration's connection fails the move alone; the live session carries
        // on.
        if (connection->migration && connection->migration->step.connection() == id) {
            abandonMigration(true, now, into);
        }
        return;
    }
    if (connection->setup.kind == Setup::refused) {
        return;
    }
    switch (refusal.kind) {
    case PeerRefusal::Kind::incompatible: {
        // A display that still speaks a version this build understands refused because this Mac is too old.
        const bool thisMachineTooOld =
            refusal.range && refusal.range->current() >= build_.protocols.oldestUnderstood();
        // If this build understands 4 to 6 and the display's current version is 5 or 9, this
        // machine has to be updated. A current version of 3, or no range at all, puts the update
        // on the display.
        enterRefused(thisMachineTooOld ? UpdateRequirement::thisMachine : UpdateRequirement::peer, false, now, into);
        return;
    }
    case PeerRefusal::Kind::unsupportedStream:
        endAfterStreamSetupFailure(SessionFailure::noUsableStreamFormat, into);
        return;
    case PeerRefusal::Kind::declined:
        // Without an earlier picture, declining counts as a display that could not be reached. No
        // farewell is sent, as the display ended the exchange itself.
        finishAttempt(attempt_->hasStreamed ? IdleReason::ended(SessionEndCause::connectionLost)
                                            : IdleReason::startFailed(SessionFailure::displayUnreachable),
                      std::nullopt, std::nullopt, into);
        return;
    }
}

// Passes changed inputs to rebuild_, which decides whether and when the stream is configured
// again. It is called after anything that may have altered the facts, the link or the settings.
void ComputerSessionState::observeInputs(MonotonicInstant now, Effects& into) {
    const LiveConnection* connection = live();
    if (!connection || !connection->setup.isPictureStep()) {
        return;
    }
    if (connection->migration && (connection->migration->step.kind == MigrationStep::Kind::readyToConfigure ||
                                  connection->migration->step.kind == MigrationStep::Kind::configuring)) {
        return; // the migration configures with its own connection's inputs
    }
    // With nothing applied and nothing in progress, the first configuration has not begun, and
    // prepareDisplay will read the current inputs itself.
    if (!rebuild_.applied() && !rebuild_.isRebuilding()) {
        return;
    }
    if (const auto streamInputs = inputs(*connection)) {
        perform(rebuild_.observe(*streamInputs, now), into);
    }
}

} // namespace ov
