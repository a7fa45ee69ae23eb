#pragma once

#include "core/input/detail/BoundedList.h"
#include "core/time/MonotonicInstant.h"
#include "core/time/TimeSpan.h"

#include <cstddef>
#include <optional>

namespace ov {

struct CursorSample;

/// Learns how late cursor samples arrive (the floor) and how much that varies (the jitter), and
/// picks the instant of the path to show at each display refresh. The played time never runs
/// backwards and catches up at between half and twice real speed. Holds at most 64 latenesses
/// inline; noting sorts at most 64 values on the stack.
class CursorPlayoutClock {
public:
    static constexpr std::size_t latenessesKept = 64;
    static constexpr TimeSpan smallestJitter = TimeSpan(4'000'000);

    CursorPlayoutClock() = default;

    void note(const CursorSample& sample);
    MonotonicInstant renderTime(MonotonicInstant now, TimeSpan delay);

    /// Forgets the previous refresh, so the next render time is not held back by the catch-up
    /// limits (used after the cursor came to rest or a new path started).
    void clearLastRefresh() noexcept { lastRefresh_.reset(); }

    std::span<const TimeSpan> latenesses() const noexcept { return latenesses_.view(); }
    const std::optional<TimeSpan>& notedOffset() const noexcept { return notedOffset_; }
    TimeSpan floor() const noexcept { return floor_; }
    TimeSpan jitter() const noexcept { return jitter_; }
    const std::optional<MonotonicInstant>& lastRefresh() const noexcept { return lastRefresh_; }
    const std::optional<MonotonicInstant>& lastRender() const noexcept { return lastRender_; }
    /// Whether any sample has been noted since the clock was made.
    bool hasNoted() const noexcept { return !latenesses_.empty(); }

    bool operator==(const CursorPlayoutClock&) const = default;

private:
    inputdetail::BoundedList<TimeSpan, latenessesKept> latenesses_;
    std::optional<TimeSpan> notedOffset_;
    TimeSpan floor_ = TimeSpan::zero;
    TimeSpan jitter_ = smallestJitter;
    std::optional<MonotonicInstant> lastRefresh_;
    std::optional<MonotonicInstant> lastRender_;
};

} // namespace ov
