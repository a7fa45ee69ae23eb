/*
 * Guards one motion model and its ticking flag with a lock, so samples can arrive on one thread
 * while refreshes read positions on another. A sample turns ticking on; a frame at rest, a stop or
 * a reset turns it off.
 */
#include "rendering/cursor/CursorMotionInbox.h"

namespace ov::rendering {

bool CursorMotionInbox::receive(const CursorSample& sample) {
    return state_.withLock([&](State& s) {
        s.model.receive(sample);
        // The flag alone isn't enough, since ticks may have stopped coming. With the last tick or
        // ask at 10.0 s, a sample at 10.8 s returns false, but one at 11.2 s asks again.
        if (s.isTicking && s.lastTickOrAsk && sample.arrivedAt - *s.lastTickOrAsk <= ticksFlowWithin) {
            return false;
        }
        s.isTicking = true;
        s.lastTickOrAsk = sample.arrivedAt;
        return true;
    });
}

CursorMotionFrame CursorMotionInbox::frame(const RefreshTick& tick) {
    return state_.withLock([&](State& s) {
        const CursorMotionFrame frame = s.model.frame(tick.refresh, tick.period);
        s.lastTickOrAsk = tick.refresh;
        if (frame.isAtRest) {
            s.isTicking = false;
        }
        return frame;
    });
}

CursorPresence CursorMotionInbox::stopTicking() {
    return state_.withLock([](State& s) {
        s.isTicking = false;
        return s.model.newestPresence();
    });
}

void CursorMotionInbox::reset() {
    state_.withLock([](State& s) {
        s.model.reset();
        s.isTicking = false;
    });
}

bool CursorMotionInbox::isTicking() const {
    return state_.withLock([](const State& s) { return s.isTicking; });
}

} // namespace ov::rendering
