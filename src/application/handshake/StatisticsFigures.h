#pragma once

// The display's own statistics turned into the figures of the report it sends each computer.
// Counts are floored at 0 and real numbers are clamped before they become integers, so no figure
// can fail or wrap, whatever the pipelines measured.

#include "core/sound/DisplaySoundStatistics.h"
#include "core/statistics/DisplayStatistics.h"
#include "wire/control/StatisticsReport.h"

#include <cstdint>

namespace ov::figures {

/// A count; negative values become 0.
std::uint64_t count(std::int64_t value) noexcept;
/// A real number rounded to nearest (halves away from zero); 0, negative, infinite and not-a-number
/// values give 0, values of 2^64 or more give the largest unsigned 64-bit value.
std::uint64_t unsignedRounded(double value) noexcept;
/// A real number rounded to nearest (halves away from zero) and clamped to the signed 64-bit range;
/// not-a-number gives 0.
std::int64_t signedRounded(double value) noexcept;
/// Whole microseconds, truncated toward zero.
std::int64_t microseconds(TimeSpan span) noexcept;

/// The picture part of a report (`sound` is left for the readout to add). `refusedFrames` is the
/// sum of the frames the pipeline refused, dropped while awaiting a stand-alone picture, failed to
/// assemble and abandoned.
wire::StatisticsReport statisticsReport(const DisplayStatistics& window, std::int64_t refusedFrames);

/// The tally of received frames the pipeline did not show, in any record that names its four counts.
template <class Tally>
    requires requires(const Tally& t) {
        t.refused;
        t.droppedAwaitingStandAlone;
        t.failedAssemblies;
        t.abandoned;
    }
wire::StatisticsReport statisticsReport(const DisplayStatistics& window, const Tally& tally) {
    std::int64_t sum = 0;
    for (const std::int64_t part : {std::int64_t(tally.refused), std::int64_t(tally.droppedAwaitingStandAlone),
                                    std::int64_t(tally.failedAssemblies), std::int64_t(tally.abandoned)}) {
        if (__builtin_add_overflow(sum, part, &sum)) {
            sum = part > 0 ? INT64_MAX : INT64_MIN;
        }
    }
    return statisticsReport(window, sum);
}

wire::SoundPlaybackFigures soundPlaybackFigures(const DisplaySoundStatistics& window);

} // namespace ov::figures
