/*
 * Translates the reasons and states of other subsystems into the smaller vocabularies that
 * analytics reports, and defines the stored forms of those vocabularies. Each translator is a pure
 * function of its argument. Three return an optional, where empty means there is nothing to
 * report; the two for link-local health always give a value, falling back to unknown or failed.
 * The enum switches have no default, so a compiler can point out a newly added case that still
 * needs a decision.
 */
#include "core/analytics/DeviceOutcomes.h"

#include "core/camera/CameraAvailability.h"
#include "core/common/StoredForm.h"
#include "core/input/KeyboardMouseWindowFacts.h"
#include "core/link/LinkLocalTracker.h"
#include "core/sound/MicrophoneFact.h"

#include <variant>

namespace ov {

std::optional<CameraUnavailableCause> cameraUnavailableCause(CameraUnavailableReason reason) noexcept {
    switch (reason) {
    case CameraUnavailableReason::displayNeedsUpdate:
        return CameraUnavailableCause::displayNeedsUpdate;
    case CameraUnavailableReason::noCamera:
        return CameraUnavailableCause::noCamera;
    case CameraUnavailableReason::unsupported:
        return CameraUnavailableCause::unsupported;
    case CameraUnavailableReason::denied:
        // The name changes here: the subsystem's denied is reported as notAllowed.
        return CameraUnavailableCause::notAllowed;
    case CameraUnavailableReason::suspended:
        return CameraUnavailableCause::suspended;
    case CameraUnavailableReason::outsideInstalledPlace:
        // The token sent for this cause is "outsideApplications", which differs from the case
        // name.
        return CameraUnavailableCause::outsideInstalledPlace;
    case CameraUnavailableReason::failed:
        return CameraUnavailableCause::failed;
    // Listed one by one although they share a result, so that leaving them out is a visible choice
    // and the compiler's check for unhandled cases keeps working.
    case CameraUnavailableReason::extensionTurnedOff:
    case CameraUnavailableReason::needsRestart:
    case CameraUnavailableReason::extensionBlocked:
    case CameraUnavailableReason::extensionFailed:
    case CameraUnavailableReason::absentFromBuild:
        return std::nullopt;
    }
    // Reached only by a value outside the listed cases, which is treated as having no counterpart.
    return std::nullopt;
}

std::optional<MicrophoneUnavailableCause> microphoneUnavailableCause(MicrophoneUnavailableReason reason) noexcept {
    switch (reason) {
    case MicrophoneUnavailableReason::displayNeedsUpdate:
        return MicrophoneUnavailableCause::displayNeedsUpdate;
    case MicrophoneUnavailableReason::displayCannotPlay:
        return MicrophoneUnavailableCause::displayCannotPlay;
    case MicrophoneUnavailableReason::noInput:
        return MicrophoneUnavailableCause::noInput;
    case MicrophoneUnavailableReason::failed:
        return MicrophoneUnavailableCause::failed;
    // These concern installing or updating, not using the microphone, and give no cause.
    case MicrophoneUnavailableReason::installFailed:
    case MicrophoneUnavailableReason::updateFailed:
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<DisplayKeyboardMouseOutcome> displayKeyboardMouseOutcome(KeyboardMouseStatus status) noexcept {
    switch (status) {
    case KeyboardMouseStatus::ready:
        return DisplayKeyboardMouseOutcome::forwarded;
    case KeyboardMouseStatus::needsPermission:
        return DisplayKeyboardMouseOutcome::needsPermission;
    case KeyboardMouseStatus::turnedOff:
        return DisplayKeyboardMouseOutcome::turnedOff;
    // Neither state settles whether input is forwarded, so the caller gets no outcome yet.
    case KeyboardMouseStatus::unavailable:
    case KeyboardMouseStatus::waiting:
        return std::nullopt;
    }
    return std::nullopt;
}

LinkLocalReason linkLocalReason(const LinkLocalCause& cause) noexcept {
    // Only which alternative the variant holds is examined; its contents are not read.
    if (std::holds_alternative<LinkLocalCause::IPv6Off>(cause.value)) {
        return LinkLocalReason::ipv6Off;
    }
    if (std::holds_alternative<LinkLocalCause::CgaBroken>(cause.value)) {
        return LinkLocalReason::cgaBroken;
    }
    // Takes in every other alternative. Unlike the switches, this chain gives no compiler warning
    // when an alternative is added; it would be reported as unknown.
    return LinkLocalReason::unknown;
}

// Maps failures only, so repaired and stillMissing never come from here.
LinkLocalRepairOutcome linkLocalRepairOutcome(LinkLocalRepairFailure failure) noexcept {
    switch (failure) {
    case LinkLocalRepairFailure::cancelled:
        return LinkLocalRepairOutcome::cancelled;
    // Missing authorisation and a missing authentication agent are merged with plain failure, so
    // analytics cannot tell the three apart.
    case LinkLocalRepairFailure::failed:
    case LinkLocalRepairFailure::notAuthorized:
    case LinkLocalRepairFailure::noAuthenticationAgent:
        return LinkLocalRepairOutcome::failed;
    case LinkLocalRepairFailure::damaged:
        return LinkLocalRepairOutcome::damaged;
    }
    return LinkLocalRepairOutcome::failed;
}

// Each line here pairs with an OV_DECLARE_STORED_ENUM line in the header; a new enum needs both.
OV_DEFINE_STORED_ENUM(CameraUnavailableCause)
OV_DEFINE_STORED_ENUM(CameraExtensionOutcome)
OV_DEFINE_STORED_ENUM(CameraPermissionOutcome)
OV_DEFINE_STORED_ENUM(MicrophoneUnavailableCause)
OV_DEFINE_STORED_ENUM(MicrophonePermissionOutcome)
OV_DEFINE_STORED_ENUM(DesktopControlStartOutcome)
OV_DEFINE_STORED_ENUM(DesktopControlEndReason)
OV_DEFINE_STORED_ENUM(DesktopGestureAction)
OV_DEFINE_STORED_ENUM(DisplayKeyboardMouseOutcome)
OV_DEFINE_STORED_ENUM(DisplayAppCloseOutcome)
OV_DEFINE_STORED_ENUM(LinkLocalReason)
OV_DEFINE_STORED_ENUM(LinkLocalRepairOutcome)
OV_DEFINE_STORED_ENUM(DisplayWakeOutcome)
OV_DEFINE_STORED_ENUM(ComputerWakeOutcome)
OV_DEFINE_STORED_ENUM(DisplayPowerRequestOutcome)
OV_DEFINE_STORED_ENUM(DisplayRefusalReason)
OV_DEFINE_STORED_ENUM(TrustResetScope)

} // namespace ov
