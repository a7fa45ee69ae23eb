#include "core/input/DesktopInputEvent.h"

#include <cmath>

namespace ov {

std::int32_t DesktopInputEvent::thousandths(double value) noexcept {
    const double scaled = value * unitsPerPoint;
    if (!std::isfinite(scaled)) {
        return 0;
    }
    // std::round rounds halves away from zero; clamp before converting so nothing overflows.
    const double rounded = std::round(scaled);
    if (rounded >= deltaUpperBound) {
        return deltaUpperBound;
    }
    if (rounded <= deltaLowerBound) {
        return deltaLowerBound;
    }
    return static_cast<std::int32_t>(rounded);
}

} // namespace ov
