#include "ui/kit/WindowFront.h"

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

void returnKeyboardTo(QWidget* window) {
    if (window != nullptr && window->isVisible()) {
        window->window()->activateWindow();
    }
}

} // namespace ov::ui
