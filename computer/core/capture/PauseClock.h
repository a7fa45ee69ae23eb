#pragma once

#include "core/time/TimeSpan.h"

#include <optional>
#include <vector>

namespace ov::computer {

/// The pauses of a screen recording, and the time in the finished recording (with the paused
/// stretches cut out) of a time on the capture clock. A pause covers its start but not its end.
class PauseClock {
public:
    bool isPaused() const noexcept { return !pauses_.empty() && !pauses_.back().end; }
    bool wasPaused() const noexcept { return !pauses_.empty(); }

    void pause(TimeSpan at);
    /// A resume before the pause's start closes it with no length.
    void resume(TimeSpan at) noexcept;

    TimeSpan runningTime(TimeSpan at) const noexcept;
    /// None for a time inside a pause.
    std::optional<TimeSpan> shifted(TimeSpan at) const noexcept;

    friend bool operator==(const PauseClock&, const PauseClock&) = default;

private:
    struct Pause {
        TimeSpan start;
        std::optional<TimeSpan> end;

        friend bool operator==(const Pause&, const Pause&) = default;
    };

    std::vector<Pause> pauses_;
};

} // namespace ov::computer
