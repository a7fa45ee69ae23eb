#pragma once

#include "core/common/HashCombine.h"
#include "core/sound/LatencySamples.h"
#include "core/statistics/LatencySummary.h"
#include "core/statistics/StatisticsField.h"
#include "core/time/MonotonicInstant.h"
#include "core/time/TimeSpan.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ov {

/// One statistics period of the microphone sound the computer received from a display.
struct ComputerMicrophoneStatistics {
    TimeSpan period;
    std::int64_t packets = 0;
    std::int64_t gaps = 0;
    std::int64_t late = 0;
    std::int64_t stale = 0;
    std::int64_t trimmed = 0;
    TimeSpan silence;
    TimeSpan margin;
    double correction = 0; ///< parts per million
    std::optional<LatencySummary> lead;
    std::optional<TimeSpan> reportedLatency;

    std::vector<StatisticsField> logFields() const;
    std::string logLine() const { return StatisticsField::line(logFields()); }

    friend bool operator==(const ComputerMicrophoneStatistics&, const ComputerMicrophoneStatistics&) = default;
};

/// Counts one statistics period of a display's microphone sound on this computer. The device's
/// count of silent frames is read as a running counter that may restart.
class ComputerMicrophoneWindow {
public:
    /// What became of one received microphone packet.
    enum class Arrival { written, gap, late, stale, trimmed };

    explicit ComputerMicrophoneWindow(MonotonicInstant openedAt) : openedAt_(openedAt) {}

    void record(Arrival arrival) noexcept;
    void recordLead(TimeSpan lead) noexcept { lead_.record(lead < TimeSpan::zero ? TimeSpan::zero : lead); }
    void recordSilentFrames(std::uint64_t count) noexcept;
    ComputerMicrophoneStatistics close(MonotonicInstant at, TimeSpan margin, double correction,
                                       std::optional<TimeSpan> reportedLatency);

    MonotonicInstant openedAt() const noexcept { return openedAt_; }

    friend bool operator==(const ComputerMicrophoneWindow&, const ComputerMicrophoneWindow&) = default;

private:
    MonotonicInstant openedAt_;
    ComputerMicrophoneStatistics counts_;
    LatencySamples lead_{LatencySamples::defaultCapacity};
    std::optional<std::uint64_t> silentFrames_;
    std::optional<std::uint64_t> silentFramesAtOpen_;
};

} // namespace ov

template <>
struct std::hash<ov::ComputerMicrophoneStatistics> {
    std::size_t operator()(const ov::ComputerMicrophoneStatistics& s) const noexcept {
        std::size_t seed = ov::hashValues(s.period, s.packets, s.gaps, s.late, s.stale, s.trimmed);
        ov::hashCombine(seed, ov::hashValues(s.silence, s.margin, s.correction, s.lead, s.reportedLatency));
        return seed;
    }
};
