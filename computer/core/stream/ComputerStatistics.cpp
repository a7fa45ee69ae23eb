/*
 * Gathers capture, skip and send figures over a period and turns them into a statistics record
 * with named log fields. Events raise counters or feed gap and latency collectors. Closing the
 * window combines these with the state the caller passes in and at once starts the next window at
 * the same instant. The time of the last capture lives on across windows, so gaps over a boundary
 * are not lost.
 */
#include "computer/core/stream/ComputerStatistics.h"

#include "core/common/EnumTokens.h"
#include "core/statistics/DisplayStatistics.h"
#include "core/statistics/StatisticsFormat.h"

#include <fmt/format.h>

namespace ov {

std::vector<StatisticsField> ComputerStatistics::logFields() const {
    // Formats whole numbers only; times, rates and flags go through StatisticsFormat.
    const auto count = [](std::int64_t value) { return fmt::format("{}", value); };
    // Fields are emitted in the order they are added, so moving a line changes the order in the
    // returned list.
    std::vector<StatisticsField> fields{
        {"role", "computer"},
        {"period_s", StatisticsFormat::oneDecimal(period.seconds())},
        {"link", std::string(toToken(link))},
        {"level", std::string(toToken(quality))},
        {"codec", std::string(toToken(codec))},
        {"capture_fps", count(captureRate)},
    };
    StatisticsFormat::append(fields, StatisticsFormat::intervalFields("capture_gap", captureGaps));
    fields.push_back({"capture_gap_at_ms", StatisticsFormat::milliseconds(captureGaps.longestEndedAt)});
    fields.push_back({"sck_idle", count(unchangedFrames)});
    fields.push_back({"sent", count(framesSent)});
    fields.push_back({"replaced", count(framesReplaced)});
    fields.push_back({"encoder_busy", count(encoderBusySkips)});
    fields.push_back({"encode_held", count(encodeHeldSkips)});
    fields.push_back({"link_busy", count(linkBusySkips)});
    fields.push_back({"in_flight", count(sendsInFlight)});
    StatisticsFormat::append(fields, StatisticsFormat::latencyFields("admission", admission));
    StatisticsFormat::append(fields, StatisticsFormat::latencyFields("encode", encode));
    StatisticsFormat::append(fields, StatisticsFormat::latencyFields("send", send));
    fields.push_back({"mbps", StatisticsFormat::megabits(sentRate)});
    StatisticsFormat::append(fields, StatisticsFormat::resourceFields(resources));
    fields.push_back({"idle", StatisticsFormat::flag(isIdle)});
    return fields;
}

// The one sample capacity applies to each of the three latency collectors separately.
ComputerStatisticsWindow::ComputerStatisticsWindow(MonotonicInstant openedAt, std::int64_t sampleCapacity)
    : openedAt_(openedAt), admission_(sampleCapacity), encode_(sampleCapacity), send_(sampleCapacity) {}

void ComputerStatisticsWindow::recordCapture(MonotonicInstant now) noexcept {
    WindowArithmetic::increment(captures_);
    // The very first capture has no predecessor and records no gap, but it is still counted.
    if (lastCapture_) {
        // The second value places the end of the gap within the window. In a window opened at 10.0
        // s, captures at 10.2 s and 10.5 s give a gap of 0.3 s ending at 0.5 s.
        captureGaps_.record(now - *lastCapture_, now - openedAt_);
    }
    // Keeps the later instant, so a capture reported out of order does not move the reference back
    // and lengthen the next gap.
    lastCapture_ = lastCapture_ ? std::max(*lastCapture_, now) : now;
}

void ComputerStatisticsWindow::recordUnchangedFrame() noexcept { WindowArithmetic::increment(unchangedFrames_); }
void ComputerStatisticsWindow::recordReplaced() noexcept { WindowArithmetic::increment(framesReplaced_); }
void ComputerStatisticsWindow::recordEncoderBusySkip() noexcept { WindowArithmetic::increment(encoderBusySkips_); }
void ComputerStatisticsWindow::recordEncodeHeldSkip() noexcept { WindowArithmetic::increment(encodeHeldSkips_); }
void ComputerStatisticsWindow::recordLinkBusySkip() noexcept { WindowArithmetic::increment(linkBusySkips_); }

// The frame and its bytes count even when timings yield no sample. Each measure is checked on its
// own, so one missing sample does not drop the others.
void ComputerStatisticsWindow::recordSent(const FrameTimings& timings, ByteCount bytes) noexcept {
    WindowArithmetic::increment(framesSent_);
    WindowArithmetic::add(bytes, bytesSent_);
    if (const auto sample = timings.acceptedSample(LatencyMeasure::admission)) {
        admission_.record(*sample);
    }
    if (const auto sample = timings.acceptedSample(LatencyMeasure::encode)) {
        encode_.record(*sample);
    }
    if (const auto sample = timings.acceptedSample(LatencyMeasure::send)) {
        send_.record(*sample);
    }
}

ComputerStatistics ComputerStatisticsWindow::close(MonotonicInstant now, LinkKind link, QualityLevel quality,
                                                   CodecKind codec, std::int64_t sendsInFlight,
                                                   const ProcessResources& resources) {
    // Taken before openedAt_ moves on, since both rates below are worked out over this period.
    const TimeSpan period = now - openedAt_;
    // The values are matched to members by position, so their order must follow the declaration of
    // ComputerStatistics. Neighbouring counters have the same type, and the compiler would not
    // notice a swap.
    ComputerStatistics statistics{period,
                                  link,
                                  quality,
                                  codec,
                                  WindowArithmetic::perSecond(captures_, period),
                                  captureGaps_.closeWindow(),
                                  unchangedFrames_,
                                  framesSent_,
                                  framesReplaced_,
                                  encoderBusySkips_,
                                  encodeHeldSkips_,
                                  linkBusySkips_,
                                  sendsInFlight,
                                  admission_.closeWindow(),
                                  encode_.closeWindow(),
                                  send_.closeWindow(),
                                  WindowArithmetic::bitRate(bytesSent_, period),
                                  resources,
                                  captures_ == 0};
    // The new window begins exactly where the old one ends, leaving no time uncounted.
    // lastCapture_ is kept: after a capture at 9.9 s and a close at 10.0 s, one at 10.3 s records
    // a gap of 0.4 s in the new window.
    openedAt_ = now;
    // Cleared only after the record has been built from them. The collectors are not reset here,
    // as their own closeWindow() was called above.
    captures_ = unchangedFrames_ = framesSent_ = framesReplaced_ = 0;
    encoderBusySkips_ = encodeHeldSkips_ = linkBusySkips_ = bytesSent_ = 0;
    return statistics;
}

} // namespace ov
