/*
 * Keeps pauses in call order, with only the last one ever open; repeated pauses or resumes change
 * nothing, and recording time is found by subtracting paused stretches.
 */
#include "computer/core/capture/PauseClock.h"

#include <algorithm>

namespace ov::computer {

void PauseClock::pause(TimeSpan at) {
    if (!isPaused()) {
        pauses_.push_back({at, std::nullopt});
    }
}

void PauseClock::resume(TimeSpan at) noexcept {
    if (isPaused()) {
        pauses_.back().end = std::max(at, pauses_.back().start);
    }
}

TimeSpan PauseClock::runningTime(TimeSpan at) const noexcept {
    auto running = at;
    for (const auto& pause : pauses_) {
        if (pause.start < at) {
            // A pause open or ending after `at` counts only up to it: for a pause from 10 to 20,
            // time 15 gives 10 and 25 gives 15.
            const auto end = !pause.end || *pause.end > at ? at : *pause.end;
            running = running - (end - pause.start);
        }
    }
    return running;
}

std::optional<TimeSpan> PauseClock::shifted(TimeSpan at) const noexcept {
    for (const auto& pause : pauses_) {
        if (pause.start <= at && (!pause.end || at < *pause.end)) {
            return std::nullopt;
        }
    }
    return runningTime(at);
}

} // namespace ov::computer
