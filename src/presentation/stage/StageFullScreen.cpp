/*
 * Decides when a window should ask for a full-screen toggle; next asks for nothing more while a
 * toggle is requested or a transition runs.
 */
#include "presentation/stage/StageFullScreen.h"

namespace ov::presentation {

StageFullScreen::Step StageFullScreen::next(bool isVisible, bool isFullScreen) {
    if (!isVisible || isTransitioning || isToggleRequested) {
        return Step::stay;
    }
    if (holdsFullScreen()) {
        desired = true;
    }
    if (!desired) {
        return Step::stay;
    }
    if (isFullScreen != *desired) {
        isToggleRequested = true;
        return Step::toggle;
    }
    // A locked or yielding window keeps its met wish, so needsToggle can still notice when the
    // window leaves it.
    if (!isLocked && !yields) {
        desired.reset();
    }
    return Step::stay;
}

bool StageFullScreen::needsToggle(bool isFullScreen) const {
    if (holdsFullScreen()) {
        return !isFullScreen;
    }
    return desired && *desired != isFullScreen;
}

void StageFullScreen::chosenByPerson(bool isFullScreen) {
    isWindowedByPerson = !isFullScreen;
    desired.reset();
}

} // namespace ov::presentation
