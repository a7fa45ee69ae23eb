#include "ui/stage/StageWindowController.h"

// How a stage window that nobody asked forward comes beneath the window the person works in, which
// keeps the keyboard: it is not activated, and takes the keyboard as any window does once the
// person gives it. (Its way to full screen beneath that window keeps it from the keyboard for the
// change alone: see `toggle`.) A window manager may raise a window that goes full screen (mutter
// raises it to the top of its layer, over the window in use, until the stage's request to go below
// it again arrives): a stage that is to fill the screen beneath that window at once is mapped in
// full screen already, so that no request after its mapping brings it over the window in use.

#include "presentation/stage/StageFullScreen.h"
#include "ui/kit/WindowFront.h"
#include "ui/stage/StageWindowPresentation.h"

#include <QWidget>
#include <cstdint>

namespace ov::ui {

void StageWindowController::showBeneath(QWidget& inUse) {
    shownBeneathOther_.reset();
    fillScreenBeforeShowing();
    ui::showBeneath(*window_, inUse);
}

void StageWindowController::showBeneath(std::uint32_t inUse) {
    shownBeneathOther_ = inUse;
    fillScreenBeforeShowing();
    ui::showBeneath(*window_, inUse);
}

void StageWindowController::fillScreenBeforeShowing() {
    // Without a window manager the window is placed as it is shown, and nobody raises it.
    if (closed_ || window_->isVisible() || !windowsArePlaced() || placement_ != StagePlacement::fullScreen ||
        fullScreen_.isTransitioning || fullScreen_.isToggleRequested || !fullScreen_.needsToggle(isFullScreen()) ||
        !fillsScreenBeneath()) {
        return;
    }
    // The turn every way to full screen takes; a window that must wait goes there once shown.
    const bool granted = presentation_.transitions.requestTurn(shared_from_this());
    if (fullScreen_.next(granted, isFullScreen()) == presentation::StageFullScreen::Step::toggle) {
        toggle();
    }
}

void StageWindowController::returnBeneathWindowInUse() {
    if (QWidget* inUse = windowInUseBesides()) {
        showBeneath(*inUse);
    } else if (const auto other = anotherProgramsWindowInUse()) {
        showBeneath(*other);
    } else {
        window_->show();
        window_->raise();
        askForKeyboard(*window_);
    }
}

} // namespace ov::ui
