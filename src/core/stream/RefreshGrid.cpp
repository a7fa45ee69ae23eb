/*
 * Maps instants onto a display's refreshes and spaces picture hand-offs so that each gets a
 * refresh of its own where a short wait allows it. windows() sorts an instant by its distance from
 * the last refresh, and the plan compares that range with the refresh its previous hand-off
 * occupies. step() only reads the plan, so handedOff() must follow each real hand-off, or later
 * steps are judged by an older one.
 */
#include "core/stream/RefreshGrid.h"

#include "core/common/HashCombine.h"
#include "core/time/Saturating.h"

#include <algorithm>

namespace ov {

const LatchEdge LatchEdge::viewLink{TimeSpan::microseconds(std::int64_t{200}), TimeSpan::microseconds(std::int64_t{900})};
const LatchEdge LatchEdge::coreVideoLink{TimeSpan::microseconds(std::int64_t{100}),
                                         TimeSpan::microseconds(std::int64_t{600})};

std::optional<RefreshGrid> RefreshGrid::make(MonotonicInstant refresh, TimeSpan period) {
    if (period <= TimeSpan::zero) {
        return std::nullopt;
    }
    return RefreshGrid(refresh, period);
}

std::int64_t RefreshGrid::refreshNumber(MonotonicInstant instant) const {
    const std::int64_t offset = (instant - refresh_).nanoseconds();
    const std::int64_t period = period_.nanoseconds();
    std::int64_t quotient = offset / period;
    // Integer division rounds towards zero, so an inexact negative quotient is lowered to the
    // floor: with period 10, offset -1 gives 0 and becomes -1, while -10 is exact and stays -1.
    if (offset % period != 0 && offset < 0) {
        --quotient;
    }
    return quotient;
}

MonotonicInstant RefreshGrid::refreshInstant(std::int64_t refreshNumber) const {
    return refresh_ + period_ * refreshNumber;
}

// On a 10 ms grid starting at 0 with viewLink, 0.1 ms gives {0, 0}, 0.5 ms gives {0, 1} and 5 ms
// gives {1, 1}.
RefreshWindows RefreshGrid::windows(MonotonicInstant instant, const LatchEdge& latch) const {
    const std::int64_t d = refreshNumber(instant);
    const TimeSpan sinceRefresh = instant - refreshInstant(d);
    const std::int64_t next = addingSaturating(d, std::int64_t{1});
    if (sinceRefresh < latch.earliest) {
        return {d, d};
    }
    if (sinceRefresh < latch.latest) {
        return {d, next};
    }
    return {next, next};
}

MonotonicInstant RefreshGrid::opening(std::int64_t refreshNumber, const LatchEdge& latch) const {
    return refreshInstant(subtractingSaturating(refreshNumber, std::int64_t{1})) + latch.latest;
}

MonotonicInstant RefreshGrid::closing(std::int64_t refreshNumber, const LatchEdge& latch) const {
    return refreshInstant(refreshNumber) + latch.earliest;
}

MonotonicInstant RefreshGrid::glassRefresh(MonotonicInstant instant, const LatchEdge& latch) const {
    // A picture shows one refresh after the one that takes it, so 5 ms on a 10 ms grid from 0,
    // taken at 10 ms, gives 20 ms.
    return refreshInstant(addingSaturating(windows(instant, latch).upper, std::int64_t{1}));
}

MonotonicInstant RefreshGrid::firstRefresh(MonotonicInstant instant) const {
    return refreshInstant(addingSaturating(refreshNumber(instant), std::int64_t{1}));
}

std::optional<std::int64_t> RefreshHandOffPlan::previousOccupied(MonotonicInstant now, const RefreshGrid& grid,
                                                                 const LatchEdge& latch) const {
    // A hand-off after `now` (a clock mix-up) gives a negative span and still counts as recent.
    if (!last_ || now - last_->instant >= grid.period() * 2) {
        return std::nullopt;
    }
    const auto previous = grid.windows(last_->instant, latch);
    return last_->sharesWindow ? previous.lower : previous.upper;
}

RefreshHandOffPlan::Step RefreshHandOffPlan::step(MonotonicInstant now, const std::optional<RefreshGrid>& grid,
                                                  const LatchEdge& latch) const {
    if (!grid) {
        return HandOff{};
    }
    const auto [lo, hi] = grid->windows(now, latch);
    std::int64_t target = hi;
    if (const auto occupied = previousOccupied(now, *grid, latch)) {
        if (lo == hi && *occupied < lo) {
            return HandOff{};
        }
        // The window after the occupied one, but never before hi. On that 10 ms grid with
        // viewLink, a hand-off at 2 ms occupies 1, so at 5 ms the target is 2, which opens at 10.9
        // ms: a wait of 5.9 ms.
        target = std::max(addingSaturating(*occupied, std::int64_t{1}), hi);
    } else if (lo == hi) {
        return HandOff{};
    }
    const MonotonicInstant opens = grid->opening(target, latch);
    // Past the limit, sharing a refresh is accepted rather than more delay: at 4 ms the same wait
    // would be 6.9 ms.
    if (opens - now > longestWait) {
        return HandOff{};
    }
    return Wait{opens};
}

int RefreshHandOffPlan::handedOff(MonotonicInstant now, const std::optional<RefreshGrid>& grid,
                                  const LatchEdge& latch) {
    bool shares = false;
    if (grid) {
        if (const auto occupied = previousOccupied(now, *grid, latch)) {
            shares = *occupied >= grid->windows(now, latch).lower;
        }
    }
    // Stored last, because previousOccupied() above still needs the hand-off before this one.
    last_ = LastHandOff{now, shares};
    return shares ? 1 : 0;
}

} // namespace ov

std::size_t std::hash<ov::LatchEdge>::operator()(const ov::LatchEdge& latch) const noexcept {
    return ov::hashValues(latch.earliest, latch.latest);
}
std::size_t std::hash<ov::RefreshGrid>::operator()(const ov::RefreshGrid& grid) const noexcept {
    return ov::hashValues(grid.refresh(), grid.period());
}
std::size_t std::hash<ov::RefreshHandOffPlan>::operator()(const ov::RefreshHandOffPlan& plan) const noexcept {
    if (!plan.last_) {
        return 0;
    }
    std::size_t seed = 1;
    ov::hashInto(seed, plan.last_->instant);
    ov::hashInto(seed, plan.last_->sharesWindow);
    return seed;
}
