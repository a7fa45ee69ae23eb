/*
 * Decides, one observation at a time, whether a display needs its mode selected, its settings
 * applied again or just another look later. `check` hands out a numbered attempt and then waits
 * until `correctionFinished` reports that number. Both feed one failure count, which `settled`
 * clears and which leads to `startBackOff` at the limit.
 */
#include "computer/core/arrangement/ModeEnforcement.h"

namespace ov::computer {

bool matches(const VirtualDisplayMode& mode, const ObservedDisplayMode& observed) noexcept {
    return observed.size == mode.size && observed.pixelSize == mode.pixelSize();
}

void ModeEnforcement::settled() {
    consecutiveFailures_ = 0;
    backOffEndsAt_.reset();
    hasSettled_ = true;
}

// Sets `hasSettled_` although the mode is not right, which slows checks to 2 s and ends the grace
// for unlisted modes. The failure count stays, so after the pause a single further failure starts
// the next one.
std::optional<VirtualDisplayMode> ModeEnforcement::startBackOff(MonotonicInstant now) {
    backOffEndsAt_ = now + backOffInterval;
    hasSettled_ = true;
    if (!hasReportedRefusal_ && intendedMode_.scale == DesktopScale::hiDPI) {
        hasReportedRefusal_ = true;
        return intendedMode_;
    }
    return std::nullopt;
}

ModeCheck ModeEnforcement::check(const DisplayModeObservation& observation, MonotonicInstant now) {
    const bool detaches = observation.detachesFromMirrorSet();
    if (observation.mirrorsAnotherDisplay && observation.keepsMirrorSet) {
        // Its own mode does not matter while it shows another display's picture.
        settled();
        return {std::nullopt, false, std::nullopt, steadyInterval};
    }
    // Nothing new starts while an attempt is out, or its report would no longer match
    // `pendingAttempt_`. Leaving the mirror set is still asked for.
    if (pendingAttempt_ || isBackingOff(now)) {
        return {std::nullopt, detaches, std::nullopt, checkInterval()};
    }
    backOffEndsAt_.reset();
    if (!settlingSince_) {
        settlingSince_ = now;
    }
    if (observation.currentMode && matches(intendedMode_, *observation.currentMode)) {
        settled();
        return {std::nullopt, detaches, std::nullopt, steadyInterval};
    }
    if (observation.listsIntendedMode) {
        attempts_ += 1;
        pendingAttempt_ = attempts_;
        return {ModeCorrection::selectIntendedMode(attempts_), detaches, std::nullopt, checkInterval()};
    }
    if (lastRepublication_ && now - *lastRepublication_ < steadyInterval) {
        return {std::nullopt, detaches, std::nullopt, checkInterval()};
    }
    if (!hasSettled_ && now - *settlingSince_ < unlistedModeGrace) {
        return {std::nullopt, detaches, std::nullopt, settlingInterval};
    }
    lastRepublication_ = now;
    // Counts as a failure at once, because no pending attempt is set that could report one; a
    // later match clears it. With the mode unlisted from 0 s and checks every 0.2 s, this is
    // reached at 1, 3, 5, 7 and 9 s, and the fifth time starts the back-off.
    consecutiveFailures_ += 1;
    if (consecutiveFailures_ < failuresBeforeBackOff) {
        return {ModeCorrection::reapplySettings(), detaches, std::nullopt, checkInterval()};
    }
    const auto refused = startBackOff(now);
    return {ModeCorrection::reapplySettings(), detaches, refused, steadyInterval};
}

std::optional<VirtualDisplayMode> ModeEnforcement::correctionFinished(std::int64_t attempt, bool succeeded,
                                                                      MonotonicInstant now) {
    if (!pendingAttempt_ || *pendingAttempt_ != attempt) {
        return std::nullopt;
    }
    pendingAttempt_.reset();
    if (succeeded) {
        settled();
        return std::nullopt;
    }
    consecutiveFailures_ += 1;
    if (consecutiveFailures_ < failuresBeforeBackOff) {
        return std::nullopt;
    }
    return startBackOff(now);
}

void ModeEnforcement::resized(VirtualDisplayMode mode) {
    const auto attempts = attempts_;
    *this = ModeEnforcement(mode);
    attempts_ = attempts;
}

} // namespace ov::computer
