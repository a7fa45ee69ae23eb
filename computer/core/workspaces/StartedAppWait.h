#pragma once

#include "core/time/MonotonicInstant.h"
#include "core/time/TimeSpan.h"

#include <cstdint>
#include <optional>

namespace ov::computer {

/// When a restore stops waiting for the windows of the applications it started: every saved
/// window has an open one, or their number has stood still for a second after the first appeared,
/// or no window appeared within thirty seconds.
class StartedAppWait {
public:
    static constexpr TimeSpan readInterval{100'000'000};
    static constexpr TimeSpan quiet{1'000'000'000};
    static constexpr TimeSpan giveUp{30'000'000'000};

    explicit StartedAppWait(MonotonicInstant startedAt) noexcept : start_(startedAt) {}

    /// Records the count even on the call that ends the wait.
    bool isDone(std::int64_t windows, std::int64_t emptySpots, MonotonicInstant now) noexcept;

    MonotonicInstant start() const noexcept { return start_; }

    friend bool operator==(const StartedAppWait&, const StartedAppWait&) = default;

private:
    MonotonicInstant start_;
    std::int64_t windowCount_ = 0;
    std::optional<MonotonicInstant> countSince_;
};

} // namespace ov::computer
