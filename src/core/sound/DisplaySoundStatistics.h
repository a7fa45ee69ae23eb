#pragma once

#include "core/sound/LatencySamples.h"
#include "core/sound/SoundArrivalVerdict.h"
#include "core/sound/SoundRateCorrection.h"
#include "core/sound/SoundTimelineAdjustment.h"
#include "core/statistics/LatencySummary.h"
#include "core/statistics/StatisticsField.h"
#include "core/time/MonotonicInstant.h"
#include "core/time/TimeSpan.h"

#include <optional>
#include <string>
#include <vector>

namespace ov {

/// One closed period of a computer's sound playout.
struct DisplaySoundStatistics {
    TimeSpan period;
    std::int64_t packets = 0;
    std::int64_t latePackets = 0;
    std::int64_t gapPackets = 0;
    std::int64_t underruns = 0;
    std::int64_t trims = 0;
    std::int64_t inserts = 0;
    std::optional<TimeSpan> queuedMedian;
    std::optional<TimeSpan> queuedLeast;
    SoundRateCorrection correction;
    std::optional<LatencySummary> captureToOutput;
    std::optional<TimeSpan> offsetToPicture;
    std::optional<std::int64_t> decodeFailures; ///< set by the pipeline after closing

    std::vector<StatisticsField> logFields() const;
    std::string logLine() const { return StatisticsField::line(logFields()); }

    friend bool operator==(const DisplaySoundStatistics&, const DisplaySoundStatistics&) = default;
};

/// The counters of the sound period being collected. Recording is allocation-free: both sample
/// rings are allocated when the window is made.
class DisplaySoundWindow {
public:
    /// Capture-to-output samples cross two clocks through an estimated offset, so a slightly
    /// negative one is plausible; beyond these bounds a sample is nonsense and not recorded.
    static constexpr TimeSpan plausibleLeast = TimeSpan::milliseconds(-50L);
    static constexpr TimeSpan plausibleMost = TimeSpan::seconds(5L);

    DisplaySoundWindow(MonotonicInstant openedAt, std::int64_t sampleCapacity = LatencySamples::defaultCapacity)
        : openedAt_(openedAt), queued_(std::max<std::int64_t>(sampleCapacity, 1)),
          captureToOutput_(std::max<std::int64_t>(sampleCapacity, 1)) {}

    void record(const SoundArrivalVerdict& verdict) noexcept;
    void record(const SoundTimelineAdjustment& adjustment) noexcept;
    void record(const SoundRateCorrection& correction) noexcept { correction_ = correction; }
    void recordUnderruns(std::int64_t count) noexcept;
    void recordQueued(TimeSpan queued) noexcept { queued_.record(std::max(queued, TimeSpan::zero)); }
    void recordCaptureToOutput(TimeSpan latency) noexcept;
    /// Closes the period into a record and opens the next one at `at`; the correction stays in force.
    DisplaySoundStatistics close(MonotonicInstant at, std::optional<TimeSpan> pictureLatency,
                                 std::optional<TimeSpan> reportedLatency);

    MonotonicInstant openedAt() const noexcept { return openedAt_; }

private:
    MonotonicInstant openedAt_;
    std::int64_t packets_ = 0;
    std::int64_t latePackets_ = 0;
    std::int64_t gapPackets_ = 0;
    std::int64_t underruns_ = 0;
    std::int64_t trims_ = 0;
    std::int64_t inserts_ = 0;
    SoundRateCorrection correction_ = SoundRateCorrection::none;
    LatencySamples queued_;
    LatencySamples captureToOutput_;
};

/// One closed period of this Mac's microphone as sent to computers.
struct DisplayMicrophoneStatistics {
    TimeSpan period;
    std::int64_t listeners = 0;
    std::int64_t packets = 0;
    std::int64_t dropped = 0;
    std::int64_t overruns = 0;
    std::optional<LatencySummary> captureToSend;

    std::vector<StatisticsField> logFields() const;
    std::string logLine() const { return StatisticsField::line(logFields()); }

    friend bool operator==(const DisplayMicrophoneStatistics&, const DisplayMicrophoneStatistics&) = default;
};

class DisplayMicrophoneWindow {
public:
    explicit DisplayMicrophoneWindow(MonotonicInstant openedAt) : openedAt_(openedAt) {}

    /// Capture and send are both on this Mac's clock: only 0 to 5 s is plausible.
    void recordPacket(TimeSpan captureToSend, std::int64_t droppedBy) noexcept;
    void recordOverrun() noexcept;
    DisplayMicrophoneStatistics close(MonotonicInstant at, std::int64_t listeners);

private:
    MonotonicInstant openedAt_;
    DisplayMicrophoneStatistics counts_;
    LatencySamples captureToSend_{LatencySamples::defaultCapacity};
};

/// The sound part of a session's analytics summary, folded from its periods.
struct SoundSessionDigest {
    TimeSpan soundLength;
    std::int64_t underruns = 0;
    std::int64_t trims = 0; ///< trims and inserts together
    std::vector<TimeSpan> latencies; ///< one capture-to-output median per period

    /// Periods without packets are ignored however long they lasted.
    void include(const DisplaySoundStatistics& statistics);
    void includeSound(TimeSpan lasting) { soundLength += lasting; }

    friend bool operator==(const SoundSessionDigest&, const SoundSessionDigest&) = default;
};

} // namespace ov

template <>
struct std::hash<ov::DisplaySoundStatistics> {
    std::size_t operator()(const ov::DisplaySoundStatistics& s) const noexcept {
        std::size_t seed = ov::hashValues(s.period, s.packets, s.latePackets, s.gapPackets, s.underruns, s.trims, s.inserts);
        ov::hashCombine(seed, ov::hashValues(s.queuedMedian, s.queuedLeast, s.correction, s.captureToOutput,
                                             s.offsetToPicture, s.decodeFailures));
        return seed;
    }
};
template <>
struct std::hash<ov::DisplayMicrophoneStatistics> {
    std::size_t operator()(const ov::DisplayMicrophoneStatistics& s) const noexcept {
        return ov::hashValues(s.period, s.listeners, s.packets, s.dropped, s.overruns, s.captureToSend);
    }
};
