#include "ui/kit/WindowFront.h"

#include <QApplication>
#include <QWidget>

namespace ov::ui {

void bringForward(QWidget& window) {
    if (window.isMinimized()) {
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    }
    window.show();
    window.raise();
    // Asks the window manager to activate the window (QWindow::requestActivate underneath).
    window.activateWindow();
}

void bringForwardBeneath(QWidget& window, QWidget& inFront) {
    if (window.isMinimized()) {
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    }
    window.show();
    window.raise();
    // Restacked over it again, without a window manager too; the keyboard stays where it is, or
    // comes back there if the window manager handed it to the raised window.
    inFront.raise();
    inFront.activateWindow();
}

QWidget* windowInUse() {
    QWidget* active = QApplication::activeWindow();
    if (active == nullptr || !active->isVisible() || active->isMinimized() || active->windowType() == Qt::Popup ||
        active->windowType() == Qt::ToolTip) {
        return nullptr;
    }
    return active;
}

void returnKeyboardTo(QWidget* window) {
    if (window != nullptr && window->isVisible()) {
        window->window()->activateWindow();
    }
}

} // namespace ov::ui
