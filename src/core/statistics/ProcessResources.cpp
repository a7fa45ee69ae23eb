/*
 * Tallies long intervals per window and turns two process readings into the cost of the period
 * between them.
 */
#include "core/statistics/ProcessResources.h"

#include "core/time/Saturating.h"

#include <limits>

namespace ov {

void LongIntervalTally::record(TimeSpan interval, std::optional<TimeSpan> endingAt) noexcept {
    if (interval.isNegative()) {
        return;
    }
    if (!summary.longest || interval > *summary.longest) {
        summary.longest = interval;
        // Replaced together with the longest interval, even by an empty value, so the end never
        // belongs to an earlier record.
        summary.longestEndedAt = endingAt;
    }
    // An interval of exactly 50 ms is not counted.
    if (interval > longThreshold) {
        summary.over50 = addingSaturating(summary.over50, std::int64_t{1});
    }
}

LongIntervalSummary LongIntervalTally::closeWindow() noexcept {
    const LongIntervalSummary closed = summary;
    summary = LongIntervalSummary{};
    return closed;
}

ProcessResources ProcessResources::between(const ProcessUsageSample& earlier, const ProcessUsageSample& later) noexcept {
    const TimeSpan elapsed = later.takenAt - earlier.takenAt;
    std::int64_t used = 0;
    if (__builtin_sub_overflow(later.cpuTime.nanoseconds(), earlier.cpuTime.nanoseconds(), &used)) {
        // Only an upward overflow can matter here: a downward one is below zero either way.
        used = earlier.cpuTime.nanoseconds() < 0 ? std::numeric_limits<std::int64_t>::max()
                                                 : std::numeric_limits<std::int64_t>::min();
    }
    double percent = 0.0;
    // Unless both are positive the figure stays 0, which also avoids dividing by zero. CPU time of
    // 3 s over 2 s elapsed gives 150.
    if (used > 0 && elapsed.nanoseconds() > 0) {
        percent = (static_cast<double>(used) / 1e9) / elapsed.seconds() * 100.0;
    }
    // Memory and lateness are taken from the later reading as they stand, not as differences.
    return ProcessResources{percent, later.residentMemory, later.mainQueueLateness};
}

} // namespace ov
