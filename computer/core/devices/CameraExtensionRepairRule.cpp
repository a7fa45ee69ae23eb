/*
 * Chooses the launch request for the camera extension and runs the state machine that repairs an
 * extension the helper cannot reach. A repair goes from watching through deactivating and
 * activating to verifying; attaching then ends it, while a failed request or another unreachable
 * spell marks it failed. The caller submits each returned step and reports its outcome, which
 * moves the phase on.
 */
#include "computer/core/devices/CameraExtensionRepairRule.h"

namespace ov {

CameraExtensionLaunchAction cameraExtensionLaunchAction(const CameraExtensionState& state,
                                                        const CameraExtensionVersion& embeddedVersion,
                                                        bool isAnySwitchOn) {
    if (!isAnySwitchOn) {
        return CameraExtensionLaunchAction::nothing;
    }
    using Kind = CameraExtensionState::Kind;
    switch (state.kind) {
    case Kind::enabled:
        // An enabled extension whose version is unknown counts as different and is replaced.
        if (!state.version || state.version->marketing != embeddedVersion.marketing ||
            state.version->build != embeddedVersion.build) {
            return CameraExtensionLaunchAction::replace;
        }
        return CameraExtensionLaunchAction::nothing;
    case Kind::notInstalled:
    case Kind::awaitingApproval: return CameraExtensionLaunchAction::activate;
    case Kind::failed:
    case Kind::needsInstalledPlace:
    case Kind::activating:
    case Kind::turnedOff:
    case Kind::needsRestart:
    case Kind::removing:
    case Kind::absentFromBuild: return CameraExtensionLaunchAction::nothing;
    }
    return CameraExtensionLaunchAction::nothing;
}

std::optional<CameraExtensionRepairRule::Step>
CameraExtensionRepairRule::foundNoExtension(MonotonicInstant at, bool isEnabledWithNothingOutstanding) noexcept {
    // Time counts only while watching or verifying, and any interruption drops the start, so the
    // spell must be unbroken.
    if (!isEnabledWithNothingOutstanding || (phase_ != Phase::watching && phase_ != Phase::verifying)) {
        unreachableSince_.reset();
        return std::nullopt;
    }
    if (!unreachableSince_) {
        unreachableSince_ = at;
    }
    // The first test covers an instant earlier than the start. For a spell begun at 5 s, a report
    // at 24 s does nothing and one at 25 s acts.
    if (at < *unreachableSince_ || at - *unreachableSince_ < unreachableAfter) {
        return std::nullopt;
    }
    // Verifying must measure a full spell of its own, not inherit this one.
    unreachableSince_.reset();
    if (phase_ == Phase::watching) {
        phase_ = Phase::deactivating;
        return Step::deactivate;
    }
    phase_ = Phase::failed; // the repair did not help
    return std::nullopt;
}

bool CameraExtensionRepairRule::attached() noexcept {
    unreachableSince_.reset();
    // While watching, attaching only clears the timer. A failed repair also ends here if the
    // helper attaches later, and no call leaves the over phase again.
    if (phase_ == Phase::verifying || phase_ == Phase::failed) {
        phase_ = Phase::over;
        return true;
    }
    return false;
}

std::optional<CameraExtensionRepairRule::Step> CameraExtensionRepairRule::requestCompleted(Step step,
                                                                                         bool isAnySwitchOn) noexcept {
    // A completion that does not match the step the current phase waits for changes nothing.
    if (phase_ == Phase::activating && step == Step::activate) {
        phase_ = Phase::verifying;
        return std::nullopt;
    }
    if (phase_ == Phase::deactivating && step == Step::deactivate) {
        // If every switch went off during the deactivation, the extension is not activated again
        // and the rule ends.
        if (isAnySwitchOn) {
            phase_ = Phase::activating;
            return Step::activate;
        }
        phase_ = Phase::over;
    }
    return std::nullopt;
}

void CameraExtensionRepairRule::requestFailed(Step step) noexcept {
    if ((phase_ == Phase::activating && step == Step::activate) ||
        (phase_ == Phase::deactivating && step == Step::deactivate)) {
        phase_ = Phase::failed;
    }
}

std::optional<CameraExtensionRepairRule::Step> CameraExtensionRepairRule::tryAgain() noexcept {
    if (phase_ != Phase::failed) {
        return std::nullopt;
    }
    // A new attempt starts from deactivation, whichever step failed before.
    phase_ = Phase::deactivating;
    return Step::deactivate;
}

} // namespace ov
