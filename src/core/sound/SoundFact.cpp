/*
 * Reduces the gathered facts to one control state by testing them in order and returning at the
 * first match, so moving a test changes which state wins.
 */
#include "core/sound/SoundFact.h"

namespace ov {

SoundFact SoundFact::from(const SoundFactInputs& inputs) noexcept {
    // A reconnecting display counts as present.
    if (inputs.display.presence == SoundDisplayPresence::absent) {
        return notConnected(inputs.isSwitchedOn);
    }
    if (!inputs.display.sharesSound) {
        return unavailable(SoundUnavailableReason::displayNeedsUpdate);
    }
    // canPlay also requires sharesSound, so the earlier test is what separates an outdated display
    // from one that is not ready.
    if (!inputs.display.canPlay()) {
        return unavailable(SoundUnavailableReason::displayCannotPlay);
    }
    if (inputs.install == SoundInstallProgress::installing) {
        return starting(SoundStartStep::installing);
    }
    // Tested after a running install, which hides the outdated plug-in, but before a failed one.
    if (inputs.plugIn.needsUpdate()) {
        return unavailable(SoundUnavailableReason::deviceNeedsUpdate);
    }
    if (inputs.install == SoundInstallProgress::failed) {
        return unavailable(SoundUnavailableReason::installFailed);
    }
    if (inputs.hasFailed) {
        return unavailable(SoundUnavailableReason::failed);
    }
    if (inputs.isDefaultOutput) {
        return on();
    }
    if (inputs.isSwitchedOn && inputs.plugIn.isUsable()) {
        return starting(SoundStartStep::waitingForDevice);
    }
    return off();
}

} // namespace ov
