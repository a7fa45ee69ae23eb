#pragma once

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QWidget>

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

/// Keeps `image` as `<name>.png` in the folder that ORVANE_UI_SHOTS names, for a person to look
/// at; nothing when the variable is not set.
inline void keepShot(const QImage& image, const QString& name) {
    const QString folder = qEnvironmentVariable("ORVANE_UI_SHOTS");
    if (folder.isEmpty()) {
        return;
    }
    QDir().mkpath(folder);
    image.save(folder + QStringLiteral("/") + name + QStringLiteral(".png"));
}

/// Keeps a render of `widget` the same way.
inline void keepShot(QWidget& widget, const QString& name) {
    if (!qEnvironmentVariableIsEmpty("ORVANE_UI_SHOTS")) {
        keepShot(widget.grab().toImage(), name);
    }
}

} // namespace ov::ui::testing
