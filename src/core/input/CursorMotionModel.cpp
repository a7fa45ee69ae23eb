/*
 * Turns cursor samples into the point to draw at each refresh. receive feeds the path and the
 * playout clock; frame asks the clock for a render time slightly in the past and looks it up on
 * the path. When that time runs past the newest point, beyondPathPoint supplies a coasted or
 * resting point, and a later return to the path can start a glide that hides the jump.
 */
#include "core/input/CursorMotionModel.h"

#include <algorithm>
#include <cmath>

namespace ov {
namespace {

NormalizedPoint clampedToPicture(double x, double y) {
    return {std::clamp(x, 0.0, 1.0), std::clamp(y, 0.0, 1.0)};
}

} // namespace

// Leaves clock_ alone: receive has already replaced it or cleared its last refresh, so the new
// path is not held to the old one's pace.
void CursorMotionModel::startPath(const CursorSample& sample, NormalizedPoint point) {
    path_.emplace(point, sample.sampledAt, sample.isTimed());
    lastShown_.reset();
    glide_.reset();
    isOffPath_ = false;
}

void CursorMotionModel::receive(const CursorSample& sample) {
    newestPresence_ = sample.presence;
    newestArrival_ = sample.arrivedAt;
    if (!sample.presence.isVisible()) {
        path_.reset();
        lastShown_.reset();
        glide_.reset();
        isOffPath_ = false;
        // The learned latenesses stay, so the delay is already tuned when the cursor reappears
        // with the same offset.
        clock_.clearLastRefresh();
        return;
    }
    const NormalizedPoint point = *sample.presence.point();
    const bool hasNoted = clock_.hasNoted();
    const bool sameOffset = sample.mappedOffset == clock_.notedOffset();
    if (path_ && (!hasNoted || sameOffset)) {
        path_->add(point, sample.sampledAt);
    } else if (hasNoted && !sameOffset) {
        // A newly adopted clock estimate, or a switch between timed and untimed samples: the
        // old latenesses describe another time line.
        clock_ = CursorPlayoutClock();
        startPath(sample, point);
    } else {
        clock_.clearLastRefresh();
        startPath(sample, point);
    }
    // Noted last, because the tests above need the previous sample's offset and a replaced clock
    // must still learn this one.
    clock_.note(sample);
}

NormalizedPoint CursorMotionModel::beyondPathPoint(TimeSpan overrun, TimeSpan refreshPeriod) const {
    const NormalizedPoint newest = path_->newest().point;
    if (!policy_.bridgesStalls || !path_->isTimed() || !path_->isMoving()) {
        return newest;
    }
    const CursorPath::Velocity v = path_->velocity();
    if (overrun <= coastHeld) {
        // Ease out: grows like tau at first, its rate reaching zero at 60 ms where it is 0.04.
        const double tau = std::min(overrun, coastEase).seconds();
        // At 0.06 s this is 0.06 - 0.000216 / 0.0108 = 0.04, the factor used below. 0.0108 is 3 *
        // 0.06 * 0.06, so both numbers depend on coastEase.
        const double factor = tau - tau * tau * tau / 0.0108;
        return clampedToPicture(newest.x + v.x * factor, newest.y + v.y * factor);
    }
    const NormalizedPoint coasted = clampedToPicture(newest.x + v.x * 0.04, newest.y + v.y * 0.04);
    const TimeSpan span = refreshPeriod * fadeRefreshes;
    if (span <= TimeSpan::zero) {
        return newest;
    }
    // With a 10 ms refresh the fade lasts 30 ms, so an overrun of 135 ms gives 0.5, halfway back
    // to the newest point.
    const double g = (overrun - coastHeld).seconds() / span.seconds();
    if (g <= 0) {
        return coasted;
    }
    if (g >= 1) {
        return newest;
    }
    return {coasted.x + g * (newest.x - coasted.x), coasted.y + g * (newest.y - coasted.y)};
}

CursorMotionFrame CursorMotionModel::frame(MonotonicInstant now, TimeSpan refreshPeriod) {
    if (!newestPresence_.isVisible() || !path_) {
        return {CursorPresence::hidden(), true};
    }
    const TimeSpan longest = std::max(longestDelayFloor, refreshPeriod);
    // A jitter of 4 ms and a period of 8 ms give 12 ms. The cap is 17 ms, or one refresh period if
    // that is longer.
    const TimeSpan delay = std::min(std::max(clock_.jitter() + path_->samplePeriod(), shortestDelay), longest);

    // Read before renderTime, which overwrites it.
    const std::optional<MonotonicInstant> previousRender = clock_.lastRender();
    const MonotonicInstant t = clock_.renderTime(now, delay);
    const TimeSpan overrun = t - path_->newest().sampledAt;

    if (overrun <= TimeSpan::zero) {
        const NormalizedPoint p = path_->point(t);
        if (isOffPath_ && policy_.bridgesStalls && lastShown_ && previousRender) {
            // New samples may have changed the path at the previous render time; the distance to
            // what was drawn then is the jump to fade out.
            const NormalizedPoint was = path_->point(*previousRender);
            const double offsetX = lastShown_->x - was.x;
            const double offsetY = lastShown_->y - was.y;
            if (std::hypot(offsetX, offsetY) > smallestGlide) {
                glide_ = Glide{offsetX, offsetY, now};
            }
        }
        isOffPath_ = false;
        NormalizedPoint shown = p;
        if (glide_) {
            const TimeSpan elapsed = now - glide_->start;
            const TimeSpan span = refreshPeriod * fadeRefreshes;
            if (elapsed >= span) {
                glide_.reset();
            } else {
                const double f = span > TimeSpan::zero ? std::clamp(elapsed.seconds() / span.seconds(), 0.0, 1.0) : 1.0;
                shown = clampedToPicture(p.x + glide_->offsetX * (1 - f), p.y + glide_->offsetY * (1 - f));
            }
        }
        // Trimmed only after the lookup at the previous render time, which may need points older
        // than t.
        path_->forget(t);
        lastShown_ = shown;
        return {CursorPresence::visible(shown), false};
    }

    isOffPath_ = true;
    glide_.reset();
    const NormalizedPoint shown = beyondPathPoint(overrun, refreshPeriod);
    lastShown_ = shown;
    const bool settled = shown == path_->newest().point;
    // Without bridging the shown point is the newest one straight away, so this wait keeps
    // refreshes going between reports.
    const bool quiet = !newestArrival_ || (now - *newestArrival_) >= restAfterArrival;
    const bool atRest = settled && quiet;
    if (atRest) {
        clock_.clearLastRefresh();
    }
    return {CursorPresence::visible(shown), atRest};
}

} // namespace ov
