/*
 * Reduces the state of a display, its plug-in and its microphone device to the single fact the
 * control shows. The checks run from the display, through device progress and availability, to the
 * switch, and the first match returns, so their order is the precedence.
 */
#include "core/sound/MicrophoneFact.h"

namespace ov {

MicrophoneFact MicrophoneFact::from(const MicrophoneFactInputs& inputs) noexcept {
    // A reconnecting display counts as present.
    if (inputs.display.presence == SoundDisplayPresence::absent) {
        return notConnected(inputs.isSwitchedOn);
    }
    if (!inputs.display.sharesMicrophone) {
        return unavailable(MicrophoneUnavailableReason::displayNeedsUpdate);
    }
    if (!inputs.display.canPlay()) {
        return unavailable(MicrophoneUnavailableReason::displayCannotPlay);
    }
    // Once set, progress decides the result: each of its four values returns, so availability and
    // the default input are not consulted.
    if (inputs.progress) {
        switch (*inputs.progress) {
        case MicrophoneDeviceProgress::installing: return starting(MicrophoneStartStep::installing);
        case MicrophoneDeviceProgress::updating: return starting(MicrophoneStartStep::updating);
        case MicrophoneDeviceProgress::installFailed: return unavailable(MicrophoneUnavailableReason::installFailed);
        case MicrophoneDeviceProgress::updateFailed: return unavailable(MicrophoneUnavailableReason::updateFailed);
        }
    }
    if (inputs.availability == DisplayMicrophoneAvailability::noInput) {
        return unavailable(MicrophoneUnavailableReason::noInput);
    }
    if (inputs.availability == DisplayMicrophoneAvailability::failed || inputs.hasFailed) {
        return unavailable(MicrophoneUnavailableReason::failed);
    }
    // Being the default input outranks the switch, so this reads as on even when isSwitchedOn is
    // false.
    if (inputs.isDefaultInput) {
        return on();
    }
    if (inputs.isSwitchedOn && inputs.plugIn.canUseMicrophone()) {
        return starting(MicrophoneStartStep::waitingForDevice);
    }
    return off();
}

} // namespace ov
