/*
 * Computes where floating panels go around a rectangle, in coordinates where y grows downward.
 * Both placements try the spots outside the rectangle in a fixed order, take the first with room,
 * and fall back to a spot inside it. The functions are pure: sizes and rectangles come in, a
 * placed rectangle goes out.
 */
#include "computer/core/capture/ChromePlacement.h"

#include <algorithm>

namespace ov::computer {

namespace {
// The upper limit first and the lower last, so a panel larger than the bounds sits at their start.
double pushedInto(double value, double low, double high) noexcept {
    // With bounds from 0 to 100 and a panel 120 wide, high is -20 and the result is 0. Swapping
    // the two limits would give -20 and cut off the panel's start.
    return std::max(low, std::min(high, value));
}
} // namespace

namespace ChromePlacement {

PlacedBar bar(const PointRect& c, const PointExtent& size, const PointRect& b) noexcept {
    // The bar lines up with the crop's right edge and slides only as far as the bounds require.
    const double x = pushedInto(c.maxX() - size.width, b.origin.x, b.maxX() - size.width);
    // Touching the edge still counts as room: a crop ending at 700 and a bar 40 high need 748,
    // which fits bounds ending at 750.
    if (c.maxY() + gap + size.height <= b.maxY()) {
        return {{{x, c.maxY() + gap}, size}, BarSide::below};
    }
    if (c.origin.y - gap - size.height >= b.origin.y) {
        return {{{x, c.origin.y - gap - size.height}, size}, BarSide::above};
    }
    return {{{x, pushedInto(c.maxY() - gap - size.height, b.origin.y, b.maxY() - size.height)}, size},
            BarSide::inside};
}

Layout layout(const PointRect& c, const PointExtent& column, const PointExtent& barSize, const PointRect& b) noexcept {
    const double y = pushedInto(c.origin.y, b.origin.y, b.maxY() - column.height);
    double x = 0;
    // Stays as it is when neither side has room; the last branch sets only the position.
    ColumnSide side = ColumnSide::inside;
    if (c.maxX() + gap + column.width <= b.maxX()) {
        x = c.maxX() + gap;
        side = ColumnSide::right;
    } else if (c.origin.x - gap - column.width >= b.origin.x) {
        x = c.origin.x - gap - column.width;
        side = ColumnSide::left;
    } else {
        x = pushedInto(c.maxX() - gap - column.width, b.origin.x, b.maxX() - column.width);
    }
    const auto placedBar = bar(c, barSize, b);
    return {{{x, y}, column}, side, placedBar.rect, placedBar.side};
}

} // namespace ChromePlacement

namespace RecordingControlsPlacement {

namespace {
constexpr double controlsGap = 8.0;

bool fitsIn(const PointRect& r, const PointRect& s) noexcept {
    return s.origin.x <= r.origin.x && r.maxX() <= s.maxX() && s.origin.y <= r.origin.y && r.maxY() <= s.maxY();
}
} // namespace

PointRect frame(const PointExtent& panel, const PointRect& a, std::int64_t screen,
                std::span<const PointRect> screens) noexcept {
    const double w = panel.width;
    const double h = panel.height;
    if (screen < 0 || static_cast<std::size_t>(screen) >= screens.size()) {
        // Without a known screen there is nothing to clamp to, so the panel may extend past the
        // area.
        return {{a.origin.x + a.size.width / 2 - w / 2, a.maxY() - controlsGap - h}, panel};
    }
    const auto& s = screens[static_cast<std::size_t>(screen)];
    const double cx = pushedInto(a.origin.x + a.size.width / 2 - w / 2, s.origin.x, s.maxX() - w);
    const double cy = pushedInto(a.origin.y + a.size.height / 2 - h / 2, s.origin.y, s.maxY() - h);
    // In order of preference: below, above, right, left. Each is clamped along one axis only, so
    // the fit test must still check the other.
    const PointRect candidates[] = {
        {{cx, a.maxY() + controlsGap}, panel},
        {{cx, a.origin.y - controlsGap - h}, panel},
        {{a.maxX() + controlsGap, cy}, panel},
        {{a.origin.x - controlsGap - w, cy}, panel},
    };
    for (const auto& candidate : candidates) {
        if (fitsIn(candidate, s)) {
            return candidate;
        }
    }
    // The first other screen in list order is taken, without checking that the panel fits there.
    for (std::size_t i = 0; i < screens.size(); ++i) {
        if (i != static_cast<std::size_t>(screen)) {
            const auto& o = screens[i];
            return {{o.origin.x + o.size.width / 2 - w / 2, o.maxY() - otherScreenLift - h}, panel};
        }
    }
    // Only the part of the area on its screen counts, and its size is floored at zero when they do
    // not overlap.
    const PointLocation near{std::max(a.origin.x, s.origin.x), std::max(a.origin.y, s.origin.y)};
    const PointExtent visible{std::max(0.0, std::min(a.maxX(), s.maxX()) - near.x),
                              std::max(0.0, std::min(a.maxY(), s.maxY()) - near.y)};
    const double x = near.x + visible.width / 2 - w / 2;
    const double y = near.y + visible.height - controlsGap - h;
    return {{pushedInto(x, s.origin.x, s.maxX() - w), pushedInto(y, s.origin.y, s.maxY() - h)}, panel};
}

} // namespace RecordingControlsPlacement

} // namespace ov::computer
