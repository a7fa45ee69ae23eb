/*
 * Moves the update cycle's state on when the engine reports a found item or none, and tells the
 * caller whether to hold the engine's reply or dismiss it.
 */
#include "updates/UpdateCycle.h"

namespace ov::updates {

UpdateCycle::ChoiceAnswer UpdateCycle::updateFound(std::optional<AppVersion> found, Stage stage,
                                                   bool isInformationOnly) {
    relaunchRequested = false;
    held = HeldAnswer::none;
    // Tested before the version, so an information-only item without a readable version is up to
    // date, not failed.
    if (isInformationOnly) {
        status = UpdateStatus::upToDate();
        return ChoiceAnswer::dismissAtOnce;
    }
    if (!found) {
        status = UpdateStatus::failed();
        return ChoiceAnswer::dismissAtOnce;
    }
    version = *found;
    if (stage == Stage::offered) {
        status = UpdateStatus::available(*found);
        held = HeldAnswer::downloadChoice;
    } else {
        status = UpdateStatus::readyToInstall(*found);
        held = HeldAnswer::resumeChoice;
    }
    return ChoiceAnswer::hold;
}

void UpdateCycle::notFound() {
    // A held answer means an item still awaits a decision, which this report must not wipe out.
    if (held != HeldAnswer::none) {
        return;
    }
    switch (status.kind()) {
    case UpdateStatus::Kind::notChecked:
    case UpdateStatus::Kind::checking:
    case UpdateStatus::Kind::upToDate:
    case UpdateStatus::Kind::failed:
        status = UpdateStatus::upToDate();
        break;
    default:
        break;
    }
}

} // namespace ov::updates
