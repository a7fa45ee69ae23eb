/*
 * Gathers what became of received microphone packets, their lead and the device's silent frames,
 * and reports them per period. Packets are counted by outcome, while silence is the difference
 * between two readings of a running counter. Margin, correction and reported latency are not
 * gathered here but handed to close by the caller.
 */
#include "computer/core/devices/ComputerMicrophoneStatistics.h"

#include "computer/core/devices/MicrophoneTimeline.h"
#include "core/statistics/StatisticsFormat.h"
#include "core/time/Saturating.h"

#include <limits>

namespace ov {

namespace {

void bumpMicrophoneCounter(std::int64_t& counter) noexcept { counter = addingSaturating(counter, std::int64_t{1}); }

} // namespace

std::vector<StatisticsField> ComputerMicrophoneStatistics::logFields() const {
    std::vector<StatisticsField> fields{
        {"role", "computer"},
        {"stream", "microphone"},
        {"period_s", StatisticsFormat::oneDecimal(period.seconds())},
        {"packets", std::to_string(packets)},
        {"gaps", std::to_string(gaps)},
        {"late", std::to_string(late)},
        {"stale", std::to_string(stale)},
        {"trimmed", std::to_string(trimmed)},
        {"silence_ms", StatisticsFormat::milliseconds(silence)},
        {"margin_ms", StatisticsFormat::milliseconds(margin)},
        {"resample_ppm", StatisticsFormat::oneDecimal(correction)},
    };
    StatisticsFormat::append(fields, StatisticsFormat::latencyFields("lead", lead));
    fields.push_back({"reported_ms", StatisticsFormat::milliseconds(reportedLatency)});
    return fields;
}

void ComputerMicrophoneWindow::record(Arrival arrival) noexcept {
    // Counted for every outcome, so packets is the total and a written packet appears only there.
    bumpMicrophoneCounter(counts_.packets);
    switch (arrival) {
    case Arrival::written: break;
    case Arrival::gap: bumpMicrophoneCounter(counts_.gaps); break;
    case Arrival::late: bumpMicrophoneCounter(counts_.late); break;
    case Arrival::stale: bumpMicrophoneCounter(counts_.stale); break;
    case Arrival::trimmed: bumpMicrophoneCounter(counts_.trimmed); break;
    }
}

void ComputerMicrophoneWindow::recordSilentFrames(std::uint64_t count) noexcept {
    if (silentFrames_ && count < *silentFrames_) {
        silentFramesAtOpen_ = 0; // the device's counter restarted within the period
    }
    // The very first reading is only a baseline and adds no silence: readings of 1000 and then
    // 1480 give 480 frames.
    if (!silentFramesAtOpen_) {
        silentFramesAtOpen_ = count;
    }
    silentFrames_ = count;
}

ComputerMicrophoneStatistics ComputerMicrophoneWindow::close(MonotonicInstant at, TimeSpan margin, double correction,
                                                             std::optional<TimeSpan> reportedLatency) {
    ComputerMicrophoneStatistics statistics = counts_;
    statistics.period = at - openedAt_;
    statistics.silence = TimeSpan::zero;
    // Without a reading, or with no growth since the baseline, the silence stays zero; the check
    // also keeps the unsigned subtraction from wrapping.
    if (silentFrames_ && silentFramesAtOpen_ && *silentFrames_ > *silentFramesAtOpen_) {
        const std::uint64_t frames = *silentFrames_ - *silentFramesAtOpen_;
        // The duration takes a signed count, so a larger difference is capped before the cast.
        constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        statistics.silence =
            MicrophoneTimeline::format.duration(static_cast<std::int64_t>(frames > largest ? largest : frames));
    }
    statistics.margin = margin;
    statistics.correction = correction;
    statistics.lead = lead_.closeWindow();
    statistics.reportedLatency = reportedLatency;
    openedAt_ = at;
    counts_ = ComputerMicrophoneStatistics();
    // The last reading becomes the next baseline, so silence between two closes is counted once.
    silentFramesAtOpen_ = silentFrames_;
    return statistics;
}

} // namespace ov
