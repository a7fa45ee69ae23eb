/*
 * Hands two Qt notices to the callbacks given at construction. The save request arrives as a
 * signal and goes through `commitDataRequested`, while the quit is caught by an event filter on
 * the application before the application handles it.
 */
#include "app/host/QtSessionEndRelay.h"

#include <QEvent>
#include <QGuiApplication>
#include <QSessionManager>

namespace ov::app {

class QtSessionEndRelay::QuitFilter final : public QObject {
public:
    explicit QuitFilter(std::function<void()> quitAsked) : quitAsked_(std::move(quitAsked)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        // A filter on the application object sees the events of its other objects too, so the
        // receiver is checked as well as the type.
        if (watched != qGuiApp || event->type() != QEvent::Quit) {
            return false;
        }
        // The program leaves the event loop itself once every computer was told goodbye.
        if (quitAsked_) {
            quitAsked_();
        }
        // Returning true stops the event here, even when no callback was given.
        return true;
    }

private:
    std::function<void()> quitAsked_;
};

QtSessionEndRelay::QtSessionEndRelay(std::function<void()> sessionEnds, std::function<void()> quitAsked)
    : sessionEnds_(std::move(sessionEnds)), context_(std::make_unique<QObject>()),
      filter_(std::make_unique<QuitFilter>(std::move(quitAsked))) {
    QObject::connect(qGuiApp, &QGuiApplication::commitDataRequest, context_.get(),
                     [this](QSessionManager&) { commitDataRequested(); });
    qGuiApp->installEventFilter(filter_.get());
}

QtSessionEndRelay::~QtSessionEndRelay() {
    // `qGuiApp` is null once the application is gone, and there is then nothing to take the filter
    // from.
    if (qGuiApp != nullptr) {
        qGuiApp->removeEventFilter(filter_.get());
    }
}

void QtSessionEndRelay::commitDataRequested() {
    if (sessionEnds_) {
        sessionEnds_();
    }
}

} // namespace ov::app
