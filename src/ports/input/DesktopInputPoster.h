#pragma once

#include "core/input/DesktopInputEvent.h"

#include <span>

namespace ov {

/// Posts a controlling computer's input on this machine's desktop.
class DesktopInputPoster {
public:
    virtual ~DesktopInputPoster() = default;
    /// In order, as system events carrying the application's marker, with key repeat and click
    /// counting of its own. Nothing for no events.
    virtual void post(std::span<const DesktopInputEvent> events) = 0;
    /// Releases every key and mouse button the poster holds down.
    virtual void releaseHeldInput() = 0;
};

} // namespace ov
