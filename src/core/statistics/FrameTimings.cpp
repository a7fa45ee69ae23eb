/*
 * Derives the latency spans of a frame from its stage stamps. Each measure maps to a start and an
 * end stage, and their difference is the span, after the end has been moved to the computer's
 * clock when the two stages were stamped by different machines.
 */
#include "core/statistics/FrameTimings.h"

namespace ov {

FrameStage LatencyMeasures::start(LatencyMeasure measure) noexcept {
    switch (measure) {
    case LatencyMeasure::captureToEnqueue:
    case LatencyMeasure::captureToRefresh:
    case LatencyMeasure::admission: return FrameStage::captured;
    case LatencyMeasure::compositeToEnqueue: return FrameStage::composited;
    case LatencyMeasure::encode: return FrameStage::admitted;
    case LatencyMeasure::send:
    case LatencyMeasure::wire: return FrameStage::sendStarted;
    case LatencyMeasure::assembly: return FrameStage::firstByte;
    }
    // Reached only by a value outside the enumeration; together with the fallback of end() it
    // behaves like the headline measure.
    return FrameStage::captured;
}

FrameStage LatencyMeasures::end(LatencyMeasure measure) noexcept {
    switch (measure) {
    case LatencyMeasure::captureToEnqueue:
    case LatencyMeasure::compositeToEnqueue: return FrameStage::enqueued;
    case LatencyMeasure::captureToRefresh: return FrameStage::estimatedRefresh;
    case LatencyMeasure::admission: return FrameStage::admitted;
    case LatencyMeasure::encode: return FrameStage::packed;
    case LatencyMeasure::send: return FrameStage::sendFinished;
    case LatencyMeasure::wire:
    case LatencyMeasure::assembly: return FrameStage::lastByte;
    }
    return FrameStage::enqueued;
}

std::optional<TimeSpan> LatencyMeasures::duration(LatencyMeasure measure, const FrameStageStamps& stamps,
                                                  const std::optional<ClockOffsetEstimate>& clockOffset) noexcept {
    const auto& started = stamps[start(measure)];
    const auto& ended = stamps[end(measure)];
    if (!started || !ended) {
        return std::nullopt;
    }
    // Both stamps share a clock here, so encode, send, admission and assembly have results even
    // before an offset estimate exists.
    if (!crossesMachines(measure)) {
        return *ended - *started;
    }
    if (!clockOffset) {
        return std::nullopt;
    }
    // With the computer's clock 200 ms ahead, a capture at 1000 ms and an enqueue at 830 ms on the
    // display give 830 + 200 - 1000 = 30 ms.
    return (*ended + clockOffset->computerMinusDisplay) - *started;
}

FrameTimings FrameTimings::from(const FrameStageStamps& stamps, const std::optional<ClockOffsetEstimate>& clockOffset) noexcept {
    FrameTimings timings;
    for (const auto measure : allCases<LatencyMeasure>()) {
        // Implausible or negative spans are stored as they are; acceptedSample applies the range
        // when they are read.
        timings[measure] = LatencyMeasures::duration(measure, stamps, clockOffset);
    }
    return timings;
}

} // namespace ov
