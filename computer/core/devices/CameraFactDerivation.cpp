/*
 * Reduces the display's facts, the extension state and the helper status to a single camera fact.
 * The checks run in a fixed order and the first that applies wins: the display's presence and
 * abilities, the switch, the extension, the helper, and last the availability the display
 * reported. Reordering them changes which reason is given when several apply. A separate rule
 * decides whether a camera counts as switched on for a given link.
 */
#include "computer/core/devices/CameraFactDerivation.h"

namespace ov {
namespace {

CameraFact unavailable(CameraUnavailableReason reason) { return {CameraFact::Unavailable{reason}}; }
CameraFact starting(CameraStartStep step) { return {CameraFact::Starting{step}}; }

// An empty result means the extension is enabled and the caller goes on to the later checks; each
// other state ends the derivation with its own fact.
std::optional<CameraFact> extensionFact(const CameraExtensionState& state) {
    using Kind = CameraExtensionState::Kind;
    switch (state.kind) {
    case Kind::failed:
        return unavailable(state.isBlocked() ? CameraUnavailableReason::extensionBlocked
                                             : CameraUnavailableReason::extensionFailed);
    case Kind::notInstalled:
    case Kind::activating:
    // A removal under way is reported as setup, just like an extension not yet installed.
    case Kind::removing:
        return starting(CameraStartStep::settingUpExtension);
    case Kind::needsInstalledPlace:
        return unavailable(CameraUnavailableReason::outsideInstalledPlace);
    case Kind::awaitingApproval:
        return starting(CameraStartStep::awaitingApproval);
    case Kind::turnedOff:
        return unavailable(CameraUnavailableReason::extensionTurnedOff);
    case Kind::needsRestart:
        return unavailable(CameraUnavailableReason::needsRestart);
    case Kind::absentFromBuild:
        return unavailable(CameraUnavailableReason::absentFromBuild);
    case Kind::enabled:
        break;
    }
    return std::nullopt;
}

// Runs last, once the extension and helper raise no objection. Only a ready camera gets past the
// switch; the caller has already answered noCamera and unsupported, so those cases just complete
// it.
CameraFact displayCameraFact(const CameraFactInputs& inputs) {
    using Kind = DisplayCameraAvailability::Kind;
    const auto& availability = inputs.display.availability;
    if (!availability) {
        return starting(CameraStartStep::waitingForCamera);
    }
    switch (availability->kind) {
    case Kind::notDetermined:
        return starting(CameraStartStep::askingDisplay);
    case Kind::denied:
        return unavailable(CameraUnavailableReason::denied);
    case Kind::suspended:
    case Kind::turnedOff:
        return unavailable(CameraUnavailableReason::suspended);
    case Kind::failed:
        return unavailable(CameraUnavailableReason::failed);
    case Kind::noCamera:
        return unavailable(CameraUnavailableReason::noCamera);
    case Kind::unsupported:
        return unavailable(CameraUnavailableReason::unsupported);
    case Kind::ready:
        break;
    }
    // Use outranks readiness, so the hint about reopening applications is given only while the
    // camera is not in use.
    if (inputs.isInUse) {
        return {CameraFact::InUse{}};
    }
    return {CameraFact::Ready{inputs.appsMayNeedReopening}};
}

} // namespace

CameraFact deriveCameraFact(const CameraFactInputs& inputs) {
    using Kind = DisplayCameraAvailability::Kind;
    const CameraDisplayFacts& display = inputs.display;
    // Only an absent display stops here, and the fact carries its switch position; a reconnecting
    // one goes through the remaining checks.
    if (display.presence == CameraDisplayPresence::absent) {
        return {CameraFact::NotConnected{display.isSwitchedOn}};
    }
    if (!display.sharesCamera) {
        return unavailable(CameraUnavailableReason::displayNeedsUpdate);
    }
    // Tested before the switch, so a display without a camera says so even when switched off,
    // instead of reporting Off.
    if (display.availability && display.availability->kind == Kind::noCamera) {
        return unavailable(CameraUnavailableReason::noCamera);
    }
    if (display.availability && display.availability->kind == Kind::unsupported) {
        return unavailable(CameraUnavailableReason::unsupported);
    }
    if (!display.isSwitchedOn) {
        return {CameraFact::Off{}};
    }
    if (auto fact = extensionFact(inputs.extensionState)) {
        return *fact;
    }
    switch (inputs.helper) {
    case CameraHelperStatus::failed:
        return unavailable(CameraUnavailableReason::failed);
    case CameraHelperStatus::extensionUnreachable:
        return unavailable(CameraUnavailableReason::extensionFailed);
    // A starting helper is not answered yet, because a recorded failure must win: starting
    // together with hasFailed gives failed, not a setup step.
    case CameraHelperStatus::starting:
    case CameraHelperStatus::running:
        break;
    }
    if (inputs.hasFailed) {
        return unavailable(CameraUnavailableReason::failed);
    }
    if (inputs.helper == CameraHelperStatus::starting) {
        return starting(CameraStartStep::settingUpExtension);
    }
    return displayCameraFact(inputs);
}

bool CameraSwitchRule::isSwitchedOn(std::optional<LinkKind> link, bool stored,
                                    const CameraExtensionState& extensionState) noexcept {
    // Over a remote link the stored switch is ignored and the extension being enabled decides. An
    // empty link does not equal remote, so it uses the stored value.
    if (link == LinkKind::remote) {
        return extensionState.isEnabled();
    }
    return stored;
}

} // namespace ov
