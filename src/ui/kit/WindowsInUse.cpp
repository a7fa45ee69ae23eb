// The record of the windows in use: one per application, kept in the order the person used them.
#include "ui/kit/WindowsInUse.h"

#include "ui/kit/WindowFrontParts.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>

namespace ov::ui::windowfront {

bool isOrdinary(const QWidget& window) {
    const Qt::WindowType type = window.windowType();
    return window.isWindow() && (type == Qt::Window || type == Qt::Dialog);
}

WindowsInUse& WindowsInUse::instance() {
    // Parented to the application, it goes with it; a later application gets one of its own.
    static QPointer<WindowsInUse> made;
    if (!made) {
        made = new WindowsInUse();
        followKeyboard(*made);
    }
    return *made;
}

WindowsInUse::WindowsInUse() : QObject(qApp) {}

void WindowsInUse::used(QWidget& window) {
    if (!isOrdinary(window)) {
        return;
    }
    std::erase_if(order_, [&](const QPointer<QWidget>& w) { return w.isNull() || w.data() == &window; });
    order_.emplace_back(&window);
}

void WindowsInUse::usedBeneath(QWidget& window, const QWidget& inFront) {
    if (!isOrdinary(window)) {
        return;
    }
    std::erase_if(order_, [&](const QPointer<QWidget>& w) { return w.isNull() || w.data() == &window; });
    const auto at = std::find_if(order_.begin(), order_.end(),
                                 [&](const QPointer<QWidget>& w) { return w.data() == &inFront; });
    order_.emplace(at, &window);
}

QWidget* WindowsInUse::last(bool shownNow) const {
    for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
        QWidget* window = it->data();
        if (window != nullptr && window->isVisible() && !(shownNow && window->isMinimized())) {
            return window;
        }
    }
    return nullptr;
}

} // namespace ov::ui::windowfront
