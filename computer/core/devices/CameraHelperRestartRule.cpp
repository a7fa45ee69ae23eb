/*
 * Decides when a camera helper is started again, as a state machine that sets no timers and starts
 * nothing itself. The caller reports reasons through trigger, the start of an attempt through
 * attemptStarted and its outcome through attemptEnded, then acts on the returned decision. A
 * restart decision leaves the phase at waiting until attemptStarted moves it to running. Missing
 * extensions and cancelled sessions are counted separately, each with its own delays.
 */
#include "computer/core/devices/CameraHelperRestartRule.h"

#include "core/common/HashCombine.h"
#include "core/time/Saturating.h"

#include <algorithm>

namespace ov {

TimeSpan CameraHelperRestartRule::noExtensionDelay(std::int64_t failures) noexcept {
    // Failure 1 maps to entry 0 (500 ms) and failure 3 to entry 2 (2 s); from failure 5 on the
    // last entry, 10 s, repeats.
    const std::int64_t entry = std::clamp<std::int64_t>(failures, 1, noExtensionDelays.size());
    return noExtensionDelays[static_cast<std::size_t>(entry - 1)];
}

TimeSpan CameraHelperRestartRule::countNoExtension() noexcept {
    noExtensionFailures_ = addingSaturating(noExtensionFailures_, std::int64_t{1});
    return noExtensionDelay(noExtensionFailures_);
}

CameraHelperDecision CameraHelperRestartRule::trigger(CameraHelperTrigger trigger, MonotonicInstant at) {
    if (trigger == CameraHelperTrigger::sessionCancelled) {
        // While failed, further cancellations are not recorded, so they neither lengthen the retry
        // delay nor extend the window.
        if (isFailed_) {
            return CameraHelperDecision::joined();
        }
        // With cancellations at 0 s, 30 s and 61 s the first has expired by the third, so two
        // count; at 0 s, 20 s and 40 s all three count and the rule gives up.
        std::erase_if(cancellations_,
                      [&](MonotonicInstant cancelled) { return cancelled <= at && at - cancelled >= cancellationWindow; });
        if (cancellations_.empty()) {
            failedRetry_ = CaptureRetry();
        }
        cancellations_.push_back(at); // at most `cancellationLimit` stay: reaching it gives up
        if (cancellations_.size() >= cancellationLimit) {
            isFailed_ = true;
            phase_ = Phase::idle;
            isAttached_ = false;
            return CameraHelperDecision::failed(failedRetry_.failed());
        }
        // A start already pending or running answers this cancellation, which still counts toward
        // the limit.
        if (phase_ != Phase::idle) {
            return CameraHelperDecision::joined();
        }
        phase_ = Phase::waiting;
        isAttached_ = false;
        currentIsNewInstance_ = false;
        return CameraHelperDecision::restart(TimeSpan::zero, false);
    }

    const bool lost = trigger == CameraHelperTrigger::extensionLost;
    isFailed_ = false;
    cancellations_.clear();
    failedRetry_ = CaptureRetry();
    // A lost extension keeps the count, so repeated losses wait longer each time; other triggers
    // begin again at the shortest delay.
    if (!lost) {
        noExtensionFailures_ = 0;
    }
    const bool isNew = lost || trigger == CameraHelperTrigger::activationCompleted ||
                       trigger == CameraHelperTrigger::enabledVersionChanged;
    switch (phase_) {
    case Phase::idle: {
        const TimeSpan delay = lost ? countNoExtension() : TimeSpan::zero;
        phase_ = Phase::waiting;
        isAttached_ = false;
        currentIsNewInstance_ = isNew;
        return CameraHelperDecision::restart(delay, isNew);
    }
    case Phase::waiting:
        if (lost) {
            currentIsNewInstance_ = true; // the scheduled start keeps its delay
            return CameraHelperDecision::joined();
        }
        currentIsNewInstance_ = currentIsNewInstance_ || isNew;
        // The zero delay replaces whatever wait was scheduled, and a new instance noted earlier is
        // carried along.
        return CameraHelperDecision::restart(TimeSpan::zero, currentIsNewInstance_);
    // The running attempt goes on; the flag is kept for attemptEnded to read if the helper
    // attaches.
    case Phase::running: currentIsNewInstance_ = currentIsNewInstance_ || isNew; return CameraHelperDecision::joined();
    }
    return CameraHelperDecision::joined();
}

void CameraHelperRestartRule::attemptStarted() noexcept {
    phase_ = Phase::running;
    isAttached_ = false;
}

std::optional<CameraHelperDecision> CameraHelperRestartRule::attemptEnded(CameraHelperAttempt attempt) noexcept {
    switch (attempt) {
    case CameraHelperAttempt::attached:
        phase_ = Phase::idle;
        isAttached_ = true;
        noExtensionFailures_ = 0;
        appsMayNeedReopening_ = appsMayNeedReopening_ || currentIsNewInstance_;
        currentIsNewInstance_ = false;
        return std::nullopt;
    case CameraHelperAttempt::noExtension: {
        const TimeSpan delay = countNoExtension();
        phase_ = Phase::waiting;
        isAttached_ = false;
        currentIsNewInstance_ = true;
        return CameraHelperDecision::restart(delay, true);
    }
    case CameraHelperAttempt::retiredHelperAnswered: {
        const TimeSpan delay = countNoExtension();
        phase_ = Phase::waiting;
        isAttached_ = false;
        // Unlike noExtension, this outcome does not itself imply a new instance, so the flag
        // passes on unchanged.
        return CameraHelperDecision::restart(delay, currentIsNewInstance_);
    }
    }
    return std::nullopt;
}

std::optional<CameraHelperDecision> CameraHelperRestartRule::failureRetryDue() noexcept {
    // A trigger may have ended the failure before the delay ran out; the late call then changes
    // nothing.
    if (!isFailed_) {
        return std::nullopt;
    }
    // The recorded cancellations stay, so those still within the window count again at the next
    // one.
    isFailed_ = false;
    phase_ = Phase::waiting;
    isAttached_ = false;
    currentIsNewInstance_ = false;
    return CameraHelperDecision::restart(TimeSpan::zero, false);
}

CameraHelperStatus CameraHelperRestartRule::status() const noexcept {
    if (isFailed_) {
        return CameraHelperStatus::failed;
    }
    return isAttached_ && phase_ == Phase::idle ? CameraHelperStatus::running : CameraHelperStatus::starting;
}

std::size_t CameraHelperRestartRule::hash() const noexcept {
    std::size_t seed = hashValues(static_cast<int>(phase_), isAttached_, isFailed_, noExtensionFailures_,
                                  failedRetry_.failures);
    hashRange(seed, cancellations_);
    hashCombine(seed, hashValues(currentIsNewInstance_, appsMayNeedReopening_));
    return seed;
}

} // namespace ov
