/*
 * Works out plane shapes and distances from points alone, with no stored state, so the functions
 * can be called in any order. The drag functions take the fixed start and the moving end and
 * return a corrected end point. The outline and smoothing functions build new point lists and
 * leave their input untouched. Degenerate input, such as an empty list or a zero-length arrow,
 * gives an empty or neutral result instead of a division by zero.
 */
#include "computer/core/capture/MarkupGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace ov::computer::MarkupGeometry {

namespace {
constexpr double thinning = 2;

// A negative `scale` steps backwards along `b`, which is how the arrow finds its head base and its
// second side.
PointLocation plus(const PointLocation& a, const PointLocation& b, double scale = 1) noexcept {
    return {a.x + b.x * scale, a.y + b.y * scale};
}
} // namespace

PointRect boundingBox(std::span<const PointLocation> points) noexcept {
    if (points.empty()) {
        return {};
    }
    double minX = points.front().x;
    double minY = points.front().y;
    double maxX = minX;
    double maxY = minY;
    for (const auto& p : points) {
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    }
    return {{minX, minY}, {maxX - minX, maxY - minY}};
}

double distanceToPolyline(const PointLocation& point, std::span<const PointLocation> polyline) noexcept {
    if (polyline.empty()) {
        return std::numeric_limits<double>::infinity();
    }
    if (polyline.size() == 1) {
        return point.distance(polyline.front());
    }
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i + 1 < polyline.size(); ++i) {
        const auto& a = polyline[i];
        const PointLocation d{polyline[i + 1].x - a.x, polyline[i + 1].y - a.y};
        // This is the squared length, which is what the projection below divides by, so no root is
        // needed. For a segment from (0, 0) to (10, 0) and the point (4, 3), t is 40 / 100 = 0.4,
        // the nearest point is (4, 0) and the distance 3.
        const double length = d.x * d.x + d.y * d.y;
        double t = 0;
        // Two equal neighbouring points have no direction; t stays 0 and the distance is taken to
        // that point.
        if (length != 0) {
            t = ((point.x - a.x) * d.x + (point.y - a.y) * d.y) / length;
            t = t > 0 ? std::min(t, 1.0) : 0;
        }
        best = std::min(best, point.distance(plus(a, d, t)));
    }
    return best;
}

PointLocation squared(const PointLocation& from, const PointLocation& to) noexcept {
    const double dx = to.x - from.x;
    const double dy = to.y - from.y;
    // The longer side wins and each axis keeps its own direction: a drag from (0, 0) to (3, -8)
    // becomes (8, -8). A zero offset counts as positive.
    const double side = std::max(std::abs(dx), std::abs(dy));
    return {from.x + (dx < 0 ? -side : side), from.y + (dy < 0 ? -side : side)};
}

PointLocation snapped45(const PointLocation& from, const PointLocation& to) noexcept {
    const double dx = to.x - from.x;
    const double dy = to.y - from.y;
    const double quarter = std::numbers::pi / 4;
    const double angle = std::round(std::atan2(dy, dx) / quarter) * quarter;
    // The drag is projected onto the snapped direction, so its length shrinks unless it was
    // already aligned. From (0, 0) to (10, 8) the angle of about 39 degrees snaps to 45 and the
    // end becomes (9, 9).
    const double length = dx * std::cos(angle) + dy * std::sin(angle);
    return {from.x + std::cos(angle) * length, from.y + std::sin(angle) * length};
}

std::vector<PointLocation> arrowOutline(const PointLocation& tail, const PointLocation& tip, double stroke) {
    const double length = tail.distance(tip);
    // Written as a negation so that a length that is not a number is turned away too.
    if (!(length > 0)) {
        return {};
    }
    const PointLocation u{(tip.x - tail.x) / length, (tip.y - tail.y) / length};
    const PointLocation n{-u.y, u.x};
    // A short arrow is all head: at stroke 4 the head wants 24, but with a length of 10 it gets 10
    // and its base falls on the tail.
    const double head = std::min(length, arrowHeadLength(stroke));
    const auto base = plus(tip, u, -head);
    // The corners run up one side to the tip and back down the other, so joining them in order
    // gives a closed outline that does not cross itself.
    return {plus(tail, n, 0.2 * stroke), plus(base, n, 0.75 * stroke), plus(base, n, 0.45 * head), tip,
            plus(base, n, -0.45 * head), plus(base, n, -0.75 * stroke), plus(tail, n, -0.2 * stroke)};
}

std::vector<PointLocation> smoothed(std::span<const PointLocation> points, int segments) {
    std::vector<PointLocation> kept;
    for (const auto& p : points) {
        if (kept.empty() || p.distance(kept.back()) >= thinning) {
            kept.push_back(p);
        }
    }
    // The last kept point is moved, not followed by another, so the final gap may differ from the
    // thinning distance.
    if (kept.size() >= 2 && !(kept.back() == points.back())) {
        kept.back() = points.back();
    }
    if (kept.size() < 3 || segments < 1) {
        return kept;
    }
    const auto k = kept.size();
    std::vector<PointLocation> result;
    result.reserve(1 + (k - 1) * static_cast<std::size_t>(segments));
    result.push_back(kept.front());
    for (std::size_t i = 0; i + 1 < k; ++i) {
        // The first and last spans lack an outer neighbour, so the end point itself stands in for
        // it.
        const auto& p0 = kept[i == 0 ? 0 : i - 1];
        const auto& p1 = kept[i];
        const auto& p2 = kept[i + 1];
        const auto& p3 = kept[std::min(i + 2, k - 1)];
        // Starts at 1 because the span's first point is already in the result. At t = 1 the
        // formula reduces to p2, so the curve passes through the kept points; 5 of them with 8
        // segments give 1 + 4 * 8 = 33 points.
        for (int j = 1; j <= segments; ++j) {
            const double t = static_cast<double>(j) / segments;
            const double t2 = t * t;
            const double t3 = t2 * t;
            const auto at = [&](double a0, double a1, double a2, double a3) {
                return 0.5 * (2 * a1 + (a2 - a0) * t + (2 * a0 - 5 * a1 + 4 * a2 - a3) * t2 +
                              (3 * a1 - a0 - 3 * a2 + a3) * t3);
            };
            result.push_back({at(p0.x, p1.x, p2.x, p3.x), at(p0.y, p1.y, p2.y, p3.y)});
        }
    }
    return result;
}

} // namespace ov::computer::MarkupGeometry
