#pragma once

#include "core/format/CodecKind.h"
#include "core/link/LinkKind.h"
#include "core/quality/QualityLevel.h"
#include "core/sound/LatencySamples.h"
#include "core/statistics/FrameTimings.h"
#include "core/statistics/LatencySummary.h"
#include "core/statistics/ProcessResources.h"
#include "core/statistics/StatisticsField.h"
#include "core/time/BitRate.h"
#include "core/time/ByteCount.h"
#include "core/time/MonotonicInstant.h"
#include "core/time/TimeSpan.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ov {

/// One window of the display's own statistics for the stream, as the display reports it.
struct DisplayReportWindow {
    TimeSpan length;
    std::int64_t framesShown = 0;
    std::int64_t framesRefused = 0;
    std::int64_t framesUnshown = 0;
    std::optional<LatencySummary> latency;
    friend bool operator==(const DisplayReportWindow&, const DisplayReportWindow&) = default;
};

/// One closed statistics window of the computer's picture stream.
struct ComputerStatistics {
    TimeSpan period;
    LinkKind link = LinkKind::unknown;
    QualityLevel quality = QualityLevel::low;
    CodecKind codec = CodecKind::raw;
    std::int64_t captureRate = 0;
    LongIntervalSummary captureGaps;
    std::int64_t unchangedFrames = 0;
    std::int64_t framesSent = 0;
    std::int64_t framesReplaced = 0;
    std::int64_t encoderBusySkips = 0;
    std::int64_t encodeHeldSkips = 0;
    std::int64_t linkBusySkips = 0;
    std::int64_t sendsInFlight = 0;
    std::optional<LatencySummary> admission;
    std::optional<LatencySummary> encode;
    std::optional<LatencySummary> send;
    BitRate sentRate;
    ProcessResources resources;
    bool isIdle = false;

    /// The log line's fields, in their fixed order.
    std::vector<StatisticsField> logFields() const;
    std::string logLine() const { return StatisticsField::line(logFields()); }

    friend bool operator==(const ComputerStatistics&, const ComputerStatistics&) = default;
};

/// The open statistics window of the computer's picture stream. The sample rings are sized once, so
/// recording allocates nothing.
class ComputerStatisticsWindow {
public:
    ComputerStatisticsWindow(MonotonicInstant openedAt, std::int64_t sampleCapacity);

    MonotonicInstant openedAt() const noexcept { return openedAt_; }
    std::int64_t captures() const noexcept { return captures_; }
    std::optional<MonotonicInstant> lastCapture() const noexcept { return lastCapture_; }

    void recordCapture(MonotonicInstant now) noexcept;
    void recordUnchangedFrame() noexcept;
    void recordSent(const FrameTimings& timings, ByteCount bytes) noexcept;
    void recordReplaced() noexcept;
    void recordEncoderBusySkip() noexcept;
    void recordEncodeHeldSkip() noexcept;
    void recordLinkBusySkip() noexcept;
    /// Answers the window's statistics and opens the next window at `now`.
    ComputerStatistics close(MonotonicInstant now, LinkKind link, QualityLevel quality, CodecKind codec,
                             std::int64_t sendsInFlight, const ProcessResources& resources);

private:
    MonotonicInstant openedAt_;
    std::int64_t captures_ = 0;
    std::optional<MonotonicInstant> lastCapture_;
    LongIntervalTally captureGaps_;
    std::int64_t unchangedFrames_ = 0;
    std::int64_t framesSent_ = 0;
    std::int64_t framesReplaced_ = 0;
    std::int64_t encoderBusySkips_ = 0;
    std::int64_t encodeHeldSkips_ = 0;
    std::int64_t linkBusySkips_ = 0;
    std::int64_t bytesSent_ = 0;
    LatencySamples admission_;
    LatencySamples encode_;
    LatencySamples send_;
};

} // namespace ov
