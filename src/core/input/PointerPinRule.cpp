/*
 * Limits how often a drifting pointer is put back and works out where it may rest near a
 * rectangle's edges. The rate limit lives in lastPin_, which a granted pin updates; the geometry
 * functions keep no state.
 */
#include "core/input/PointerPinRule.h"

#include <algorithm>
#include <cmath>

namespace ov {

// A refusal leaves lastPin_ alone, so frequent calls do not prolong the wait.
bool PointerPinRule::admits(MonotonicInstant now) noexcept {
    if (lastPin_ && now - *lastPin_ < interval) {
        return false;
    }
    lastPin_ = now;
    return true;
}

// Drift is checked first, so a pointer still within tolerance does not use up the interval.
bool PointerPinRule::admits(StageVector pointer, StageVector parkedAt, MonotonicInstant now) noexcept {
    if (!hasDrifted(pointer, parkedAt)) {
        return false;
    }
    return admits(now);
}

bool PointerPinRule::hasDrifted(StageVector a, StageVector from) noexcept {
    return std::hypot(a.x - from.x, a.y - from.y) > tolerance;
}

StageVector PointerPinRule::holdPoint(StageVector point, const StageRect& rect) noexcept {
    // min after max: with a rectangle narrower than twice the inset the upper bound wins.
    return {std::min(std::max(point.x, rect.x + edgeInset), rect.maxX() - edgeInset),
            std::min(std::max(point.y, rect.y + edgeInset), rect.maxY() - edgeInset)};
}

bool PointerPinRule::isOnEdgeBand(StageVector p, const StageRect& rect,
                                  const std::function<bool(StageVector)>& isOnAScreen) {
    // h differs from p on an axis when p lies within the inset or outside. With x from 0 to 100,
    // p.x = 95 gives h.x = 92, so the screen test probes x = 100, just past the edge.
    const StageVector h = holdPoint(p, rect);
    // The upper bound is one point short of maxX(), which itself already counts as beyond the
    // rectangle.
    const double cx = std::min(std::max(p.x, rect.x), rect.maxX() - 1);
    const double cy = std::min(std::max(p.y, rect.y), rect.maxY() - 1);
    if (p.x < h.x && !isOnAScreen({rect.x - 1, cy})) {
        return true;
    }
    if (p.x > h.x && !isOnAScreen({rect.maxX(), cy})) {
        return true;
    }
    if (p.y < h.y && !isOnAScreen({cx, rect.y - 1})) {
        return true;
    }
    if (p.y > h.y && !isOnAScreen({cx, rect.maxY()})) {
        return true;
    }
    return false;
}

} // namespace ov
