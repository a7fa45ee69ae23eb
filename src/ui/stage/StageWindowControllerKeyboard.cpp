#include "ui/stage/StageWindowController.h"

// How a stage window that nobody asked forward comes beneath the window the person works in, which
// keeps the keyboard: it is not activated, and takes the keyboard as any window does once the
// person gives it. (Its way to full screen beneath that window keeps it from the keyboard for the
// change alone: see `toggle`.)

#include "ui/kit/WindowFront.h"

#include <QWidget>
#include <cstdint>

namespace ov::ui {

void StageWindowController::showBeneath(QWidget& inUse) {
    shownBeneathOther_.reset();
    ui::showBeneath(*window_, inUse);
}

void StageWindowController::showBeneath(std::uint32_t inUse) {
    shownBeneathOther_ = inUse;
    ui::showBeneath(*window_, inUse);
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
