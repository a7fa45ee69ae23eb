// Presence, sleep, wake and liveness: following the display's presence and the cable, the display
// going away and back, the computer's sleep and wake, health beats and silence, loss verdicts and
// the release of what a session holds.
#include "computer/core/session/ComputerSessionState.h"

#include "core/wake/WakeRounds.h"

#include <algorithm>

namespace ov {

namespace A = ComputerActions;
using Timer = ComputerSessionTimer;
using Reach = ReachActivity::Kind;

// The bookkeeping at the top runs even without an attempt, so a later one starts from current
// facts. After that, a new presence can start a dial only from searching or from awaiting a
// redial.
void ComputerSessionState::observePresence(const DisplayPresence& presence, MonotonicInstant now, Effects& into) {
    // Read before presence_ is overwritten, since the search is reviewed only when the denial
    // changed.
    const bool wasDenied = presence_.isLocalNetworkDenied;
    presence_ = presence;
    const bool overNetworkThatAnswers =
        presence.dialableLink && ReconnectPolicy::reportsUnansweredDials(*presence.dialableLink);
    if (!overNetworkThatAnswers) {
        resetUnansweredDials();
    }
    if (!presence.isReachableOverCable) {
        cableSightingLingers_ = false;
    }
    if (presence.isAdvertised) {
        advertisementGoneSince_.reset();
    } else if (!advertisementGoneSince_) {
        // Keeps the first moment the advertisement was missing. If it vanishes at 10 and is still
        // missing at 15, the value stays 10; being advertised again clears it.
        advertisementGoneSince_ = now;
    }
    if (!attempt_) {
        return;
    }
    armWithdrawalIfNeeded(now, into);
    switch (attempt_->reach.kind) {
    case Reach::searching:
        // The search timer stops once a link can be dialed, even during sleep. The reach stays at
        // searching then, and resume() picks it up after the wake.
        if (presence.dialableLink) {
            disarm(Timer::search, into);
            if (!isAsleep_) {
                dial(now, into); // no presence change dials while the computer sleeps
            }
        } else if (presence.isLocalNetworkDenied != wasDenied) {
            reviewSearch(attempt_->reach.search, now, into);
        }
        return;
    case Reach::awaitingRedial:
        // An armed redial timer keeps its delay; a presence change dials at once only when no
        // timer is waiting.
        if (presence.dialableLink && !timers_.isArmed(Timer::redial) && !isAsleep_) {
            dial(now, into);
        }
        return;
    case Reach::dialing:
    case Reach::waitingForAccess:
    case Reach::connected: return;
    }
}

// Only a cable state of none can lead to a loss verdict here. A session last connected over the
// device cable with no planned route is not judged from this signal.
void ComputerSessionState::observeCable(const CableState& cable, MonotonicInstant now, Effects& into) {
    cable_ = cable;
    if (!cable.as<CableState::None>()) {
        return;
    }
    if (attempt_ && !attempt_->plannedRoute && attempt_->lastConnectedLink == LinkKind::deviceCable) {
        return;
    }
    if (const auto context = lossContext(now)) {
        apply(ReconnectPolicy::verdict(LossEvidence::cableGone(), *context, now), now, into);
    }
}

// Ignores other connections and repeated reports, so awaySince keeps the first moment and the
// grace period is not extended. Setting it before the migration is abandoned also blocks a new
// one, as startMigrationIfUseful refuses while the display is away.
void ComputerSessionState::displayWentAway(const ConnectionID& id, MonotonicInstant now, Effects& into) {
    LiveConnection* connection = live();
    if (!connection || connection->id != id || connection->awaySince) {
        return;
    }
    connection->awaySince = now;
    connection->liveness.suspend();
    emit(A::PauseFrames{}, into);
    arm(Timer::awayGrace, now + AwayGrace::length, into);
    abandonMigration(false, now, into);
}

// Undoes displayWentAway for the same connection. A move abandoned at that time may have left the
// retry timer armed, in which case the call at the end starts nothing yet.
void ComputerSessionState::displayCameBack(const ConnectionID& id, MonotonicInstant now, Effects& into) {
    LiveConnection* connection = live();
    if (!connection || connection->id != id || !connection->awaySince) {
        return;
    }
    connection->awaySince.reset();
    connection->liveness.resume(now, TimeSpan::zero);
    disarm(Timer::awayGrace, into);
    emit(A::ResumeFrames{}, into);
    startMigrationIfUseful(now, into);
}

void ComputerSessionState::prepareForSleep(bool screensOnly, MonotonicInstant, Effects& into) {
    if (isAsleep_) {
        runsDark_ = runsDark_ || screensOnly;
        announceSleep(screensOnly, into);
        return;
    }
    isAsleep_ = true;
    runsDark_ = screensOnly;
    // A dial does not survive sleep. Moving the reach to awaitingRedial lets resume() dial again
    // after the wake, and clearing the tag forgets the cancelled dial.
    if (attempt_ && attempt_->reach.kind == Reach::dialing) {
        emit(A::Cancel{attempt_->reach.dial}, into);
        attempt_->reach = ReachActivity::of(Reach::awaitingRedial);
        attempt_->lastDialTag.reset();
    }
    announceSleep(screensOnly, into);
    disarmAllButKept(into);
}

void ComputerSessionState::announceSleep(bool screensOnly, Effects& into) {
    LiveConnection* connection = live();
    if (!connection || (connection->isToldAsleep && !(connection->isToldScreensDark && !screensOnly))) {
        return;
    }
    emit(A::AnnounceSleep{connection->id, screensOnly}, into);
    connection->isToldAsleep = true;
    connection->isToldScreensDark = false;
    connection->liveness.suspend();
    disarm(Timer::livenessCheck, into);
    // Unlike abandonMigration, this schedules no retry and does not reconfigure the live stream,
    // because the computer is about to sleep. A configuration in flight must still be dropped from
    // rebuild_, or it would go on counting as running.
    if (connection->migration) {
        cancelMigrationWork(*connection->migration, into);
        if (connection->migration->step.kind == MigrationStep::Kind::configuring) {
            rebuild_.abandonInFlight();
        }
        connection->migration.reset();
    }
}

void ComputerSessionState::screensWoke(MonotonicInstant now, Effects& into) {
    LiveConnection* connection = live();
    if (isAsleep_ || !connection || !connection->isToldScreensDark) {
        return;
    }
    connection->isToldAsleep = false;
    connection->isToldScreensDark = false;
    emit(A::AnnounceWake{connection->id}, into);
    if (!connection->awaySince) {
        connection->liveness.resume(now, connection->isDisplayAskedToSleep ? WakeRounds::window : TimeSpan::zero);
        arm(Timer::livenessCheck, ConnectionLiveness::nextCheck(now), into);
    }
    startMigrationIfUseful(now, into);
}

// Restarts the clocks that sleep made meaningless, then continues reaching the display from where
// it stopped. isAsleep_ is cleared first because dialing and migrating are refused while it is
// set.
void ComputerSessionState::resumeAfterWake(MonotonicInstant now, Effects& into) {
    if (!isAsleep_) {
        return;
    }
    isAsleep_ = false;
    runsDark_ = false;
    if (LiveConnection* connection = live()) {
        connection->isToldAsleep = false;
        connection->isToldScreensDark = false;
    }
    unplugReadableFrom_ = now + ReconnectPolicy::grace;
    if (!attempt_) {
        return;
    }
    // A copy taken before the steps below, which can change the reach.
    const ReachActivity reachBefore = attempt_->reach;
    // Time asleep must not use up the grace period, so a loss from before the sleep gets a full
    // one counted from the wake.
    if (attempt_->lossStartedAt) {
        attempt_->lossStartedAt = now;
        arm(Timer::grace, now + ReconnectPolicy::grace, into);
    }
    if (LiveConnection* connection = live()) {
        emit(A::AnnounceWake{connection->id}, into);
        if (!connection->awaySince) {
            // A display that was itself asked to sleep gets the length of the wake rounds as extra
            // time before its silence counts.
            connection->liveness.resume(now, connection->isDisplayAskedToSleep ? WakeRounds::window : TimeSpan::zero);
            arm(Timer::livenessCheck, ConnectionLiveness::nextCheck(now), into);
        } else {
            // Here time asleep does count. If the display left at 100, the grace were 60 and the
            // wake came at 400, the deadline would be max(400, 160) = 400, so it is due at once.
            arm(Timer::awayGrace, std::max(now, *connection->awaySince + AwayGrace::length), into);
        }
        // Facts still incomplete after the wake get a full greeting deadline again.
        if (!connection->facts || connection->facts->isProvisional()) {
            arm(Timer::greetingDeadline, now + ReconnectPolicy::greetingDeadline, into);
        }
        if (!connection->configuring) {
            perform(rebuild_.settle(now), into);
        }
    }
    resume(reachBefore, now, into);
    armWithdrawalIfNeeded(now, into);
    startMigrationIfUseful(now, into);
}

// Goes by the reach recorded before the wake, but checks the present one again before dialing.
// Without a dialable link, a search starts only for an attempt that has not connected and is not
// waiting for a wake.
void ComputerSessionState::resume(const ReachActivity& reachBefore, MonotonicInstant now, Effects& into) {
    switch (reachBefore.kind) {
    case Reach::searching: reach(now, into); return;
    case Reach::awaitingRedial:
        if (attempt_ && attempt_->reach.kind == Reach::awaitingRedial && !isAsleep_) {
            if (presence_.dialableLink) {
                dial(now, into);
            } else if (!attempt_->hasConnected && !attempt_->isWaitingForWake) {
                startSearching(now, into);
            }
        }
        return;
    case Reach::dialing:
    case Reach::waitingForAccess:
    case Reach::connected: return;
    }
}

// Swaps the attempt for a fresh one that waits for the display to wake. The old attempt's values
// are copied first, and its origin is carried over because receiveGreeting treats automatic
// attempts differently.
void ComputerSessionState::waitForWake(MonotonicInstant now, Effects& into) {
    if (!attempt_) {
        return;
    }
    const ReachActivity reachBefore = attempt_->reach;
    const bool hadStreamed = attempt_->hasStreamed;
    const ConnectOrigin origin = attempt_->origin;
    if (live()) {
        drop(into);
    }
    if (reachBefore.kind == Reach::dialing) {
        emit(A::Cancel{reachBefore.dial}, into);
    }
    releaseSessionResources(std::nullopt, into);
    if (hadStreamed) {
        emit(A::SessionEnded{SessionEndCause::displayAsleep}, into);
    }
    tags_.advanceGeneration();
    ComputerAttempt fresh;
    fresh.origin = origin;
    fresh.startedAt = now;
    fresh.isWaitingForWake = true;
    fresh.reach = ReachActivity::of(Reach::awaitingRedial);
    attempt_ = std::move(fresh);
    // No redial is armed during sleep; resumeAfterWake finds the reach at awaitingRedial and dials
    // if a link is available.
    if (!isAsleep_) {
        arm(Timer::redial, now + ReconnectPolicy::redialDelay, into);
    }
}

// The time last heard is taken in before silence is judged, so recent traffic prevents a false
// loss. A connection that is not silent gets a health beat and another check; a silent one is
// ended.
void ComputerSessionState::checkLiveness(std::optional<MonotonicInstant> lastHeard, MonotonicInstant now,
                                         Effects& into) {
    LiveConnection* connection = live();
    if (!connection) {
        return;
    }
    if (lastHeard) {
        connection->hear(*lastHeard);
    }
    if (!connection->liveness.isSilent(now)) {
        emit(A::SendHealthBeat{connection->id}, into);
        arm(Timer::livenessCheck, ConnectionLiveness::nextCheck(now), into);
        return;
    }
    endConnection(connection->id, ConnectionFailure::Kind::silence, now, into);
}

// Each kind reads its own optional fields without checking, so a verdict must carry those its kind
// needs, such as a time for redial or a cause for end.
void ComputerSessionState::apply(const LossVerdict& verdict, MonotonicInstant now, Effects& into) {
    using K = LossVerdict::Kind;
    switch (verdict.kind) {
    case K::redial:
        // Only the first loss starts the grace period. If the link drops at 0 and a redial fails
        // at 5, the period still counts from 0, so repeated failures cannot prolong it.
        if (attempt_ && attempt_->hasConnected && !attempt_->isWaitingForWake && !attempt_->lossStartedAt) {
            attempt_->lossStartedAt = now;
            arm(Timer::grace, now + ReconnectPolicy::grace, into);
        }
        // A sleeping computer arms no redial; the wake takes care of it.
        if (!isAsleep_) {
            arm(Timer::redial, *verdict.at, into);
        }
        armWithdrawalIfNeeded(now, into);
        return;
    case K::end: finishAttempt(IdleReason::ended(*verdict.cause), std::nullopt, std::nullopt, into); return;
    case K::cableUnplugged:
        // A session over the device cable goes on over the network when the display is there too.
        if (attempt_ && attempt_->lastConnectedLink == LinkKind::deviceCable && !attempt_->plannedRoute &&
            presence_.isReachableOverNetwork) {
            apply(LossVerdict::redial(now + ReconnectPolicy::redialDelay), now, into);
            return;
        }
        finishAttempt(IdleReason::ended(SessionEndCause::cableUnplugged), std::nullopt, verdict.at, into);
        return;
    case K::displayQuit:
        finishAttempt(IdleReason::ended(SessionEndCause::displayQuit), std::nullopt, verdict.at, into);
        return;
    case K::failToStart:
        finishAttempt(IdleReason::startFailed(*verdict.failure), std::nullopt, std::nullopt, into);
        return;
    case K::incompatible:
        finishAttempt(IdleReason::incompatible(*verdict.requirement), std::nullopt, std::nullopt, into);
        return;
    case K::waitForWake: waitForWake(now, into); return;
    case K::ignore: return;
    }
}

// Emits cancellations for everything an attempt has under way but leaves the attempt unchanged, so
// the caller has to replace or clear it.
void ComputerSessionState::cancelWork(const ComputerAttempt& attempt, Effects& into) {
    if (attempt.reach.kind == Reach::dialing) {
        emit(A::Cancel{attempt.reach.dial}, into);
    }
    if (const auto& connection = attempt.connection) {
        if (const auto work = connection->setup.workTag()) {
            emit(A::Cancel{*work}, into);
        }
        if (connection->configuring) {
            emit(A::Cancel{*connection->configuring}, into);
        }
        if (connection->migration) {
            cancelMigrationWork(*connection->migration, into);
        }
    }
}

// Stops the stream and clears what the session holds. Without a time to keep it, the virtual
// display is released at once; with one, it stays until the timer fires so that a following
// session can reuse it.
void ComputerSessionState::releaseSessionResources(std::optional<MonotonicInstant> keepingDisplayUntil,
                                                   Effects& into) {
    if (held_.isStreamRunning || held_.isStreamStarting) {
        emit(A::StopStream{}, into);
        held_.isStreamRunning = false;
        held_.isStreamStarting = false;
    }
    disarmAllButKept(into);
    if (!keepingDisplayUntil || !held_.display) {
        // With a keep until 100, a request for 80 moves it to 80 and a request for 120 leaves it
        // at 100.
        releaseHeldDisplay(into);
    } else if (!held_.displayKeptUntil || *held_.displayKeptUntil > *keepingDisplayUntil) {
        held_.displayKeptUntil = keepingDisplayUntil; // a keep is only ever shortened
        arm(Timer::keptDisplay, *keepingDisplayUntil, into);
    }
    rebuild_.reset();
    held_.details.reset();
}

// Can be called with no display held. The timer and the deadline are cleared in any case, so
// neither outlives the display.
void ComputerSessionState::releaseHeldDisplay(Effects& into) {
    disarm(Timer::keptDisplay, into);
    held_.displayKeptUntil.reset();
    if (held_.display) {
        emit(A::ReleaseVirtualDisplay{*held_.display}, into);
        held_.display.reset();
    }
}

} // namespace ov
