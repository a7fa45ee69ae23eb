#pragma once

#include "core/common/HashCombine.h"
#include "core/sound/DisplaySoundStatistics.h"
#include "core/sound/LatencySamples.h"
#include "core/sound/SoundFormat.h"
#include "core/statistics/LatencySummary.h"
#include "core/statistics/StatisticsField.h"
#include "core/time/MonotonicInstant.h"
#include "core/time/TimeSpan.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ov {

/// One statistics period of the sound the computer sent to a display.
struct ComputerSoundStatistics {
    TimeSpan period;
    std::int64_t packetsSent = 0;
    std::int64_t packetsDropped = 0;
    TimeSpan timeInSilence;
    std::optional<LatencySummary> captureToSend;
    std::int64_t encodeFailures = 0;

    /// "enc_fail" appears only when something failed to encode.
    std::vector<StatisticsField> logFields() const;
    std::string logLine() const { return StatisticsField::line(logFields()); }

    friend bool operator==(const ComputerSoundStatistics&, const ComputerSoundStatistics&) = default;
};

/// Counts one statistics period of the computer's outgoing sound; closing it yields the period's
/// record and opens the next. Records nothing beyond a fixed number of latency samples.
class ComputerSoundWindow {
public:
    explicit ComputerSoundWindow(MonotonicInstant openedAt, const SoundFormat& format = SoundFormat::wire,
                                 std::int64_t sampleCapacity = LatencySamples::defaultCapacity);

    /// Capture and send are both on this computer's clock: only 0 to 5 s is a plausible sample.
    void recordSent(TimeSpan captureToSend) noexcept;
    void recordDropped() noexcept;
    void recordEncodeFailure() noexcept;
    void recordSilence(std::int64_t frames) noexcept;
    ComputerSoundStatistics close(MonotonicInstant at);

    MonotonicInstant openedAt() const noexcept { return openedAt_; }

    friend bool operator==(const ComputerSoundWindow&, const ComputerSoundWindow&) = default;

private:
    MonotonicInstant openedAt_;
    SoundFormat format_;
    std::int64_t packetsSent_ = 0;
    std::int64_t packetsDropped_ = 0;
    std::int64_t encodeFailures_ = 0;
    std::int64_t silentFrames_ = 0;
    LatencySamples captureToSend_;
};

/// Adds a period's sound, less its silence, to the session's sound length; periods that sent
/// nothing are ignored however long they lasted.
void includeComputerSound(SoundSessionDigest& digest, const ComputerSoundStatistics& statistics);

} // namespace ov

template <>
struct std::hash<ov::ComputerSoundStatistics> {
    std::size_t operator()(const ov::ComputerSoundStatistics& s) const noexcept {
        return ov::hashValues(s.period, s.packetsSent, s.packetsDropped, s.timeInSilence, s.captureToSend,
                              s.encodeFailures);
    }
};
