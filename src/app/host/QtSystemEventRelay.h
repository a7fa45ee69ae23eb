#pragma once

#include <memory>

class QObject;

namespace ov {
class SystemEventMonitor;
} // namespace ov

namespace ov::app {

/// Relays Qt's application and screen signals to the system event monitor until it goes: the
/// program became active, and a screen was added, removed, made primary or changed its geometry.
/// Made and released on the GUI thread, after the QGuiApplication; the monitor must outlive it.
class QtSystemEventRelay {
public:
    explicit QtSystemEventRelay(SystemEventMonitor& monitor);
    ~QtSystemEventRelay();
    QtSystemEventRelay(const QtSystemEventRelay&) = delete;
    QtSystemEventRelay& operator=(const QtSystemEventRelay&) = delete;

private:
    /// Every connection's context: they end with it.
    std::unique_ptr<QObject> context_;
};

} // namespace ov::app
