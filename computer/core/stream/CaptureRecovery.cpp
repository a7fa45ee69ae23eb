/*
 * Decides how a stopped capture comes back, as a state machine that owns no timer: each event may
 * move the phase and returns the step for the caller to perform. A stop or a removed display leads
 * to waiting, a due round to running, and a started capture back to capturing; a failed round
 * waits again or ends the session. The recreation budget is separate, and its refusal comes in
 * through `recreationRefused`.
 */
#include "computer/core/stream/CaptureRecovery.h"

#include <algorithm>

namespace ov {

using Simple = CaptureRecoveryPhase::Simple;

void CaptureRecovery::store(CaptureConditions conditions) noexcept {
    conditions_ = conditions;
    // The flag is only set here, so it outlasts the user's return until a reattach, a round or an
    // announcement clears it.
    if (!conditions.isUserAtConsole) {
        lockAwaitsAnnouncement_ = true;
    }
}

void CaptureRecovery::captureStarted(CaptureGeneration generation) noexcept {
    // After a removal, a start is ignored until a round has asked for a new display; otherwise it
    // would cancel that wait.
    if (awaitsNewDisplay_) {
        return;
    }
    stream_ = generation;
    failedRounds_ = 0;
    hasLoggedWait_ = false;
    phase_ = CaptureRecoveryPhase::of(Simple::capturing);
}

CaptureRecoveryDecision CaptureRecovery::startReported() noexcept {
    if (!phase_.is(Simple::capturing) || !lockAwaitsAnnouncement_ || !conditions_.allowsCapture()) {
        return CaptureRecoveryDecision::idle();
    }
    lockAwaitsAnnouncement_ = false;
    phase_ = CaptureRecoveryPhase::of(Simple::running);
    return CaptureRecoveryDecision::reattachCapture();
}

CaptureRecoveryDecision CaptureRecovery::captureStopped(CaptureInterruption interruption, CaptureGeneration generation,
                                                        MonotonicInstant now) noexcept {
    // A stop reported for an earlier generation must not disturb the current stream.
    if (!phase_.is(Simple::capturing) || stream_ != generation) {
        return CaptureRecoveryDecision::idle();
    }
    if (interruption == CaptureInterruption::stoppedByUserThroughSystem) {
        phase_ = CaptureRecoveryPhase::of(Simple::ended);
        return CaptureRecoveryDecision::endSession(SessionEndCause::stoppedFromRecordingIndicator);
    }
    phase_ = CaptureRecoveryPhase::waiting(now + roundDelay);
    return CaptureRecoveryDecision::scheduleRound(roundDelay);
}

CaptureRecoveryDecision CaptureRecovery::displayRemoved(MonotonicInstant now) noexcept {
    if (!phase_.is(Simple::capturing) && !phase_.waitingUntil()) {
        return CaptureRecoveryDecision::idle();
    }
    awaitsNewDisplay_ = true;
    // Replaces a wait already running: a stop at 0 s waits until 3 s, but a removal at 1 s moves
    // the round to 1.3 s.
    phase_ = CaptureRecoveryPhase::waiting(now + removalSettle);
    return CaptureRecoveryDecision::scheduleRound(removalSettle);
}

CaptureRecoveryDecision CaptureRecovery::waitForConditions(MonotonicInstant now) noexcept {
    phase_ = CaptureRecoveryPhase::waiting(now + roundDelay);
    // True for the first postponement only, until a capture start resets the flag.
    const bool logsWait = !hasLoggedWait_;
    hasLoggedWait_ = true;
    return CaptureRecoveryDecision::postponeRound(roundDelay, logsWait);
}

CaptureRecoveryDecision CaptureRecovery::roundDue(CaptureConditions conditions, bool displayIsPresent,
                                                  MonotonicInstant now) noexcept {
    store(conditions);
    const auto* waiting = phase_.waitingUntil();
    if (!waiting) {
        return CaptureRecoveryDecision::idle();
    }
    // A timer that fires early is armed again for the rest: due at 10 s and called at 9 s, it gets
    // 1 s more.
    if (now < waiting->until) {
        return CaptureRecoveryDecision::scheduleRound(waiting->until - now);
    }
    if (!conditions.allowsCapture()) {
        return waitForConditions(now);
    }
    lockAwaitsAnnouncement_ = false;
    phase_ = CaptureRecoveryPhase::of(Simple::running);
    // A reported removal forces a recreation even if a display is present.
    if (displayIsPresent && !awaitsNewDisplay_) {
        return CaptureRecoveryDecision::reattachCapture();
    }
    awaitsNewDisplay_ = false;
    return CaptureRecoveryDecision::recreateDisplay();
}

CaptureRecoveryDecision CaptureRecovery::roundFailed(RecoveryRoundFailure failure, MonotonicInstant now) noexcept {
    if (!phase_.is(Simple::running)) {
        return CaptureRecoveryDecision::idle();
    }
    // Having nothing to capture postpones the round without counting towards the limit.
    if (failure == RecoveryRoundFailure::nothingCapturable) {
        return waitForConditions(now);
    }
    // Only an accepted capture start resets the count, so the fifth failure without one ends the
    // session.
    failedRounds_ = std::min(failedRounds_ + 1, failedRoundLimit);
    if (failedRounds_ >= failedRoundLimit) {
        phase_ = CaptureRecoveryPhase::of(Simple::ended);
        return CaptureRecoveryDecision::endSession(SessionEndCause::captureFailed);
    }
    phase_ = CaptureRecoveryPhase::waiting(now + roundDelay);
    return CaptureRecoveryDecision::scheduleRound(roundDelay);
}

CaptureRecoveryDecision CaptureRecovery::conditionsChanged(CaptureConditions conditions, MonotonicInstant now) noexcept {
    store(conditions);
    if (phase_.waitingUntil()) {
        if (!conditions.allowsCapture()) {
            return CaptureRecoveryDecision::idle();
        }
        // Moving the deadline to now lets the immediate round pass the time check in `roundDue`.
        phase_ = CaptureRecoveryPhase::waiting(now);
        return CaptureRecoveryDecision::scheduleRound(TimeSpan::zero);
    }
    if (phase_.is(Simple::capturing) && conditions.allowsCapture() && lockAwaitsAnnouncement_) {
        lockAwaitsAnnouncement_ = false;
        phase_ = CaptureRecoveryPhase::of(Simple::running);
        return CaptureRecoveryDecision::reattachCapture();
    }
    return CaptureRecoveryDecision::idle();
}

CaptureRecoveryDecision CaptureRecovery::recreationRefused() noexcept {
    if (!phase_.is(Simple::running)) {
        return CaptureRecoveryDecision::idle();
    }
    phase_ = CaptureRecoveryPhase::of(Simple::ended);
    return CaptureRecoveryDecision::endSession(SessionEndCause::displayRemovedRepeatedly);
}

bool DisplayRecreationBudget::allows(MonotonicInstant now) const noexcept {
    // A recreation at 0 s still counts at 119 s but no longer at 120 s.
    const auto recent = std::count_if(recreations.begin(), recreations.end(),
                                      [&](MonotonicInstant r) { return now < r + window; });
    return recent < limit;
}

void DisplayRecreationBudget::record(MonotonicInstant now) {
    // Drops exactly the entries `allows` no longer counts, which keeps the list short; the limit
    // itself is not checked here.
    std::erase_if(recreations, [&](MonotonicInstant r) { return r + window <= now; });
    recreations.push_back(now);
}

} // namespace ov
