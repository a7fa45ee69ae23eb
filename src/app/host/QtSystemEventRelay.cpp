/*
 * Turns Qt signals into two calls on the monitor, `applicationBecameActive` and `screensChanged`.
 * The constructor makes the application-wide connections and then one geometry connection for each
 * screen already present; screens that come later get theirs as they are added. A single change
 * can reach the monitor more than once, as when an added screen also becomes the primary one.
 */
#include "app/host/QtSystemEventRelay.h"

#include "platform/workspace/SystemEventMonitor.h"

#include <QGuiApplication>
#include <QScreen>

namespace ov::app {

namespace {

// The connection ends with the screen or with the context, whichever goes first, so a removed
// screen needs no disconnecting.
void relayScreenChanges(QObject* context, QScreen* screen, SystemEventMonitor& monitor) {
    QObject::connect(screen, &QScreen::geometryChanged, context, [&monitor](const QRect&) { monitor.screensChanged(); });
}

} // namespace

QtSystemEventRelay::QtSystemEventRelay(SystemEventMonitor& monitor) : context_(std::make_unique<QObject>()) {
    auto* context = context_.get();
    auto* application = qGuiApp;
    QObject::connect(application, &QGuiApplication::applicationStateChanged, context,
                     [&monitor](Qt::ApplicationState state) {
                         if (state == Qt::ApplicationActive) {
                             monitor.applicationBecameActive();
                         }
                     });
    QObject::connect(application, &QGuiApplication::screenAdded, context, [context, &monitor](QScreen* screen) {
        relayScreenChanges(context, screen, monitor);
        monitor.screensChanged();
    });
    QObject::connect(application, &QGuiApplication::screenRemoved, context,
                     [&monitor](QScreen*) { monitor.screensChanged(); });
    QObject::connect(application, &QGuiApplication::primaryScreenChanged, context,
                     [&monitor](QScreen*) { monitor.screensChanged(); });
    // Qt announces only screens added from now on, so those already there are connected here.
    for (auto* screen : QGuiApplication::screens()) {
        relayScreenChanges(context, screen, monitor);
    }
}

// Defined here because the header only declares QObject, and deleting `context_` needs the
// complete type.
QtSystemEventRelay::~QtSystemEventRelay() = default;

} // namespace ov::app
