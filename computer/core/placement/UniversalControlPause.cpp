/*
 * Keeps the set of displays with a Wi-Fi picture and who holds the switch, and turns each event
 * into one step. The event methods update their own input first and then go through decide, which
 * weighs what is wanted against the hold and the switch position passed in.
 */
#include "computer/core/placement/UniversalControlPause.h"

namespace ov::computer {

UniversalControlPause::Step UniversalControlPause::picture(const InstallationID& display, LinkKind over,
                                                           bool switchIsOn) {
    if (over == LinkKind::wifi) {
        wifiPictures_.insert(display);
    } else {
        // Erasing a display that is not in the set does nothing, so other links need no check.
        wifiPictures_.erase(display);
    }
    return decide(switchIsOn);
}

UniversalControlPause::Step UniversalControlPause::pictureEnded(const InstallationID& display, bool switchIsOn) {
    wifiPictures_.erase(display);
    return decide(switchIsOn);
}

UniversalControlPause::Step UniversalControlPause::allow(bool isAllowed, bool switchIsOn) {
    isAllowed_ = isAllowed;
    return decide(switchIsOn);
}

UniversalControlPause::Step UniversalControlPause::endAll(bool switchIsOn) {
    wifiPictures_.clear();
    return decide(switchIsOn);
}

UniversalControlPause::Step UniversalControlPause::decide(bool switchIsOn) noexcept {
    const bool wanted = isAllowed_ && !wifiPictures_.empty();
    switch (hold_) {
    case Hold::none:
        if (!wanted) {
            return Step::none;
        }
        // The hold becomes `app` before the switch has moved: the caller must carry out turnOff
        // before the next call, or a switch still on reads as a person's doing. A switch already
        // off is held as `person`, so it is not turned on later.
        hold_ = switchIsOn ? Hold::app : Hold::person;
        return switchIsOn ? Step::turnOff : Step::none;
    case Hold::app:
        if (switchIsOn) {
            // A person switched it back on.
            hold_ = wanted ? Hold::person : Hold::none;
            return Step::letGo;
        }
        if (wanted) {
            return Step::none;
        }
        hold_ = Hold::none;
        return Step::turnOn;
    case Hold::person:
        // This hold lasts until the pause is no longer wanted; after that a new pause may turn the
        // switch off again.
        if (!wanted) {
            hold_ = Hold::none;
        }
        return Step::none;
    }
    return Step::none;
}

} // namespace ov::computer
