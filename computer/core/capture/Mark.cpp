/*
 * Answers the geometric questions about a drawn mark: what it covers, whether a point hits it, and
 * how it looks after a move or a drag. The tool decides how the points are read, and the box, the
 * half width and the handles are derived from them on each call, so nothing needs refreshing when
 * the points change. Moving and dragging return a changed copy and leave the original alone.
 */
#include "computer/core/capture/Mark.h"

#include "computer/core/capture/MarkupGeometry.h"

#include <cmath>

namespace ov::computer {

namespace {
// Text is left out although it has a box, so it gets no corner handles and cannot be resized by
// dragging.
bool isCornerBoxed(MarkupTool tool) noexcept {
    return tool == MarkupTool::rectangle || tool == MarkupTool::oval || tool == MarkupTool::pixelate;
}
PointRect grown(const PointRect& rect, double amount) noexcept {
    return rect.insetBy(-amount);
}
} // namespace

bool Mark::hasBox() const noexcept {
    return tool == MarkupTool::text || isCornerBoxed(tool);
}

PointRect Mark::box() const noexcept {
    return points.empty() ? PointRect{} : PointRect::spanning(points.front(), points.back());
}

double Mark::halfWidth() const noexcept {
    const double stroke = style.size.stroke();
    switch (tool) {
    case MarkupTool::arrow:
        // An arrow is widest at its head, so the head and not the shaft sets the reach for
        // painting and hits.
        return 0.45 * MarkupGeometry::arrowHeadLength(stroke);
    case MarkupTool::highlighter:
        return style.size.highlighterWidth() / 2;
    default:
        return stroke / 2;
    }
}

PointRect Mark::bounds() const noexcept {
    if (tool == MarkupTool::steps && !points.empty()) {
        const double r = style.size.badgeDiameter() / 2 + 1;
        const auto& c = points.front();
        return {{c.x - r, c.y - r}, {2 * r, 2 * r}};
    }
    const auto base = hasBox() ? box() : MarkupGeometry::boundingBox(points);
    // The extra unit is a margin around the stroke; a stroke of 4 grows the box by 3 on each side.
    return grown(base, halfWidth() + 1);
}

std::vector<PointLocation> Mark::handles() const {
    if (isCornerBoxed(tool)) {
        const auto b = box();
        // The order runs around the box, which dragging relies on to find the opposite corner.
        return {b.origin, {b.maxX(), b.origin.y}, {b.maxX(), b.maxY()}, {b.origin.x, b.maxY()}};
    }
    if (tool == MarkupTool::arrow || tool == MarkupTool::line) {
        return points;
    }
    return {};
}

bool Mark::contains(const PointLocation& p, double tolerance) const noexcept {
    const double reach = halfWidth() + tolerance;
    switch (tool) {
    case MarkupTool::text:
    case MarkupTool::pixelate:
        return grown(box(), tolerance).contains(p);
    case MarkupTool::rectangle: {
        const auto inner = box().insetBy(reach);
        // Only a band along the outline is hit, so marks under the middle stay reachable. When the
        // box is too small to leave an inner part, all of it counts.
        return grown(box(), reach).contains(p) && !(!inner.isEmpty() && inner.contains(p));
    }
    case MarkupTool::oval: {
        const auto b = box();
        const double hw = std::abs(b.size.width) / 2;
        const double hh = std::abs(b.size.height) / 2;
        const PointLocation c{b.origin.x + hw, b.origin.y + hh};
        // The floor keeps a flat oval from dividing by zero.
        const double rx = std::max(hw, 0.5);
        const double ry = std::max(hh, 0.5);
        const double q = std::hypot((p.x - c.x) / rx, (p.y - c.y) / ry);
        // On the outline q is 1, so this estimates the distance to it. With radii 50 and 20, the
        // centre gives 20 and misses a reach of 6.
        return std::min(rx, ry) * std::abs(q - 1) <= reach;
    }
    case MarkupTool::steps:
        return !points.empty() && p.distance(points.front()) <= tolerance + style.size.badgeDiameter() / 2;
    case MarkupTool::select:
    case MarkupTool::arrow:
    case MarkupTool::line:
    case MarkupTool::pencil:
    case MarkupTool::highlighter:
        return MarkupGeometry::distanceToPolyline(p, points) <= reach;
    }
    return false;
}

Mark Mark::moved(double dx, double dy) const {
    auto copy = *this;
    for (auto& point : copy.points) {
        point = point.offset(dx, dy);
    }
    return copy;
}

Mark Mark::dragging(std::int64_t handle, const PointLocation& to, bool constrained) const {
    auto copy = *this;
    if (isCornerBoxed(tool)) {
        if (handle < 0 || handle > 3) {
            return copy;
        }
        const auto corners = handles();
        // The opposite corner stays put: dragging handle 1 anchors corner 3. The new mark keeps
        // just these two points.
        const auto anchor = corners[static_cast<std::size_t>((handle + 2) % 4)];
        copy.points = {anchor, constrained ? MarkupGeometry::squared(anchor, to) : to};
        return copy;
    }
    if ((tool == MarkupTool::arrow || tool == MarkupTool::line) && points.size() == 2 && (handle == 0 || handle == 1)) {
        const auto& other = points[static_cast<std::size_t>(1 - handle)];
        copy.points[static_cast<std::size_t>(handle)] = constrained ? MarkupGeometry::snapped45(other, to) : to;
    }
    return copy;
}

std::unordered_map<std::int64_t, std::int64_t> stepNumbers(std::span<const Mark> marks) {
    std::unordered_map<std::int64_t, std::int64_t> numbers;
    for (const auto& mark : marks) {
        if (mark.tool == MarkupTool::steps) {
            // The size is read before the insertion, so the first badge gets 1. Badges 7 and 4
            // with an arrow between them become 1 and 2.
            const auto next = static_cast<std::int64_t>(numbers.size()) + 1;
            numbers[mark.id] = next;
        }
    }
    return numbers;
}

const Mark* markAt(std::span<const Mark> marks, const PointLocation& point, double tolerance) noexcept {
    // Later marks are drawn on top, so the search runs backwards. The returned pointer refers into
    // the caller's marks and lasts only as long as they do.
    for (auto it = marks.rbegin(); it != marks.rend(); ++it) {
        if (it->contains(point, tolerance)) {
            return &*it;
        }
    }
    return nullptr;
}

} // namespace ov::computer
