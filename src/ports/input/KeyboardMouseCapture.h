#pragma once

#include "core/input/LocalInput.h"

#include <functional>

namespace ov {

/// Captures this machine's own keyboard and mouse for forwarding to computers.
class KeyboardMouseCapture {
public:
    /// Called on the main actor with every event; true when it took the event for a computer,
    /// which withholds it from this machine's applications; false lets it through.
    using Handler = std::function<bool(const LocalInput&)>;

    virtual ~KeyboardMouseCapture() = default;
    virtual void start(Handler handler) = 0;
    /// True also captures the keys the system would act on; false gives them back. When the
    /// system refuses or keeps turning off that capture, the application's own key events carry
    /// the keys.
    virtual void takeSystemKeys(bool take) = 0;
};

} // namespace ov
