/*
 * Counts sent, dropped and failed sound packets and silent frames for one period, and feeds
 * finished periods into a session digest. The record functions update the window, close converts
 * and resets it, and includeComputerSound takes the resulting record.
 */
#include "computer/core/devices/ComputerSoundStatistics.h"

#include "core/statistics/StatisticsFormat.h"
#include "core/time/Saturating.h"

#include <limits>

namespace ov {

namespace {

void bumpSoundCounter(std::int64_t& counter) noexcept { counter = addingSaturating(counter, std::int64_t{1}); }

std::string secondsText(TimeSpan span) { return StatisticsFormat::oneDecimal(span.seconds()); }

} // namespace

std::vector<StatisticsField> ComputerSoundStatistics::logFields() const {
    std::vector<StatisticsField> fields{
        {"role", "computer"},
        {"stream", "sound"},
        {"period_s", secondsText(period)},
        {"sent", std::to_string(packetsSent)},
        {"dropped", std::to_string(packetsDropped)},
        {"silence_s", secondsText(timeInSilence)},
    };
    if (encodeFailures > 0) {
        fields.push_back({"enc_fail", std::to_string(encodeFailures)});
    }
    StatisticsFormat::append(fields, StatisticsFormat::latencyFields("capture_to_send", captureToSend));
    return fields;
}

ComputerSoundWindow::ComputerSoundWindow(MonotonicInstant openedAt, const SoundFormat& format,
                                         std::int64_t sampleCapacity)
    : openedAt_(openedAt), format_(format), captureToSend_(sampleCapacity) {}

void ComputerSoundWindow::recordSent(TimeSpan captureToSend) noexcept {
    bumpSoundCounter(packetsSent_);
    // A packet outside the range still counts as sent; only its latency is left out.
    if (captureToSend >= TimeSpan::zero && captureToSend <= TimeSpan::seconds(5)) {
        captureToSend_.record(captureToSend);
    }
}

void ComputerSoundWindow::recordDropped() noexcept { bumpSoundCounter(packetsDropped_); }

void ComputerSoundWindow::recordEncodeFailure() noexcept { bumpSoundCounter(encodeFailures_); }

void ComputerSoundWindow::recordSilence(std::int64_t frames) noexcept {
    // A negative count adds nothing, so the total never shrinks.
    silentFrames_ = addingSaturating(silentFrames_, frames < 0 ? std::int64_t{0} : frames);
}

ComputerSoundStatistics ComputerSoundWindow::close(MonotonicInstant at) {
    // The values are matched to the record's fields by position, so their order must follow the
    // declaration.
    ComputerSoundStatistics statistics{at - openedAt_,        packetsSent_,
                                       packetsDropped_,       format_.duration(silentFrames_),
                                       captureToSend_.closeWindow(), encodeFailures_};
    openedAt_ = at;
    packetsSent_ = 0;
    packetsDropped_ = 0;
    encodeFailures_ = 0;
    silentFrames_ = 0;
    return statistics;
}

void includeComputerSound(SoundSessionDigest& digest, const ComputerSoundStatistics& statistics) {
    if (statistics.packetsSent <= 0) {
        return;
    }
    std::int64_t sounding = 0;
    // A period of 10 s with 4 s of silence adds 6 s; silence longer than the period adds zero.
    if (__builtin_sub_overflow(statistics.period.nanoseconds(), statistics.timeInSilence.nanoseconds(), &sounding)) {
        // Subtracting negative silence can only overflow upward and positive silence only
        // downward, so the sign picks the largest value or zero.
        sounding = statistics.timeInSilence <= TimeSpan::zero ? std::numeric_limits<std::int64_t>::max() : 0;
    }
    digest.includeSound(TimeSpan(sounding < 0 ? 0 : sounding)); // the sum saturates
}

} // namespace ov
