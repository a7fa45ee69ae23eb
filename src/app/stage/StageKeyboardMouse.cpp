/*
 * Relays the stage windows' callbacks to the forwarder and turns Qt's application-state and
 * focus-window signals, along with X focus changes, into the same factsChanged call, which carries
 * no details of its own.
 */
#include "app/stage/StageKeyboardMouse.h"

#include "application/devices/KeyboardMouseForwarder.h"
#include "ui/kit/WindowFront.h"

#include <QGuiApplication>
#include <QWindow>

namespace ov::app {

StageKeyboardMouse::StageKeyboardMouse(std::shared_ptr<KeyboardMouseForwarder> forwarder)
    : forwarder_(std::move(forwarder)) {}

void StageKeyboardMouse::attach(std::function<KeyboardMouseWindowFacts()> facts,
                                std::function<void(KeyboardMousePresentation)> presentation) {
    forwarder_->attach(std::move(facts), std::move(presentation));
    // The cast gives null when the running application is not a QGuiApplication; then nothing is
    // connected and the forwarder hears of changes through direct factsChanged calls alone.
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QObject::connect(application, &QGuiApplication::applicationStateChanged, this, [this] { factsChanged(); });
        QObject::connect(application, &QGuiApplication::focusWindowChanged, this, [this] { factsChanged(); });
        // Forwarding and its keyboard grab end as soon as another window takes the X focus.
        ui::followXFocus(*this, [this] { factsChanged(); });
    }
}

void StageKeyboardMouse::factsChanged() { forwarder_->factsChanged(); }

bool StageKeyboardMouse::keepsOnThisComputer() const { return forwarder_->isOnThisMachine(); }

} // namespace ov::app
