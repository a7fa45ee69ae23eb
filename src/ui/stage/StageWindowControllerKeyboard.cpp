#include "ui/stage/StageWindowController.h"

// How a stage window that comes beneath the window in use is kept from the keyboard until it has
// settled, and given it back when that window goes.

#include "ui/kit/WindowFront.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <utility>

namespace ov::ui {

void StageWindowController::showBeneath(QWidget& inUse) {
    holdKeyboardAway(keyboardHoldMilliseconds, inUse);
    ui::showBeneath(*window_, inUse);
}

void StageWindowController::showBeneath(std::uint32_t inUse) {
    holdKeyboardAway(keyboardHoldMilliseconds, inUse);
    ui::showBeneath(*window_, inUse);
}

void StageWindowController::returnBeneathWindowInUse() {
    if (QWidget* inUse = otherWindowInUse()) {
        showBeneath(*inUse);
    } else if (const auto other = anotherProgramsWindowInUse()) {
        showBeneath(*other);
    } else {
        window_->show();
        window_->raise();
        askForKeyboard(*window_);
    }
}

namespace {

/// Tells of a window's close (before it goes) and hide (after).
class GoingWatch final : public QObject {
public:
    GoingWatch(QWidget& watched, std::function<void(bool)> going) : QObject(&watched), going_(std::move(going)) {
        watched.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Close || event->type() == QEvent::Hide) {
            going_(event->type() == QEvent::Hide);
        }
        return false;
    }

private:
    std::function<void(bool)> going_;
};

} // namespace

void StageWindowController::holdKeyboardAway(int milliseconds, std::uint32_t inUse) {
    setTakesKeyboard(*window_, false);
    keyboardHold_.start(milliseconds);
    // Another program's window cannot be watched from here: the hold ends with its time.
    delete heldBeneathWatch_.data();
    heldBeneathWatch_ = nullptr;
    heldBeneath_ = nullptr;
    heldBeneathOther_ = inUse;
}

void StageWindowController::holdKeyboardAway(int milliseconds, QWidget& inUse) {
    setTakesKeyboard(*window_, false);
    keyboardHold_.start(milliseconds);
    heldBeneathOther_.reset();
    if (heldBeneath_ != &inUse) {
        delete heldBeneathWatch_.data();
        heldBeneath_ = &inUse;
        heldBeneathWatch_ = new GoingWatch(inUse, [weak = weak_from_this()](bool hidden) {
            if (auto self = weak.lock()) {
                self->heldBeneathGoes(hidden);
            }
        });
    }
}

void StageWindowController::keyboardHoldEnded() {
    if (closed_) {
        return;
    }
    if (fullScreen_.isTransitioning || fullScreen_.isToggleRequested) {
        keyboardHold_.start(keyboardHoldAfterTransitionMilliseconds);
        return;
    }
    setTakesKeyboard(*window_, true);
    delete heldBeneathWatch_.data();
    heldBeneathWatch_ = nullptr;
    heldBeneath_ = nullptr;
    heldBeneathOther_.reset();
}

void StageWindowController::heldBeneathGoes(bool hidden) {
    if (closed_ || !keyboardHold_.isActive()) {
        return;
    }
    // Before the window goes where it can (its close), so that the window manager's choice of who
    // gets the keyboard next may fall on this one.
    keyboardHold_.stop();
    setTakesKeyboard(*window_, true);
    if (!hidden) {
        return;
    }
    // A window manager that chose before it heard leaves the keyboard with nobody of the program.
    QTimer::singleShot(keyboardLookMilliseconds, window_, [weak = weak_from_this()] {
        auto self = weak.lock();
        if (self && !self->closed_ && QApplication::activeWindow() == nullptr && self->window_->isVisible() &&
            !self->window_->isMinimized()) {
            askForKeyboard(*self->window_);
        }
    });
}

} // namespace ov::ui
