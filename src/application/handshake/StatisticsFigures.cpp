/*
 * Converts measured statistics into the integer fields of the wire reports. Both report builders
 * pass their values through the small helpers here, which settle sign, rounding and range. Absent
 * measurements stay absent or leave the field at its default.
 */
#include "application/handshake/StatisticsFigures.h"

#include <cmath>
#include <limits>

namespace ov::figures {
namespace {

std::optional<wire::PercentileSummary> percentiles(const std::optional<LatencySummary>& summary) noexcept {
    if (!summary) {
        return std::nullopt;
    }
    return wire::PercentileSummary{microseconds(summary->median), microseconds(summary->percentile95)};
}

double seconds(TimeSpan span) noexcept {
    return static_cast<double>(span.nanoseconds()) / 1e9;
}

} // namespace

std::uint64_t count(std::int64_t value) noexcept {
    return value < 0 ? 0 : static_cast<std::uint64_t>(value);
}

std::uint64_t unsignedRounded(double value) noexcept {
    // The negated comparison also catches not-a-number, which a plain `value <= 0` would let
    // through to the cast.
    if (!(value > 0) || std::isinf(value)) {  // also false for not-a-number
        return 0;
    }
    const double rounded = std::round(value);
    // 2^64 is exactly representable; every double below it converts without overflow.
    if (rounded >= 18446744073709551616.0) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return static_cast<std::uint64_t>(rounded);
}

std::int64_t signedRounded(double value) noexcept {
    if (std::isnan(value)) {
        return 0;
    }
    const double rounded = std::round(value);
    // The bound is 2^63, since the largest signed value, 2^63 - 1, has no exact double. Infinities
    // end here at the nearer bound, whereas `unsignedRounded` turns them into 0.
    if (rounded >= 9223372036854775808.0) {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (rounded <= -9223372036854775808.0) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(rounded);
}

std::int64_t microseconds(TimeSpan span) noexcept {
    // Integer division drops the rest: 1,999 ns gives 1 and -1,500 ns gives -1.
    return span.nanoseconds() / 1000;
}

wire::StatisticsReport statisticsReport(const DisplayStatistics& s, std::int64_t refusedFrames) {
    wire::StatisticsReport report;
    report.window = unsignedRounded(static_cast<double>(s.period.nanoseconds()) / 1000.0);
    report.frames = count(s.framesDelivered);
    // Recovered from the rate: 8,000,000 bits per second over 0.5 s is 4,000,000 bits, or 500,000
    // bytes.
    report.bytes = unsignedRounded(static_cast<double>(s.receivedRate.bitsPerSecond()) * seconds(s.period) / 8.0);
    report.captureToEnqueue = percentiles(s.captureToEnqueue);
    report.displayToEnqueue = percentiles(s.compositeToEnqueue);
    report.captureToRefresh = percentiles(s.captureToRefresh);
    report.wire = percentiles(s.wire);
    report.assembly = percentiles(s.assembly);
    report.interval = percentiles(s.frameInterval);
    report.stalls = count(s.stalls);
    report.hitches = count(s.hitches);
    report.clockAligned = s.clockOffset.has_value();
    // Without a clock offset, round trip and uncertainty keep their defaults, and `clockAligned`
    // tells the reader so.
    if (s.clockOffset) {
        const double roundTrip = static_cast<double>(s.clockOffset->roundTrip.nanoseconds()) / 1000.0;
        report.roundTrip = unsignedRounded(roundTrip);
        // Half the round trip, taken from the unrounded value: 401 µs gives 200.5, reported as
        // 201. The magnitude is used, so a negative round trip of -3 µs reports 0 above but an
        // uncertainty of 2.
        report.clockUncertainty = unsignedRounded(std::fabs(roundTrip) / 2.0);
    }
    // Also recovered from a rate: 60 updates per second over 0.5 s count as 30.
    report.cursorPositions = unsignedRounded(seconds(s.period) * static_cast<double>(s.cursorUpdatesPerSecond));
    report.flushes = count(s.layerFlushes);
    report.refusedFrames = count(refusedFrames);
    report.unshownFrames = count(s.framesUnshown);
    return report;
}

wire::SoundPlaybackFigures soundPlaybackFigures(const DisplaySoundStatistics& q) {
    wire::SoundPlaybackFigures figures;
    figures.packets = count(q.packets);
    figures.latePackets = count(q.latePackets);
    figures.gapPackets = count(q.gapPackets);
    figures.underruns = count(q.underruns);
    figures.trims = count(q.trims);
    figures.inserts = count(q.inserts);
    // The summary needs both figures; with just one of them it is left out entirely.
    if (q.queuedMedian && q.queuedLeast) {
        figures.queued = wire::SoundQueueSummary{count(microseconds(*q.queuedMedian)), count(microseconds(*q.queuedLeast))};
    }
    // Parts per billion; a correction too large for 64 bits (far beyond any drift the loop makes)
    // is held at the nearer bound rather than wrapped.
    figures.rateCorrection = signedRounded(q.correction.partsPerMillion() * 1000.0);
    figures.captureToOutput = percentiles(q.captureToOutput);
    if (q.offsetToPicture) {
        // Stays signed, unlike the queue figures above, which are floored at 0.
        figures.pictureOffset = microseconds(*q.offsetToPicture);
    }
    return figures;
}

} // namespace ov::figures
