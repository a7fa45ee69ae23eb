#pragma once

#include <QApplication>
#include <QElapsedTimer>

#include <functional>

namespace ov::ui::testing {

/// The one application object of the suite, on Qt's offscreen platform.
inline QApplication& offscreenApp() {
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "ui_tests";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    return *app;
}

/// Runs the event loop until the condition holds; a generous limit only guards against a hang.
inline bool spinUntil(const std::function<bool()>& done, int limitMilliseconds = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limitMilliseconds) {
            return false;
        }
        offscreenApp().processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

} // namespace ov::ui::testing
