/*
 * Turns each session event into changes of the state and a list of effects, and does no outside
 * work itself. The event table picks a step; steps queue work through emit, which gives it a tag,
 * and answers that carry a tag are matched against it before they count. Timers follow the same
 * path: arm and disarm keep the timer book and the queued effects in step, and a firing the book
 * accepts goes on to fireTimer. The const queries at the end read the state and change nothing.
 */
#include "computer/core/session/ComputerSessionState.h"

#include "core/common/Overloaded.h"
#include "core/common/StoredForm.h"

#include <limits>

namespace ov {

OV_DEFINE_STORED_ENUM(ComputerSessionTimer)

namespace E = ComputerEvents;
namespace A = ComputerActions;

ComputerSessionState::ComputerSessionState(InstallationID display, BuildVersions build, DisplayPresence presence,
                                           CableState cable, std::optional<SessionBlock> block,
                                           bool isNetworkModeAllowed)
    : display_(display),
      build_(build),
      presence_(presence),
      cable_(std::move(cable)),
      block_(block),
      isNetworkModeAllowed_(isNetworkModeAllowed) {}

ComputerSessionState::Effects ComputerSessionState::reduce(const ComputerSessionEvent& event, MonotonicInstant now) {
    Effects effects;
    reduce(event, now, effects);
    return effects;
}

// One piece: the table from each event to its step, most a single call.
void ComputerSessionState::reduce(const ComputerSessionEvent& event, MonotonicInstant now, Effects& into) {
    // Each lambda takes one concrete event type and there is no catch-all, so an event type added
    // to the variant without a lambda here does not compile.
    std::visit(
        Overloaded{
            [&](const E::ConnectRequested& e) { requestConnection(e.origin, now, into); },
            [&](const E::StopRequested& e) { requestStop(e.cause, now, into); },
            [&](const E::PresenceChanged& e) { observePresence(e.presence, now, into); },
            [&](const E::CableChanged& e) { observeCable(e.state, now, into); },
            [&](const E::AccessChanged& e) {
                block_ = e.block;
                if (!block_) {
                    liftBlock(now, into);
                }
            },
            [&](const E::NetworkModeAllowedChanged& e) {
                resetUnansweredDials();
                observeNetworkMode(e.allowed, now, into);
            },
            [&](const E::PathOffered& e) { followOffer(e.offer, now, into); },
            [&](const E::PictureHeld& e) {
                isPictureHeld_ = e.held;
                if (!e.held && live() && live()->setup.kind == SetupStep::Kind::heldForSetup) {
                    prepareDisplay(into);
                }
            },
            [&](const E::CalledByDisplay& e) { answerCall(e.freshUntil, now, into); },
            [&](const E::DisplayAskedToSleep& e) {
                if (LiveConnection* connection = live(); connection && connection->id == e.connection) {
                    connection->isDisplayAskedToSleep = true;
                }
            },
            [&](const E::DialFinished& e) { finishDial(e.tag, e.result, now, into); },
            [&](const E::DialUnanswered& e) {
                // Counts a dial at most once: the tag must match lastDialTag, which is then
                // cleared, so a repeat of the same report finds no match. The link must also be
                // one for which the policy reports unanswered dials.
                if (attempt_ && attempt_->lastDialTag == e.tag && presence_.dialableLink &&
                    ReconnectPolicy::reportsUnansweredDials(*presence_.dialableLink)) {
                    attempt_->lastDialTag.reset();
                    // The count stops at the largest value, since going past it would overflow a
                    // signed integer, which is undefined in C++.
                    if (attempt_->unansweredDials < std::numeric_limits<std::int64_t>::max()) {
                        ++attempt_->unansweredDials;
                    }
                    attempt_->lastUnanswered = e.details;
                }
            },
            [&](const E::DisplayGreeted& e) { receiveGreeting(e.facts, e.connection, now, into); },
            [&](const E::DisplayFactsChanged& e) {
                LiveConnection* connection = live();
                if (!connection || connection->id != e.connection || !connection->facts ||
                    connection->setup.kind == SetupStep::Kind::refused) {
                    return;
                }
                connection->facts->panel = e.panel;
                connection->facts->capabilities = e.capabilities;
                // Here the step is still greeting although facts are stored, so the new facts give
                // proceedAfterGreeting another try, and the greeting deadline must not fire in the
                // meantime. In a later step the change goes through observeInputs instead.
                if (connection->setup.kind == SetupStep::Kind::greeting) {
                    disarm(Timer::greetingDeadline, into);
                    proceedAfterGreeting(into);
                } else {
                    observeInputs(now, into);
                }
            },
            [&](const E::RefusedByDisplay& e) { receiveRefusal(e.refusal, e.connection, now, into); },
            [&](const E::NoticeReceived& e) {
                LiveConnection* connection = live();
                if (!connection || connection->id != e.connection) {
                    return;
                }
                // An awake notice keeps the connection and any other ends it. The farewell is
                // dereferenced only in the second branch, so a notice that is not awake has to
                // carry one.
                if (e.notice.isAwake()) {
                    connection->hear(now);
                    displayCameBack(e.connection, now, into);
                } else {
                    endConnection(e.connection, ConnectionFailure::closedByPeer(*e.notice.farewell), now, into);
                }
            },
            [&](const E::DisplayWentAway& e) { displayWentAway(e.connection, now, into); },
            [&](const E::ConnectionEnded& e) { endConnection(e.connection, e.failure, now, into); },
            [&](const E::LinkMeasured& e) {
                LiveConnection* connection = live();
                if (!connection) {
                    return;
                }
                // A measurement belongs to set-up or to a migration, and the tag tells which. If
                // set-up waits on tag 7 and a result with tag 6 arrives, the first test fails, and
                // the result is dropped unless a migration is measuring under tag 6.
                if (connection->setup.kind == SetupStep::Kind::measuring && connection->setup.tag == e.tag) {
                    prepareDisplay(into); // whatever the outcome
                } else if (connection->migration &&
                           connection->migration->step.kind == MigrationStep::Kind::measuring &&
                           connection->migration->step.tag == e.tag) {
                    finishMigrationMeasurement(e.outcome, now, into);
                }
            },
            [&](const E::VirtualDisplayProgressed& e) { observeDisplayCreation(e.tag, e.progress, into); },
            [&](const E::StreamConfigured& e) { finishConfiguration(e.tag, e.outcome, now, into); },
            [&](const E::FrameAccepted& e) { acceptFrame(e.generation, e.connection, now, into); },
            [&](const E::StreamFailed& e) { failStream(e.failure, into); },
            [&](const E::TimerFired& e) {
                // The book must accept the tag before anything runs: a firing from an earlier
                // schedule of the same timer carries an old tag and is ignored.
                if (timers_.fire(e.timer, e.tag)) {
                    fireTimer(e.timer, now, into);
                }
            },
            [&](const E::LivenessCheckDue& e) {
                if (timers_.fire(Timer::livenessCheck, e.tag)) {
                    checkLiveness(e.lastHeard, now, into);
                }
            },
            [&](const E::PreferredLinkChanged&) {
                resetUnansweredDials();
                followPreferredLink(now, into);
            },
            [&](const E::StreamSettingsChanged&) {
                ++settingsRevision_; // unsigned: wraps to 0 after the largest value
                observeInputs(now, into);
            },
            [&](const E::ComputerWillSleep&) { prepareForSleep(false, now, into); },
            [&](const E::ComputerRunsDark&) { prepareForSleep(true, now, into); },
            [&](const E::ComputerScreensSlept&) {
                if (isAsleep_ || !live() || live()->isToldAsleep) {
                    return;
                }
                announceSleep(true, into);
                // live() is read again without a check, so announceSleep has to leave the
                // connection in place.
                live()->isToldScreensDark = true;
            },
            [&](const E::ComputerScreensWoke&) { screensWoke(now, into); },
            [&](const E::ComputerDidWake&) {
                resetUnansweredDials();
                restLeftForCall_.reset();
                resumeAfterWake(now, into);
            },
        },
        event);
}

// Queues one effect under a fresh tag and returns the tag. A caller that expects an answer must
// store it, as perform does in configuring; otherwise the answer cannot be matched.
EffectTag ComputerSessionState::emit(ComputerSessionAction action, Effects& into) {
    const EffectTag tag = tags_.issue();
    into.push_back(ComputerSessionEffect{tag, std::move(action)});
    return tag;
}

// The tag of the ArmTimer effect doubles as the identity of the schedule in the book. If a timer
// is armed under tag 4 and again under tag 9, only a firing with tag 9 is accepted.
void ComputerSessionState::arm(Timer timer, MonotonicInstant at, Effects& into) {
    // Re-arming needs no cancel: the earlier schedule's firing brings back a stale tag.
    timers_.arm(timer, emit(A::ArmTimer{timer, at}, into));
}

// The cancel effect is queued only if the book had the timer armed, so disarming an idle timer
// adds nothing to the list.
void ComputerSessionState::disarm(Timer timer, Effects& into) {
    if (timers_.disarm(timer)) {
        emit(A::CancelTimer{timer}, into);
    }
}

// Sweeps over all timers, so a newly added one is disarmed here unless it is named as an
// exception. callLapse and keptDisplay go on running.
void ComputerSessionState::disarmAllButKept(Effects& into) {
    for (const Timer timer : allCases<Timer>()) {
        if (timer != Timer::callLapse && timer != Timer::keptDisplay) {
            disarm(timer, into);
        }
    }
}

void ComputerSessionState::perform(const RebuildStep<StreamInputs>& step, Effects& into) {
    switch (step.kind) {
    case RebuildStep<StreamInputs>::Kind::settle: arm(Timer::coalescing, step.at, into); return;
    case RebuildStep<StreamInputs>::Kind::nothing: return;
    case RebuildStep<StreamInputs>::Kind::rebuild: break;
    }
    // A rebuild needs a live connection in a picture step with no configuration under way, so no
    // second ConfigureStream is queued here over a running one. If this does not hold, the
    // coordinator has to learn that nothing was started, or it would count on an answer that never
    // comes.
    LiveConnection* connection = live();
    if (connection && !connection->configuring && connection->setup.isPictureStep()) {
        connection->configuring = emit(A::ConfigureStream{connection->id, *step.value}, into);
    } else {
        rebuild_.abandonInFlight(); // offered again later
    }
}

void ComputerSessionState::resetUnansweredDials() noexcept {
    if (attempt_) {
        attempt_->unansweredDials = 0;
        attempt_->lastUnanswered.reset();
    }
}

// Two places can be parked on a block: reaching for the display and setting up a live connection.
// An attempt in neither place goes on as it was, and without an attempt there is nothing to
// resume.
void ComputerSessionState::liftBlock(MonotonicInstant now, Effects& into) {
    if (!attempt_) {
        return;
    }
    if (attempt_->reach.kind == ReachActivity::Kind::waitingForAccess) {
        reach(now, into);
    } else if (live() && live()->setup.kind == SetupStep::Kind::waitingForAccess) {
        prepareDisplay(into);
    }
}

void ComputerSessionState::fireTimer(Timer timer, MonotonicInstant now, Effects& into) {
    switch (timer) {
    case Timer::search:
        if (attempt_ && attempt_->reach.kind == ReachActivity::Kind::searching) {
            reviewSearch(attempt_->reach.search, now, into);
        }
        return;
    case Timer::dialDeadline:
        // The order matters: ExpireDial needs the tag held in reach, which the next assignment
        // replaces, and judge is to find the attempt awaiting a redial, no longer dialing.
        if (attempt_ && attempt_->reach.kind == ReachActivity::Kind::dialing) {
            emit(A::ExpireDial{attempt_->reach.dial}, into);
            attempt_->reach = ReachActivity::of(ReachActivity::Kind::awaitingRedial);
            judge(LossEvidence::dialFailed(ConnectionFailure::Kind::unreachable), now, into);
        }
        return;
    case Timer::redial:
        // While asleep no redial is made. With a link to dial it dials; without one it searches
        // only if the attempt never connected and is not waiting for a wake. An attempt that has
        // connected before and now has no link does nothing here.
        if (attempt_ && attempt_->reach.kind == ReachActivity::Kind::awaitingRedial && !isAsleep_) {
            if (presence_.dialableLink) {
                dial(now, into);
            } else if (!attempt_->hasConnected && !attempt_->isWaitingForWake) {
                startSearching(now, into);
            }
        }
        return;
    case Timer::greetingDeadline:
        if (const LiveConnection* connection = live()) {
            endConnection(connection->id, ConnectionFailure::Kind::protocolViolation, now, into);
        }
        return;
    case Timer::livenessCheck: checkLiveness(std::nullopt, now, into); return;
    case Timer::grace: judge(LossEvidence::graceExpired(), now, into); return;
    case Timer::withdrawal:
        if (!presence_.isAdvertised && !live()) {
            judge(LossEvidence::advertisementGone(), now, into);
        }
        return;
    case Timer::coalescing: perform(rebuild_.settle(now), into); return;
    case Timer::migrationDeadline: {
        const LiveConnection* connection = live();
        // Worked out before abandonMigration, which may clear the migration. A migration in
        // readyToConfigure gives true and is abandoned with failed = false; one still measuring,
        // or no migration at all, gives failed = true.
        const bool waitsForOffer = connection && connection->migration &&
                                   connection->migration->step.kind == MigrationStep::Kind::readyToConfigure;
        abandonMigration(!waitsForOffer, now, into);
        return;
    }
    case Timer::migrationRetry: startMigrationIfUseful(now, into); return;
    case Timer::keptDisplay: releaseHeldDisplay(into); return;
    case Timer::awayGrace:
        if (const LiveConnection* connection = live(); connection && connection->awaySince) {
            endConnection(connection->id, ConnectionFailure::closedByPeer(PeerFarewell::sleeping), now, into);
        }
        return;
    case Timer::callLapse: callLapsed(now, into); return;
    }
}

std::optional<ConnectionID> ComputerSessionState::liveConnection() const noexcept {
    if (const LiveConnection* connection = live()) {
        return connection->id;
    }
    return std::nullopt;
}

bool ComputerSessionState::isDisplayAway() const noexcept {
    const LiveConnection* connection = live();
    return connection && connection->awaySince.has_value();
}

bool ComputerSessionState::offersContinueOverNetwork() const noexcept {
    return !attempt_ && idleReason_ == IdleReason::ended(SessionEndCause::cableUnplugged) &&
           presence_.networkLink().has_value();
}

bool ComputerSessionState::isCableBack() const noexcept {
    return !attempt_ && idleReason_ == IdleReason::ended(SessionEndCause::cableUnplugged) &&
           presence_.isReachableOverCable && !cableSightingLingers_;
}

bool ComputerSessionState::isLiveConnectionAskedThisSleep() const noexcept {
    const LiveConnection* connection = live();
    return connection && connection->isDisplayAskedToSleep && connection->isToldAsleep;
}

bool ComputerSessionState::isLiveConnectionGreeted() const noexcept {
    const LiveConnection* connection = live();
    return connection && connection->setup.kind != SetupStep::Kind::refused &&
           connection->setup.kind != SetupStep::Kind::greeting;
}

std::optional<LossContext> ComputerSessionState::lossContext(MonotonicInstant) const noexcept {
    if (!attempt_) {
        return std::nullopt;
    }
    const ComputerAttempt& a = *attempt_;
    LossContext context;
    // Picks the link whose loss is being judged. Without a planned route it is the last connected
    // one, and the answer is false if there was none; with a route that is falling back to a known
    // fallback, it is that fallback; otherwise the route's own choice counts.
    if (!a.plannedRoute) {
        context.ridesCable = a.lastConnectedLink && isCable(*a.lastConnectedLink);
    } else if (a.plannedRoute->isFallingBack && a.plannedRoute->fallback) {
        context.ridesCable = isCable(*a.plannedRoute->fallback);
    } else {
        context.ridesCable = a.plannedRoute->goesOverCable;
    }
    // Unplugging the Thunderbolt cable says nothing about a device cable.
    const bool overDeviceCable = !a.plannedRoute && a.lastConnectedLink == LinkKind::deviceCable;
    // An absent cable counts as gone except for a device cable. With no planned route, a last link
    // of deviceCable and cable_ at None, isCableGone is false; once a route is planned the
    // exception no longer applies and the same cable_ gives true.
    context.isCableGone = cable_.as<CableState::None>() != nullptr && !overDeviceCable;
    context.hasConnected = a.hasConnected;
    context.isWaitingForWake = a.isWaitingForWake;
    context.attemptStartedAt = a.startedAt;
    context.lossStartedAt = a.lossStartedAt;
    context.refusalsInARow = a.refusalsInARow;
    context.advertisementGoneSince = advertisementGoneSince_;
    context.unplugReadableFrom = unplugReadableFrom_;
    context.isLocalNetworkDenied = presence_.isLocalNetworkDenied;
    return context;
}

} // namespace ov
