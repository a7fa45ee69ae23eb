/*
 * Computes capture areas from pointer positions, steps and bounds, and keeps no state between
 * calls. Pointer positions are clamped into the bounds before a rectangle is built from them.
 * Nudging is a move by a fixed step, and a resize that keeps its aspect but spills over the bounds
 * is shrunk and then passed through the same move.
 */
#include "computer/core/capture/SelectionGeometry.h"

#include <algorithm>
#include <cmath>

namespace ov::computer::SelectionGeometry {

PointLocation clamp(const PointLocation& point, const PointRect& bounds) noexcept {
    return {std::min(std::max(point.x, bounds.origin.x), bounds.maxX()),
            std::min(std::max(point.y, bounds.origin.y), bounds.maxY())};
}

PointRect dragged(const PointLocation& from, const PointLocation& to, bool square, const PointRect& bounds) noexcept {
    const auto start = clamp(from, bounds);
    auto end = clamp(to, bounds);
    if (square) {
        // A drag with no distance on an axis counts as positive, so a square dragged straight down
        // grows to the right.
        const double signX = start.x > end.x ? -1 : 1;
        const double signY = end.y < start.y ? -1 : 1;
        const double roomX = signX < 0 ? start.x - bounds.origin.x : bounds.maxX() - start.x;
        const double roomY = signY < 0 ? start.y - bounds.origin.y : bounds.maxY() - start.y;
        // The longer drag distance sets the side, cut to the room on both axes so that the start
        // corner stays put. In bounds of 100 by 60 at the origin, a drag from (10, 10) to (40, 90)
        // ends at (40, 60): distances 30 and 50, room 90 and 50, side 50.
        const double side =
            std::min({std::max(std::abs(end.x - start.x), std::abs(end.y - start.y)), roomX, roomY});
        end = {start.x + signX * side, start.y + signY * side};
    }
    return PointRect::spanning(start, end);
}

PointRect moved(const PointRect& rect, double dx, double dy, const PointRect& bounds) noexcept {
    // An area larger than the bounds is cut down first; otherwise the highest allowed origin below
    // would lie before the start of the bounds.
    const double width = std::min(rect.size.width, bounds.size.width);
    const double height = std::min(rect.size.height, bounds.size.height);
    return {{std::min(bounds.maxX() - width, std::max(rect.origin.x + dx, bounds.origin.x)),
             std::min(bounds.maxY() - height, std::max(rect.origin.y + dy, bounds.origin.y))},
            {width, height}};
}

PointRect nudged(const PointRect& rect, NudgeDirection direction, bool large, const PointRect& bounds) noexcept {
    // Vertical positions grow downwards, so up is the negative step.
    const double step = large ? largeNudge : nudge;
    switch (direction) {
    case NudgeDirection::left:
        return moved(rect, -step, 0, bounds);
    case NudgeDirection::right:
        return moved(rect, step, 0, bounds);
    case NudgeDirection::up:
        return moved(rect, 0, -step, bounds);
    case NudgeDirection::down:
        return moved(rect, 0, step, bounds);
    }
    return rect;
}

PointRect resized(const PointRect& rect, SelectionHandle handle, const PointLocation& to, bool keepsAspect,
                  const PointRect& bounds) noexcept {
    const auto q = clamp(to, bounds);
    const double x = rect.origin.x;
    const double y = rect.origin.y;
    const double w = rect.size.width;
    const double h = rect.size.height;
    double left = x;
    double top = y;
    double right = x + w;
    double bottom = y + h;
    if (movesLeft(handle)) {
        // The dragged edge stops one point short of the opposite one, so an area dragged past
        // itself does not flip over.
        left = std::min(q.x, right - 1);
    }
    if (movesTop(handle)) {
        top = std::min(q.y, bottom - 1);
    }
    if (movesRight(handle)) {
        right = std::max(q.x, left + 1);
    }
    if (movesBottom(handle)) {
        bottom = std::max(q.y, top + 1);
    }
    double width = right - left;
    double height = bottom - top;
    // The aspect needs two positive old sides; written as negations, the tests also turn away NaN.
    if (!keepsAspect || !(w > 0) || !(h > 0)) {
        return {{left, top}, {width, height}};
    }
    const double aspect = w / h;
    const bool sideways = handle == SelectionHandle::left || handle == SelectionHandle::right;
    const bool upright = handle == SelectionHandle::top || handle == SelectionHandle::bottom;
    if (sideways) {
        height = width / aspect;
        // A left or right handle lets the width lead, and the height changes equally above and
        // below the old vertical centre.
        top = y + h / 2 - height / 2;
    } else if (upright) {
        width = height * aspect;
        left = x + w / 2 - width / 2;
    } else {
        // At a corner, the side that changed by the larger factor leads: 100 by 50 dragged to 150
        // by 60 compares 1.5 with 1.2, so the height becomes 75.
        if (width / w >= height / h) {
            height = width / aspect;
        } else {
            width = height * aspect;
        }
        // The size may have changed since the edges were set, so left and top are worked out again
        // from the edges that must stay still.
        if (handle == SelectionHandle::topLeft || handle == SelectionHandle::bottomLeft) {
            left = right - width;
        }
        if (handle == SelectionHandle::topLeft || handle == SelectionHandle::topRight) {
            top = bottom - height;
        }
    }
    const double visibleHeight = std::min(bounds.maxY(), top + height) - std::max(top, bounds.origin.y);
    const double visibleWidth = std::max(0.0, std::min(bounds.maxX(), left + width) - std::max(left, bounds.origin.x));
    const PointRect shaped{{left, top}, {width, height}};
    if (!(visibleHeight > 0) || !(visibleWidth > 0)) {
        return shaped;
    }
    if (left >= bounds.origin.x && top >= bounds.origin.y && visibleWidth == width && visibleHeight == height) {
        return shaped;
    }
    // The largest size of the same aspect that fits the visible part: with aspect 2 and 100 by 30
    // visible, the width is min(60, 100) = 60 and the height 30.
    const double fittedWidth = std::min(visibleHeight * aspect, visibleWidth);
    const double fittedHeight = fittedWidth / aspect;
    const PointRect shrunk{{left + width / 2 - fittedWidth / 2, top + height / 2 - fittedHeight / 2},
                           {fittedWidth, fittedHeight}};
    // The shrunk area shares the centre of the unshrunk one and may still overhang; a move by zero
    // pushes it inside.
    return moved(shrunk, 0, 0, bounds);
}

} // namespace ov::computer::SelectionGeometry
