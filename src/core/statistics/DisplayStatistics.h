#pragma once

#include "core/common/EnumTokens.h"
#include "core/common/HashCombine.h"
#include "core/format/CodecKind.h"
#include "core/input/CursorSample.h"
#include "core/link/LinkKind.h"
#include "core/quality/QualityLevel.h"
#include "core/session/ClockOffsetEstimate.h"
#include "core/sound/LatencySamples.h"
#include "core/statistics/FrameIntervals.h"
#include "core/statistics/FrameTimings.h"
#include "core/statistics/LatencySummary.h"
#include "core/statistics/ProcessResources.h"
#include "core/statistics/StatisticsField.h"
#include "core/time/BitRate.h"
#include "core/time/ByteCount.h"
#include "core/time/FrameRate.h"
#include "core/time/MonotonicInstant.h"
#include "core/time/TimeSpan.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ov {

/// Saturating window arithmetic shared by the statistics windows.
struct WindowArithmetic {
    WindowArithmetic() = delete;
    /// Ignores a negative count; stops at the largest value.
    static void add(ByteCount bytes, std::int64_t& total) noexcept;
    static void increment(std::int64_t& count) noexcept;
    /// floor(count / seconds); 0 unless both are positive.
    static std::int64_t perSecond(std::int64_t count, TimeSpan over) noexcept;
    /// bytes × 8 / seconds, rounded half away from zero; 0 unless both are positive.
    static BitRate bitRate(std::int64_t bytes, TimeSpan over) noexcept;
};

/// The 99th percentile of each latency ring of a closed window (the sample at floor(n × 0.99) of
/// the sorted samples), beside the median and 95th percentile of its summaries; none where the
/// ring held nothing.
struct LatencyTails {
    std::optional<TimeSpan> captureToEnqueue;
    std::optional<TimeSpan> compositeToEnqueue;
    std::optional<TimeSpan> captureToRefresh;
    std::optional<TimeSpan> wire;
    std::optional<TimeSpan> assembly;

    bool operator==(const LatencyTails&) const = default;
};

/// One closed statistics window of a computer's picture stream.
struct DisplayStatistics {
    TimeSpan period;
    LinkKind link = LinkKind::unknown;
    std::optional<QualityLevel> quality;
    CodecKind codec = CodecKind::raw;
    std::int64_t deliveredRate = 0;
    std::int64_t framesDelivered = 0;
    BitRate receivedRate;
    std::optional<LatencySummary> captureToEnqueue;
    std::optional<LatencySummary> compositeToEnqueue;
    std::optional<LatencySummary> captureToRefresh;
    std::optional<LatencySummary> wire;
    std::optional<LatencySummary> assembly;
    std::optional<LatencySummary> frameInterval;
    std::int64_t stalls = 0;
    std::int64_t hitches = 0;
    std::optional<ClockOffsetEstimate> clockOffset;
    std::int64_t layerFlushes = 0;
    std::int64_t framesUnshown = 0;
    std::int64_t framesHeld = 0;
    std::int64_t cursorUpdatesPerSecond = 0;
    CursorArrivalSummary cursorArrivals;
    ProcessResources resources;
    bool isIdle = true;
    std::optional<TimeSpan> resumeToEnqueue;
    LatencyTails tails;

    /// The headline figure of the overlay: the capture-to-enqueue median.
    std::optional<TimeSpan> overlayLatency() const noexcept {
        return captureToEnqueue ? std::optional(captureToEnqueue->median) : std::nullopt;
    }
    /// Always the same 38 fields in the same order.
    std::vector<StatisticsField> logFields() const;
    std::string logLine() const { return StatisticsField::line(logFields()); }
    /// The 99th percentiles that follow on the display's statistics line: e2e_p99_ms,
    /// composite_p99_ms, refresh_p99_ms, wire_p99_ms and assembly_p99_ms, "-" where absent.
    std::vector<StatisticsField> tailFields() const;

    bool operator==(const DisplayStatistics&) const = default;
};

/// The open statistics window of one picture stream. A plain value with no clock; every record
/// call is free of allocation (the rings are sized when the window is made), so the picture path
/// can call it per frame.
class DisplayStatisticsWindow {
public:
    static constexpr TimeSpan resumePause = TimeSpan::milliseconds(std::int64_t{500});
    static constexpr std::int64_t pictureSampleCapacity = 1024;

    DisplayStatisticsWindow(MonotonicInstant openedAt, std::int64_t sampleCapacity);

    void recordFrame(const FrameTimings& timings, MonotonicInstant enqueuedAt, std::optional<MonotonicInstant> capturedAt,
                     bool showsNewContent) noexcept;
    void recordReceived(ByteCount bytes) noexcept { WindowArithmetic::add(bytes, bytesReceived_); }
    void recordPresentation(std::int64_t unshownBefore, bool waited) noexcept;
    void recordLayerFlush() noexcept { WindowArithmetic::increment(layerFlushes_); }
    void recordCursor(const CursorSample& sample) noexcept;
    /// Returns the closed window and reopens at `now`.
    DisplayStatistics close(MonotonicInstant now, LinkKind link, std::optional<QualityLevel> quality, CodecKind codec,
                            const std::optional<ClockOffsetEstimate>& clockOffset, const ProcessResources& resources);

    MonotonicInstant openedAt() const noexcept { return openedAt_; }
    std::int64_t framesDelivered() const noexcept { return framesDelivered_; }
    std::int64_t bytesReceived() const noexcept { return bytesReceived_; }
    const std::optional<MonotonicInstant>& lastNewContentAt() const noexcept { return lastNewContentAt_; }
    const std::optional<TimeSpan>& resumeToEnqueue() const noexcept { return resumeToEnqueue_; }

private:
    static constexpr std::array<LatencyMeasure, 5> keptMeasures{LatencyMeasure::captureToEnqueue,
                                                               LatencyMeasure::compositeToEnqueue,
                                                               LatencyMeasure::captureToRefresh, LatencyMeasure::wire,
                                                               LatencyMeasure::assembly};

    MonotonicInstant openedAt_;
    std::int64_t framesDelivered_ = 0;
    std::int64_t framesWithNewContent_ = 0;
    std::int64_t bytesReceived_ = 0;
    std::int64_t layerFlushes_ = 0;
    std::int64_t framesUnshown_ = 0;
    std::int64_t framesHeld_ = 0;
    std::int64_t cursorUpdates_ = 0;
    CursorArrivalTally cursorArrivals_;
    std::array<LatencySamples, 5> latencies_;
    FrameIntervalTracker intervals_;
    std::optional<MonotonicInstant> lastNewContentAt_;
    std::optional<TimeSpan> resumeToEnqueue_;
};

/// How analytics names the picture encoding.
enum class AnalyticsEncoding { raw, hevc, h264, hevcBC7, h264BC7 };
template <>
struct EnumTokens<AnalyticsEncoding> {
    static constexpr std::array<std::string_view, 5> tokens{"raw", "hevc", "h264", "hevcBC7", "h264BC7"};
};

/// The numbers of the statistics overlay for one computer's picture.
struct OverlayReadout {
    std::int64_t frameRate = 0;
    std::optional<FrameRate> expectedFrameRate;
    std::optional<TimeSpan> latency;
    BitRate bitRate;
    CodecKind codec = CodecKind::raw;
    QualityLevel quality = QualityLevel::low;
    bool isIdle = false;
    bool hasTileLayer = false;
    std::optional<std::int64_t> tileUpdatesPerSecond;
    std::optional<BitRate> tileBitRate;
    std::optional<LatencySummary> inputLatency;

    /// Tile figures are kept only with a tile layer on a compressed codec.
    static OverlayReadout make(std::int64_t frameRate, std::optional<FrameRate> expectedFrameRate,
                               std::optional<TimeSpan> latency, BitRate bitRate, CodecKind codec, QualityLevel quality,
                               bool isIdle, bool hasTileLayer, std::optional<std::int64_t> tileUpdatesPerSecond,
                               std::optional<BitRate> tileBitRate, std::optional<LatencySummary> inputLatency);

    AnalyticsEncoding encoding() const noexcept;
    bool operator==(const OverlayReadout&) const = default;
};

} // namespace ov
