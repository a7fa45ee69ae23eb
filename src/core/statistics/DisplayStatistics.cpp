/*
 * Collects a display's counters and latency samples over a window and turns them into a report.
 * The record methods fill the window; close computes rates and summaries, then starts the next
 * window at the same instant. The resulting DisplayStatistics is written out as named text fields
 * by logFields and tailFields. OverlayReadout is separate: make settles which tile figures apply,
 * and encoding derives the analytics category from that.
 */
#include "core/statistics/DisplayStatistics.h"

#include "core/statistics/StatisticsFormat.h"
#include "core/time/Saturating.h"

#include <cmath>
#include <fmt/format.h>
#include <limits>
#include <span>

namespace ov {

// Zero and negative sizes are ignored, so the total never falls, and it stops at the largest value
// instead of wrapping.
void WindowArithmetic::add(ByteCount bytes, std::int64_t& total) noexcept {
    if (bytes.bytes() > 0) {
        total = addingSaturating(total, bytes.bytes());
    }
}

void WindowArithmetic::increment(std::int64_t& count) noexcept { count = addingSaturating(count, std::int64_t{1}); }

// Rounds down to whole units: 119 frames over 2 s give 59. An empty or negative period gives 0,
// which also avoids dividing by zero.
std::int64_t WindowArithmetic::perSecond(std::int64_t count, TimeSpan over) noexcept {
    if (count <= 0 || over.nanoseconds() <= 0) {
        return 0;
    }
    const double rate = std::floor(static_cast<double>(count) / (static_cast<double>(over.nanoseconds()) / 1e9));
    // The limit is 2^63, the first double above the integer range; converting a value that large
    // would be undefined, so it is caught before the cast.
    if (rate >= 9223372036854775808.0) {
        return std::numeric_limits<std::int64_t>::max();
    }
    return static_cast<std::int64_t>(rate);
}

// For example, 2,500,000 bytes over 2 s are 10 megabits per second, handed on as 10,000,000 bits
// per second. The conversion back to an integer saturates.
BitRate WindowArithmetic::bitRate(std::int64_t bytes, TimeSpan over) noexcept {
    if (bytes <= 0 || over.nanoseconds() <= 0) {
        return BitRate(0);
    }
    const double megabits = static_cast<double>(bytes) * 8.0 / (static_cast<double>(over.nanoseconds()) / 1e9) / 1e6;
    return BitRate(saturatingInt64(megabits * 1e6));
}

// The five rings are told apart only by index: recordFrame fills them in the order of keptMeasures
// and close reads them by fixed number. A change to that order has to be made in both places.
DisplayStatisticsWindow::DisplayStatisticsWindow(MonotonicInstant openedAt, std::int64_t sampleCapacity)
    : openedAt_(openedAt),
      latencies_{LatencySamples(sampleCapacity), LatencySamples(sampleCapacity), LatencySamples(sampleCapacity),
                 LatencySamples(sampleCapacity), LatencySamples(sampleCapacity)},
      intervals_(sampleCapacity) {}

// Every call counts as a delivered frame and feeds the intervals and latency rings; only frames
// with new content take part in the resume measurement.
void DisplayStatisticsWindow::recordFrame(const FrameTimings& timings, MonotonicInstant enqueuedAt,
                                          std::optional<MonotonicInstant> capturedAt, bool showsNewContent) noexcept {
    WindowArithmetic::increment(framesDelivered_);
    if (showsNewContent) {
        WindowArithmetic::increment(framesWithNewContent_);
        // A resume is new content arriving at least resumePause after the previous new content.
        // Repeated frames in between do not shorten the pause, because they leave
        // lastNewContentAt_ alone.
        if (lastNewContentAt_ && enqueuedAt - *lastNewContentAt_ >= resumePause) {
            if (const auto resumed = timings.acceptedSample(LatencyMeasure::captureToEnqueue)) {
                // The window keeps its slowest resume: samples of 30, 45 and 20 ms leave 45.
                if (!resumeToEnqueue_ || *resumed > *resumeToEnqueue_) {
                    resumeToEnqueue_ = resumed;
                }
            }
        }
        // This must follow the comparison above, or the pause would measure as zero.
        lastNewContentAt_ = enqueuedAt;
    }
    intervals_.recordFrame(enqueuedAt, capturedAt);
    for (std::size_t index = 0; index < keptMeasures.size(); ++index) {
        // A measure without an accepted sample is skipped, so the rings can hold different numbers
        // of samples.
        if (const auto sample = timings.acceptedSample(keptMeasures[index])) {
            latencies_[index].record(*sample);
        }
    }
}

// Counts unshown frames by amount but held frames one per call; a zero or negative amount adds
// nothing.
void DisplayStatisticsWindow::recordPresentation(std::int64_t unshownBefore, bool waited) noexcept {
    if (unshownBefore > 0) {
        framesUnshown_ = addingSaturating(framesUnshown_, unshownBefore);
    }
    if (waited) {
        WindowArithmetic::increment(framesHeld_);
    }
}

void DisplayStatisticsWindow::recordCursor(const CursorSample& sample) noexcept {
    WindowArithmetic::increment(cursorUpdates_);
    cursorArrivals_.record(sample);
}

// Everything is read into the report before any counter is cleared. A call at the instant the
// window opened gives a zero period, for which the rates come out as 0.
DisplayStatistics DisplayStatisticsWindow::close(MonotonicInstant now, LinkKind link, std::optional<QualityLevel> quality,
                                                 CodecKind codec, const std::optional<ClockOffsetEstimate>& clockOffset,
                                                 const ProcessResources& resources) {
    DisplayStatistics closed;
    // Taken before openedAt_ moves to now; the three rates below all divide by this period.
    closed.period = now - openedAt_;
    const auto intervals = intervals_.closeWindow();
    closed.link = link;
    closed.quality = quality;
    closed.codec = codec;
    closed.deliveredRate = WindowArithmetic::perSecond(framesDelivered_, closed.period);
    closed.framesDelivered = framesDelivered_;
    closed.receivedRate = WindowArithmetic::bitRate(bytesReceived_, closed.period);
    // Closes one ring and takes both the 99th percentile and the summary from the same sorted
    // samples, inside the callback. The percentile goes out through the reference, the summary as
    // the return value.
    const auto closeRing = [](LatencySamples& ring, std::optional<TimeSpan>& tail) {
        return ring.closeWindow([&tail](std::span<const TimeSpan> sorted) {
            tail = Percentile::valueOfSorted(Percentile::ninetyNinth, sorted);
            return LatencySummary::ofSorted(sorted);
        });
    };
    closed.captureToEnqueue = closeRing(latencies_[0], closed.tails.captureToEnqueue);
    closed.compositeToEnqueue = closeRing(latencies_[1], closed.tails.compositeToEnqueue);
    closed.captureToRefresh = closeRing(latencies_[2], closed.tails.captureToRefresh);
    closed.wire = closeRing(latencies_[3], closed.tails.wire);
    closed.assembly = closeRing(latencies_[4], closed.tails.assembly);
    closed.frameInterval = intervals.interval;
    closed.stalls = intervals.stalls;
    closed.hitches = intervals.hitches;
    closed.clockOffset = clockOffset;
    closed.layerFlushes = layerFlushes_;
    closed.framesUnshown = framesUnshown_;
    closed.framesHeld = framesHeld_;
    closed.cursorUpdatesPerSecond = WindowArithmetic::perSecond(cursorUpdates_, closed.period);
    closed.cursorArrivals = cursorArrivals_.closeWindow();
    closed.resources = resources;
    // Frames may have been delivered in an idle window; what counts is that none of them showed
    // new content.
    closed.isIdle = framesWithNewContent_ == 0;
    closed.resumeToEnqueue = resumeToEnqueue_;

    // The next window begins exactly where this one ended, so no time falls between them.
    // lastNewContentAt_ is deliberately absent from the resets: a pause that spans the boundary is
    // still recognised as a resume in the next window.
    openedAt_ = now;
    framesDelivered_ = 0;
    framesWithNewContent_ = 0;
    bytesReceived_ = 0;
    layerFlushes_ = 0;
    framesUnshown_ = 0;
    framesHeld_ = 0;
    cursorUpdates_ = 0;
    resumeToEnqueue_.reset();
    return closed;
}

// Produces the fields in a fixed order. An unknown quality level or clock offset still gets its
// field, with a placeholder as the value, so the names do not shift from one report to the next.
std::vector<StatisticsField> DisplayStatistics::logFields() const {
    using F = StatisticsFormat;
    const auto whole = [](std::int64_t value) { return fmt::format("{}", value); };
    std::vector<StatisticsField> fields;
    fields.reserve(38);
    fields.push_back({"role", "display"});
    fields.push_back({"period_s", F::oneDecimal(static_cast<double>(period.nanoseconds()) / 1e9)});
    fields.push_back({"link", std::string(toToken(link))});
    fields.push_back({"level", quality ? std::string(toToken(*quality)) : std::string(F::missing)});
    fields.push_back({"codec", std::string(toToken(codec))});
    fields.push_back({"fps", whole(deliveredRate)});
    fields.push_back({"mbps", F::megabits(receivedRate)});
    F::append(fields, F::latencyFields("e2e", captureToEnqueue));
    F::append(fields, F::latencyFields("composite", compositeToEnqueue));
    F::append(fields, F::latencyFields("refresh", captureToRefresh));
    F::append(fields, F::latencyFields("wire", wire));
    F::append(fields, F::latencyFields("assembly", assembly));
    F::append(fields, F::latencyFields("interval", frameInterval));
    fields.push_back({"stalls", whole(stalls)});
    fields.push_back({"hitches", whole(hitches)});
    // Calls the reader only when there is an estimate, so the empty optional is never
    // dereferenced; the three clock fields are thus all present or all placeholders.
    const auto offsetField = [&](auto read) {
        return clockOffset ? F::milliseconds(read(*clockOffset)) : std::string(F::missing);
    };
    fields.push_back({"rtt_ms", offsetField([](const ClockOffsetEstimate& e) { return e.roundTrip; })});
    fields.push_back({"offset_ms", offsetField([](const ClockOffsetEstimate& e) { return e.computerMinusDisplay; })});
    fields.push_back({"offset_err_ms", offsetField([](const ClockOffsetEstimate& e) { return e.uncertainty(); })});
    fields.push_back({"flushes", whole(layerFlushes)});
    fields.push_back({"unshown", whole(framesUnshown)});
    fields.push_back({"held", whole(framesHeld)});
    fields.push_back({"cursor_hz", whole(cursorUpdatesPerSecond)});
    fields.push_back({"cursor_gap_max_ms", F::milliseconds(cursorArrivals.largestGap)});
    fields.push_back({"cursor_gaps_30", whole(cursorArrivals.gapsOver30)});
    fields.push_back({"cursor_gaps_60", whole(cursorArrivals.gapsOver60)});
    fields.push_back({"cursor_burst_max", whole(cursorArrivals.largestBurst)});
    F::append(fields, F::resourceFields(resources));
    fields.push_back({"resume_e2e_ms", F::milliseconds(resumeToEnqueue)});
    fields.push_back({"idle", F::flag(isIdle)});
    return fields;
}

// These percentiles are not part of logFields; the name prefixes match the ones used there, so
// both sets can be lined up.
std::vector<StatisticsField> DisplayStatistics::tailFields() const {
    using F = StatisticsFormat;
    return {{"e2e_p99_ms", F::milliseconds(tails.captureToEnqueue)},
            {"composite_p99_ms", F::milliseconds(tails.compositeToEnqueue)},
            {"refresh_p99_ms", F::milliseconds(tails.captureToRefresh)},
            {"wire_p99_ms", F::milliseconds(tails.wire)},
            {"assembly_p99_ms", F::milliseconds(tails.assembly)}};
}

OverlayReadout OverlayReadout::make(std::int64_t frameRate, std::optional<FrameRate> expectedFrameRate,
                                    std::optional<TimeSpan> latency, BitRate bitRate, CodecKind codec, QualityLevel quality,
                                    bool isIdle, bool hasTileLayer, std::optional<std::int64_t> tileUpdatesPerSecond,
                                    std::optional<BitRate> tileBitRate, std::optional<LatencySummary> inputLatency) {
    // Raw pictures never count as having a tile layer. With the raw codec, tile figures passed in
    // are dropped, even if hasTileLayer was true.
    const bool keepsTiles = hasTileLayer && codec != CodecKind::raw;
    return OverlayReadout{frameRate, expectedFrameRate, latency, bitRate, codec, quality, isIdle, keepsTiles,
                          keepsTiles ? tileUpdatesPerSecond : std::nullopt, keepsTiles ? tileBitRate : std::nullopt,
                          inputLatency};
}

// Uses the tile flag as make stored it: HEVC with tiles gives hevcBC7, without them hevc.
AnalyticsEncoding OverlayReadout::encoding() const noexcept {
    switch (codec) {
    case CodecKind::raw: return AnalyticsEncoding::raw;
    case CodecKind::hevc: return hasTileLayer ? AnalyticsEncoding::hevcBC7 : AnalyticsEncoding::hevc;
    case CodecKind::h264: return hasTileLayer ? AnalyticsEncoding::h264BC7 : AnalyticsEncoding::h264;
    }
    // Reached only by a codec value that matches no case above.
    return AnalyticsEncoding::raw;
}

} // namespace ov
