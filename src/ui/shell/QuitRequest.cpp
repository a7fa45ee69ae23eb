/*
 * Rejects the visible modal dialogs, then runs the caller's quit action, directly or through a
 * zero-delay timer.
 */
#include "ui/shell/QuitRequest.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>

namespace ov::ui::QuitRequest {

void endSheets() {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        // Hidden and non-modal dialogs are left alone.
        if (auto* dialog = qobject_cast<QDialog*>(top); dialog && dialog->isVisible() && dialog->isModal()) {
            dialog->reject();
        }
    }
}

void send(const std::function<void()>& terminate) {
    endSheets();
    if (terminate) {
        terminate();
    }
}

void sendFromRunLoop(std::function<void()> terminate) {
    endSheets();
    // The action is moved into the timer's lambda, as the caller's frame is gone by then.
    QTimer::singleShot(0, [terminate = std::move(terminate)] {
        if (terminate) {
            terminate();
        }
    });
}

} // namespace ov::ui::QuitRequest
