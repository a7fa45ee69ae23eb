/*
 * Turns environment changes into the instant of the next panel read, from the latest change and
 * the start of a running transition; it schedules nothing, so the caller must ask again when a
 * read comes due.
 */
#include "rendering/panel/SettledPanelReading.h"

namespace ov::rendering {

void SettledPanelReading::transitionStarted(MonotonicInstant at) noexcept {
    transitionStart_ = at;
    lastChange_ = at;
}

void SettledPanelReading::transitionEnded(MonotonicInstant at) noexcept {
    transitionStart_.reset();
    lastChange_ = at;
}

std::optional<MonotonicInstant> SettledPanelReading::changed(MonotonicInstant at, bool isLiveResizing,
                                                             bool hasFacts) noexcept {
    lastChange_ = at;
    if (isLiveResizing) {
        return std::nullopt;
    }
    if (transitionStart_) {
        return *transitionStart_ + transitionSettle;
    }
    return hasFacts ? at + changeSettle : at;
}

std::optional<MonotonicInstant> SettledPanelReading::postponement(MonotonicInstant at, bool hasFacts) const noexcept {
    if (transitionStart_ && at < *transitionStart_ + transitionSettle) {
        return *transitionStart_ + transitionSettle;
    }
    // Every change moves lastChange_: a read set for 10.3 s by a change at 10.0 s moves to 10.5 s
    // after another at 10.2 s.
    if (lastChange_ && hasFacts && at < *lastChange_ + changeSettle) {
        return *lastChange_ + changeSettle;
    }
    return std::nullopt;
}

} // namespace ov::rendering
