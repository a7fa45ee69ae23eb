/*
 * Reduces the session's state to the one phase and the few flags the interface shows, without
 * changing anything. phase() tests its cases by precedence and the first match wins, so a refusal
 * hides a pending loss, and a loss hides the dial behind it. status() adds the flags to that
 * phase.
 */
#include "computer/core/session/ComputerSessionPhase.h"

#include "computer/core/session/ComputerSessionState.h"

namespace ov {

ComputerSessionPhase ComputerSessionState::phase() const {
    using P = ComputerSessionPhase;
    if (!attempt_) {
        return P::idle(idleReason_);
    }
    const ComputerAttempt& a = *attempt_;
    const LiveConnection* connection = live();
    // A refused connection stays open, yet it is shown as idle with the required update.
    if (connection && connection->setup.kind == SetupStep::Kind::refused) {
        return P::idle(IdleReason::incompatible(connection->setup.requirement));
    }
    if (a.isWaitingForWake) {
        return P::of(P::Kind::waitingForWake);
    }
    // Streaming alone is not enough: the details arrive with the first accepted frame.
    if (connection && connection->setup.kind == SetupStep::Kind::streaming && held_.details) {
        return P::connected(*held_.details);
    }
    if (a.lossStartedAt) {
        return P::of(P::Kind::reconnecting);
    }
    switch (a.reach.kind) {
    case ReachActivity::Kind::searching:
    case ReachActivity::Kind::waitingForAccess: return P::of(P::Kind::searching);
    case ReachActivity::Kind::dialing:
    case ReachActivity::Kind::awaitingRedial:
        // Without details of the last unanswered dial, the phase stays at dialing whatever the
        // count.
        if (a.unansweredDials >= ReconnectPolicy::unansweredDialsThatShowNotAnswering && a.lastUnanswered) {
            return P::notAnsweringWith(*a.lastUnanswered);
        }
        return P::connecting(ConnectingStep::dialing);
    case ReachActivity::Kind::connected: break;
    }
    if (!connection) {
        return P::connecting(ConnectingStep::dialing);
    }
    switch (connection->setup.kind) {
    case SetupStep::Kind::measuring: return P::connecting(ConnectingStep::measuringLink);
    case SetupStep::Kind::creatingDisplay:
        return P::connecting(connection->setup.isWaitingForPreviousSession ? ConnectingStep::waitingForPreviousSession
                                                                           : ConnectingStep::preparingDisplay);
    case SetupStep::Kind::greeting: return P::connecting(ConnectingStep::exchangingGreetings);
    case SetupStep::Kind::waitingForAccess: return P::connecting(ConnectingStep::preparingDisplay);
    case SetupStep::Kind::heldForSetup: return P::connecting(ConnectingStep::heldForSetup);
    case SetupStep::Kind::refused:
    case SetupStep::Kind::startingPicture:
    case SetupStep::Kind::streaming: break;
    }
    // Reached while the picture starts, or when streaming has no held details yet.
    return P::connecting(ConnectingStep::startingPicture);
}

ComputerSessionStatus ComputerSessionState::status() const {
    ComputerSessionPhase current = phase();
    // Progress needs both a busy phase and an attempt that asks to show it.
    const bool progress = current.isBusy() && attempt_ && attempt_->showsProgress();
    return ComputerSessionStatus::make(std::move(current), offersContinueOverNetwork(), progress, isCableBack());
}

} // namespace ov
