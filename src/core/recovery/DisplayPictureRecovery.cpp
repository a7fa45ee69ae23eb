/*
 * Limits how often a stand-alone picture is requested and holds back dependent frames until one
 * arrives. Flushes, overlay resets and due checks all go through requestIfAllowed, which shares
 * one time stamp; a new connection only starts its grace period. The caller must call checkDue
 * after the returned delay, or a postponed request is never sent.
 */
#include "core/recovery/DisplayPictureRecovery.h"

#include "core/common/HashCombine.h"

namespace ov {

PictureRequestDecision DisplayPictureRecovery::requestIfAllowed(MonotonicInstant now) {
    if (lastRequestAt) {
        const TimeSpan elapsed = now - *lastRequestAt;
        // With 0.4 s elapsed the request is refused and the next check comes in 0.6 s.
        if (elapsed < requestInterval) { // also when the clock reads before the last request
            return {false, requestInterval - elapsed};
        }
    }
    lastRequestAt = now;
    // Sending settles the overlay's debt, whereas the wait for a stand-alone frame ends only in
    // frameArrived, so only that wait needs another check.
    owesOverlayPicture = false;
    return {true, isAwaitingStandAloneFrame ? std::optional(requestInterval) : std::nullopt};
}

PictureRequestDecision DisplayPictureRecovery::connectionStarted(MonotonicInstant now) {
    isAwaitingStandAloneFrame = true;
    connectionGraceEndsAt = now + requestInterval;
    return {false, requestInterval};
}

PictureRequestDecision DisplayPictureRecovery::layerFlushed(MonotonicInstant now) {
    isAwaitingStandAloneFrame = true;
    // A flush ends the grace period, so a request may go out at once.
    connectionGraceEndsAt.reset();
    return requestIfAllowed(now);
}

PictureRequestDecision DisplayPictureRecovery::overlayReset(MonotonicInstant now) {
    owesOverlayPicture = true;
    return requestIfAllowed(now);
}

PictureRequestDecision DisplayPictureRecovery::checkDue(MonotonicInstant now) {
    if (!isAwaitingStandAloneFrame && !owesOverlayPicture) {
        return PictureRequestDecision::idle();
    }
    if (connectionGraceEndsAt && now < *connectionGraceEndsAt) {
        return {false, *connectionGraceEndsAt - now};
    }
    connectionGraceEndsAt.reset();
    return requestIfAllowed(now);
}

FrameAcceptance DisplayPictureRecovery::frameArrived(bool standsAlone) {
    if (!isAwaitingStandAloneFrame) {
        return FrameAcceptance::present;
    }
    if (!standsAlone) {
        return FrameAcceptance::drop;
    }
    isAwaitingStandAloneFrame = false;
    connectionGraceEndsAt.reset();
    return FrameAcceptance::present;
}

} // namespace ov

std::size_t std::hash<ov::DisplayPictureRecovery>::operator()(const ov::DisplayPictureRecovery& r) const noexcept {
    return ov::hashValues(r.isAwaitingStandAloneFrame, r.owesOverlayPicture, r.lastRequestAt, r.connectionGraceEndsAt);
}
