#pragma once

#include "ui/shell/DisplayShell.h"

#include <QObject>

#include <memory>

namespace ov {
class KeyboardMouseForwarder;
}

namespace ov::app {

/// The keyboard-and-mouse forwarder as the stage windows reach it. Besides the stage's own changes,
/// the window system's changes of the active application and of the focused window are window
/// facts too: each tells the forwarder, so that forwarding stops (and the keyboard is given back)
/// as soon as the stage loses the focus. Main thread only.
class StageKeyboardMouse final : public QObject, public ui::StageKeyboardMouseFacade {
public:
    explicit StageKeyboardMouse(std::shared_ptr<KeyboardMouseForwarder> forwarder);

    void attach(std::function<KeyboardMouseWindowFacts()> facts,
                std::function<void(KeyboardMousePresentation)> presentation) override;
    void factsChanged() override;
    bool keepsOnThisComputer() const override;

private:
    std::shared_ptr<KeyboardMouseForwarder> forwarder_;
};

} // namespace ov::app
