/*
 * Converts frames to fractions of a screen and back. `unitRect` divides by the screen's size;
 * `frame` multiplies by it through `points`, then fits the result to the screen.
 */
#include "computer/core/workspaces/WorkspaceGeometry.h"

#include "core/time/Saturating.h"

#include <algorithm>
#include <cmath>

namespace ov::computer::WorkspaceGeometry {

namespace {

constexpr double unitLimit = 16;

double divisor(std::int64_t length) noexcept {
    return length >= 2 ? static_cast<double>(length) : 1.0;
}

std::int64_t points(double unit, std::int64_t length) noexcept {
    // Tested first because `std::clamp` lets a NaN through and would turn an infinity into 16
    // screens.
    if (!std::isfinite(unit)) {
        return 0;
    }
    // Rounds halves away from zero and saturates a product past the 64-bit range.
    return saturatingInt64(static_cast<double>(length) * std::clamp(unit, -unitLimit, unitLimit));
}

} // namespace

UnitRect unitRect(const DesktopRect& window, const DesktopRect& screen) noexcept {
    const double sw = divisor(screen.size.width);
    const double sh = divisor(screen.size.height);
    // A window at x 600 on a screen that starts at 100 and is 1000 wide gives 0.5; one left of the
    // screen gives a negative fraction.
    return {static_cast<double>(subtractingSaturating(window.origin.x, screen.origin.x)) / sw,
            static_cast<double>(subtractingSaturating(window.origin.y, screen.origin.y)) / sh,
            static_cast<double>(window.size.width) / sw, static_cast<double>(window.size.height) / sh};
}

DesktopRect frame(const UnitRect& unit, const DesktopRect& screen) noexcept {
    const auto dx = points(unit.x, screen.size.width);
    const auto dy = points(unit.y, screen.size.height);
    const auto width = std::min(points(unit.width, screen.size.width), screen.size.width);
    const auto height = std::min(points(unit.height, screen.size.height), screen.size.height);
    // The size is limited first, since the far edge depends on it. On a screen from 0 to 1000, x
    // 0.9 and width 0.3 give 900 and 300, and the window moves back to 700.
    const auto x = std::min(std::max(screen.origin.x, addingSaturating(screen.origin.x, dx)),
                            subtractingSaturating(screen.maxX(), width));
    const auto y = std::min(std::max(screen.origin.y, addingSaturating(screen.origin.y, dy)),
                            subtractingSaturating(screen.maxY(), height));
    return {{x, y}, {width, height}};
}

} // namespace ov::computer::WorkspaceGeometry
