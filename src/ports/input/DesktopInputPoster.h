#pragma once

#include "core/input/DesktopInputEvent.h"

#include <cstddef>
#include <vector>

namespace ov {

/// Posts a controlling computer's input on this machine's desktop.
///
/// Promises: neither call waits on the desktop; what they hand over is done in the order handed,
/// on a thread of the poster's own (the desktop may be slow to answer, and the caller serves
/// connections). What waits for the desktop is bounded: beyond the bound presses and motions are
/// refused, never a release of a key or button it pressed, so nothing stays held.
class DesktopInputPoster {
public:
    virtual ~DesktopInputPoster() = default;
    /// In order, as system events carrying the application's marker, with key repeat and click
    /// counting of its own. Nothing for no events. Returns how many of them it took: those are
    /// posted, in order; the rest were refused (beyond the bound, or nothing to post here).
    virtual std::size_t post(std::vector<DesktopInputEvent> events) = 0;
    /// Releases every key and mouse button the poster holds down, ahead of any input posted later.
    virtual void releaseHeldInput() = 0;
};

} // namespace ov
