#pragma once

#include "core/common/HashCombine.h"
#include "core/time/FrameRate.h"
#include "core/time/MonotonicInstant.h"
#include "core/time/RefreshRate.h"
#include "core/time/TimeSpan.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace ov {

/// Holds captured frames to a target rate on a grid of deadlines. The grid keeps its phase: a late frame
/// does not push later deadlines back, and a frame up to `tolerance` early counts as on time. An inactive
/// limiter (target at or above the capture rate) admits everything but still carries an interval, which
/// the replay delay and the capture interval use.
class FrameLimiter {
public:
    static constexpr TimeSpan tolerance{500'000};
    static constexpr RefreshRate fallbackRate{60};
    /// Rates are held at or below this so that every interval is at least 1 ns and nothing divides by 0.
    static constexpr std::int64_t highestRate = 1'000'000'000;

    FrameLimiter(FrameRate rate, RefreshRate captureRate) noexcept;

    FrameRate rate() const noexcept { return rate_; }
    FrameRate captureRate() const noexcept { return captureRate_; }
    bool isActive() const noexcept { return isActive_; }
    TimeSpan interval() const noexcept { return interval_; }
    std::optional<MonotonicInstant> nextDeadline() const noexcept { return nextDeadline_; }

    /// Whether a frame captured now may go on; an admission moves the deadline along the grid.
    bool admits(MonotonicInstant now) noexcept;
    /// For frames sent without asking (replays, still frames): keeps the grid in step with them.
    void recordAdmission(MonotonicInstant now) noexcept;
    /// The deadline `admits(at)` would leave, without changing anything; none when it would refuse.
    std::optional<MonotonicInstant> nextDue(MonotonicInstant ifAdmittedAt) const noexcept;
    /// The interval rounded up to whole milliseconds, at least 1 ms.
    TimeSpan replayDelay() const noexcept;
    /// The spacing of the screen's frames; the interval when the capture rate is unknown.
    TimeSpan captureInterval() const noexcept;
    void reset() noexcept { nextDeadline_.reset(); }

    friend bool operator==(const FrameLimiter&, const FrameLimiter&) = default;

private:
    MonotonicInstant firstDeadline(MonotonicInstant after, MonotonicInstant from) const noexcept;

    FrameRate rate_;
    FrameRate captureRate_;
    bool isActive_ = false;
    TimeSpan interval_;
    std::optional<MonotonicInstant> nextDeadline_;
};

} // namespace ov

template <>
struct std::hash<ov::FrameLimiter> {
    std::size_t operator()(const ov::FrameLimiter& l) const noexcept {
        return ov::hashValues(l.rate(), l.captureRate(), l.isActive(), l.interval(), l.nextDeadline().has_value(),
                              l.nextDeadline().value_or(ov::MonotonicInstant()));
    }
};
