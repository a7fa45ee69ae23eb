/*
 * Chooses between the local echo and the computer's cursor by comparing the time of the last move
 * with the stillness span. Until that span ends, a local point is drawn in place of the computer's
 * cursor; afterwards the computer's state is shown and reconciliation() may name a point for this
 * Mac's pointer. The caller applies that point and reports it through warped(), which leaves the
 * time of the move alone.
 */
#include "core/input/LocalPointerEcho.h"

#include <algorithm>
#include <cmath>

namespace ov {

bool LocalPointerEcho::isMoving(MonotonicInstant now) const noexcept {
    return movedAt_ && (now - *movedAt_) < stillness;
}

std::optional<MonotonicInstant> LocalPointerEcho::settlesAt() const noexcept {
    if (!movedAt_) {
        return std::nullopt;
    }
    return *movedAt_ + stillness;
}

PointerMotion LocalPointerEcho::motion(const CursorPresence& computer, bool drawsCursor,
                                       MonotonicInstant now) const noexcept {
    if (!drawsCursor) {
        return PointerMotion::pointsOnly;
    }
    // Tested before visibility, so an echo in relative motion keeps that mode even while the
    // computer shows its cursor.
    if (isFollowingMotion()) {
        return PointerMotion::moves;
    }
    if (computer.isVisible()) {
        return PointerMotion::points;
    }
    return local() && isMoving(now) ? PointerMotion::points : PointerMotion::away;
}

CursorPresence LocalPointerEcho::shown(const CursorPresence& computer, MonotonicInstant now) const noexcept {
    if (const auto p = local(); p && isMoving(now)) {
        return CursorPresence::visible(*p);
    }
    return computer;
}

std::optional<NormalizedPoint> LocalPointerEcho::reconciliation(const CursorPresence& computer, double pictureWidth,
                                                                double pictureHeight,
                                                                MonotonicInstant now) const noexcept {
    if (!computer.isVisible() || isMoving(now) || !pointer_) {
        return std::nullopt;
    }
    const NormalizedPoint c = *computer.point();
    // A motion echo has no picture point to measure from, so the cursor itself is the target. This
    // return also keeps the dereference of local() below valid.
    if (pointer_->isMotion()) {
        return c;
    }
    const NormalizedPoint p = *pointer_->local();
    // Fractions are scaled to points first: in a picture 1000 points wide, an x difference of
    // 0.003 is 3 points, which exceeds 2 and yields c.
    const double distance = std::hypot((p.x - c.x) * pictureWidth, (p.y - c.y) * pictureHeight);
    if (distance > reconcileDistance) {
        return c;
    }
    return std::nullopt;
}

// Distance in points to the nearest edge, negative outside the picture. For (0.1, 0.5) in 1000 by
// 800 it is min(100, 400) = 100.
double LocalPointerEcho::depth(NormalizedPoint point, double pictureWidth, double pictureHeight) noexcept {
    return std::min(std::min(point.x, 1 - point.x) * pictureWidth, std::min(point.y, 1 - point.y) * pictureHeight);
}

} // namespace ov
