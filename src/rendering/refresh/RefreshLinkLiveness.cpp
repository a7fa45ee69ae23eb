/*
 * Judges a refresh link from instants its caller passes in; it reads no clock itself. `lastTick_`
 * answers whether the link ticks, while `lastSign_` is where silence is counted from. Patience
 * grows with each claimed remake until a tick or the end of a suspension sets it back.
 */
#include "rendering/refresh/RefreshLinkLiveness.h"

#include <algorithm>
#include <limits>

namespace ov::rendering {

namespace {

/// now − instant; an overflowing difference counts as the largest span.
TimeSpan elapsedSince(MonotonicInstant instant, MonotonicInstant now) { return now - instant; }

} // namespace

// Patience stays as it is, so a remade link that is silent too keeps backing off.
void RefreshLinkLiveness::linkDidStart(MonotonicInstant at) noexcept {
    lastTick_.reset();
    lastSign_ = at;
}

void RefreshLinkLiveness::linkDidResume(MonotonicInstant at) noexcept {
    // Without this, the pause would count as time without ticks. A link that never ticked still
    // does not count as ticking.
    if (lastTick_) {
        lastTick_ = at;
    }
    lastSign_ = at;
}

// `lastTick_` is left alone, so `needsRemakeAtWake` can still tell how old the last tick is.
void RefreshLinkLiveness::suspensionDidEnd(MonotonicInstant at) noexcept {
    if (lastSign_) {
        lastSign_ = at;
    }
    patience_ = firstPatience;
}

void RefreshLinkLiveness::tickDidArrive(MonotonicInstant at) noexcept {
    lastTick_ = at;
    lastSign_ = at;
    patience_ = firstPatience;
    isSilenceWarnedForGood_ = false;
}

bool RefreshLinkLiveness::isTicking(MonotonicInstant at) const noexcept {
    return lastTick_ && elapsedSince(*lastTick_, at) <= tickingWithin;
}

bool RefreshLinkLiveness::needsRemakeAtWake(bool isPaused, MonotonicInstant at) const noexcept {
    if (!lastTick_) {
        return true;
    }
    if (at < *lastTick_) {
        return false;
    }
    return elapsedSince(*lastTick_, at) > tickingWithin && !isPaused;
}

std::optional<RefreshLinkRemake> RefreshLinkLiveness::claimRemake(MonotonicInstant at) noexcept {
    if (!lastSign_) {
        return std::nullopt;
    }
    const TimeSpan silence = elapsedSince(*lastSign_, at);
    if (silence <= patience_) {
        return std::nullopt;
    }
    // Silence is counted anew from each claim. The claim made after more than 32 s raises patience
    // to min(64, 60) = 60 s and carries the last warning until a tick arrives.
    lastSign_ = at;
    patience_ = std::min(patience_ * 2, longestPatience);
    RefreshLinkRemake remake{silence, std::nullopt};
    if (!isSilenceWarnedForGood_) {
        const bool longest = patience_ == longestPatience;
        remake.warning = longest ? RefreshLinkRemake::Warning::reachedLongestPatience
                                 : RefreshLinkRemake::Warning::backingOff;
        isSilenceWarnedForGood_ = longest;
    }
    return remake;
}

} // namespace ov::rendering
