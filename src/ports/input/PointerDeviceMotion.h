#pragma once

#include "core/input/StageVector.h"

#include <optional>

namespace ov {

/// The pointing devices' own motion, as the window system reports it apart from the pointer's
/// position: the program's own warps of the pointer never show in it, and a screen's edge, where
/// the pointer stops, does not stop it. The keyboard-and-mouse capture takes the motion it forwards
/// from here. Called on one thread (the main thread).
class PointerDeviceMotion {
public:
    virtual ~PointerDeviceMotion() = default;
    /// A descriptor that becomes readable when motion may be waiting; -1 once the source has ended
    /// (its window system went away), after which `take` has nothing more.
    virtual int descriptor() const = 0;
    /// The motion made since the last call, in the screen's pixels, without waiting; none when
    /// there was none.
    virtual std::optional<StageVector> take() = 0;
};

} // namespace ov
