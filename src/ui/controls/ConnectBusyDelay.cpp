/*
 * Holds back a busy signal until it has lasted, using a replaceable schedule that returns a cancel
 * function. `set` starts or cancels the wait, and the callback finds its delay through a weak
 * pointer to a shared cell, which the destructor empties.
 */
#include "ui/controls/ConnectBusyDelay.h"

#include <QPointer>
#include <QTimer>

namespace ov::ui {

ConnectBusyDelay::Schedule ConnectBusyDelay::qtSchedule() {
    return [](std::chrono::milliseconds wait, std::function<void()> fire) -> std::function<void()> {
        QPointer<QTimer> timer = new QTimer();
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, fire = std::move(fire)] {
            fire();
            if (timer) {
                // The timer is still emitting its own timeout here, so its deletion is left to the
                // event loop.
                timer->deleteLater();
            }
        });
        timer->start(wait);
        // Never called from the timer's own timeout (the delay forgets its cancel before it shows),
        // so the timer goes at once.
        return [timer] { delete timer.data(); };
    };
}

ConnectBusyDelay::Schedule& ConnectBusyDelay::standardSchedule() {
    static Schedule schedule = qtSchedule();
    return schedule;
}

ConnectBusyDelay::ConnectBusyDelay(std::function<void(bool)> show, Schedule schedule)
    : show_(std::move(show)), schedule_(schedule ? std::move(schedule) : standardSchedule()),
      self_(std::make_shared<ConnectBusyDelay*>(this)) {}

// The cell is emptied before the cancel, so a wait that fires during the teardown finds no delay.
ConnectBusyDelay::~ConnectBusyDelay() {
    *self_ = nullptr;
    cancelPending();
}

void ConnectBusyDelay::cancelPending() {
    if (cancel_) {
        // Moved out before the call, so `cancel_` is already empty while the cancel runs and
        // cannot be run twice.
        auto cancel = std::move(cancel_);
        cancel_ = nullptr;
        cancel();
    }
}

void ConnectBusyDelay::set(bool busy) {
    if (busy == isBusy_) {
        return;
    }
    isBusy_ = busy;
    cancelPending();
    if (!busy) {
        // Also runs when the flag clears during the wait: set at 0 ms and cleared at 100 ms,
        // `show_` gets false without a true before it.
        show_(false);
        return;
    }
    std::weak_ptr<ConnectBusyDelay*> weak = self_;
    cancel_ = schedule_(delay, [weak] {
        const auto self = weak.lock();
        if (!self || !*self) {
            return;
        }
        (*self)->cancel_ = nullptr;
        // Covers a schedule that fires although its wait was cancelled.
        if ((*self)->isBusy_) {
            (*self)->show_(true);
        }
    });
}

} // namespace ov::ui
