/*
 * Turns stage positions and movements into bounded fractions of a rectangle, with a neutral value
 * where the division has no finite result.
 */
#include "core/input/StageRect.h"

#include <algorithm>
#include <cmath>

namespace ov {
namespace {

double unitCoordinate(double value) {
    // Checked before clamping, because clamp would let NaN through and push an infinity to an
    // edge.
    if (!std::isfinite(value)) {
        return 0.5;
    }
    return std::clamp(value, 0.0, 1.0);
}

double signedFraction(double value) {
    // No movement is the neutral answer here, unlike the centre used for positions.
    if (!std::isfinite(value)) {
        return 0.0;
    }
    return std::clamp(value, -1.0, 1.0);
}

} // namespace

NormalizedPoint StageRect::normalized(double px, double py) const noexcept {
    return {unitCoordinate((px - x) / width), unitCoordinate((py - y) / height)};
}

PictureDelta StageRect::fraction(StageVector vector) const noexcept {
    return {signedFraction(vector.x / width), signedFraction(vector.y / height)};
}

} // namespace ov
