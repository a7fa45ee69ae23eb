/*
 * Collects sound playout and microphone figures per period, turns each period into a record, and
 * renders records as log fields. The record calls add to a window's counters and latency samples;
 * close copies them out, resets the counters and starts the next period at the same instant, so
 * periods follow each other without a hole. The session digest then folds closed playout records
 * into running totals.
 */
#include "core/sound/DisplaySoundStatistics.h"

#include "core/statistics/StatisticsFormat.h"

namespace ov {

namespace {
void bump(std::int64_t& counter, std::int64_t by = 1) noexcept { counter = addingSaturating(counter, by); }
} // namespace

// Late and gap packets are also part of the packet total, so the three counts must not be added
// up.
void DisplaySoundWindow::record(const SoundArrivalVerdict& verdict) noexcept {
    bump(packets_);
    if (verdict.kind == SoundArrivalVerdict::Kind::afterGap) {
        bump(gapPackets_);
    } else if (verdict.kind == SoundArrivalVerdict::Kind::late) {
        bump(latePackets_);
    }
}

void DisplaySoundWindow::record(const SoundTimelineAdjustment& adjustment) noexcept {
    // Any kind other than trim counts as an insert.
    bump(adjustment.kind == SoundTimelineAdjustment::Kind::trim ? trims_ : inserts_);
}

void DisplaySoundWindow::recordUnderruns(std::int64_t count) noexcept {
    // A negative count is dropped, so the total never goes down.
    if (count >= 0) {
        bump(underruns_, count);
    }
}

void DisplaySoundWindow::recordCaptureToOutput(TimeSpan latency) noexcept {
    if (latency >= plausibleLeast && latency <= plausibleMost) {
        captureToOutput_.record(latency);
    }
}

// Sample summaries come first, since the picture offset is built from the median they yield.
DisplaySoundStatistics DisplaySoundWindow::close(MonotonicInstant at, std::optional<TimeSpan> pictureLatency,
                                                 std::optional<TimeSpan> reportedLatency) {
    DisplaySoundStatistics s;
    s.period = at - openedAt_;
    s.packets = packets_;
    s.latePackets = latePackets_;
    s.gapPackets = gapPackets_;
    s.underruns = underruns_;
    s.trims = trims_;
    s.inserts = inserts_;
    // Median and least come from the same sorted samples and leave through the captured record;
    // the returned 0 carries nothing. With no samples the least stays empty, as front() needs at
    // least one element.
    queued_.closeWindow([&](std::span<const TimeSpan> sorted) {
        s.queuedMedian = Percentile::valueOfSorted(Percentile::median, sorted);
        s.queuedLeast = sorted.empty() ? std::nullopt : std::optional<TimeSpan>(sorted.front());
        return 0;
    });
    s.correction = correction_;
    s.captureToOutput = captureToOutput_.closeWindow();
    // The offset needs all three figures and otherwise stays empty. With a median of 80 ms, a
    // picture latency of 50 ms and a reported latency of 10 ms it is 20 ms.
    if (s.captureToOutput && pictureLatency && reportedLatency) {
        s.offsetToPicture = s.captureToOutput->median - *pictureLatency - *reportedLatency;
    }
    // The correction is left out of this reset because it is a current setting and not a count.
    packets_ = latePackets_ = gapPackets_ = underruns_ = trims_ = inserts_ = 0;
    openedAt_ = at;
    return s;
}

std::vector<StatisticsField> DisplaySoundStatistics::logFields() const {
    const auto count = [](std::int64_t n) { return std::to_string(n); };
    std::vector<StatisticsField> fields{
        {"role", "display"},
        {"stream", "sound"},
        {"period_s", StatisticsFormat::oneDecimal(period.seconds())},
        {"packets", count(packets)},
        {"late", count(latePackets)},
        {"gap", count(gapPackets)},
        {"underruns", count(underruns)},
        {"trims", count(trims)},
        {"inserts", count(inserts)},
        {"queued_p50_ms", StatisticsFormat::milliseconds(queuedMedian)},
        {"queued_min_ms", StatisticsFormat::milliseconds(queuedLeast)},
        {"varispeed_ppm", StatisticsFormat::oneDecimal(correction.partsPerMillion())},
    };
    for (auto& field : StatisticsFormat::latencyFields("capture_to_output", captureToOutput)) {
        fields.push_back(std::move(field));
    }
    fields.push_back({"av_offset_ms", StatisticsFormat::milliseconds(offsetToPicture)});
    // Left out entirely when no count was set, unlike the offset above, whose field is present
    // even without a value.
    if (decodeFailures) {
        fields.push_back({"decode_failures", count(*decodeFailures)});
    }
    return fields;
}

// The packet counts even when its drop count or latency is rejected, so there can be fewer latency
// samples than packets.
void DisplayMicrophoneWindow::recordPacket(TimeSpan captureToSend, std::int64_t droppedBy) noexcept {
    bump(counts_.packets);
    if (droppedBy >= 0) {
        bump(counts_.dropped, droppedBy);
    }
    if (captureToSend >= TimeSpan::zero && captureToSend <= TimeSpan::seconds(5L)) {
        captureToSend_.record(captureToSend);
    }
}

void DisplayMicrophoneWindow::recordOverrun() noexcept { bump(counts_.overruns); }

DisplayMicrophoneStatistics DisplayMicrophoneWindow::close(MonotonicInstant at, std::int64_t listeners) {
    // The running counts are themselves a statistics record; period, listeners and latency are
    // filled in only on this copy.
    DisplayMicrophoneStatistics s = counts_;
    s.period = at - openedAt_;
    s.listeners = listeners;
    s.captureToSend = captureToSend_.closeWindow();
    counts_ = DisplayMicrophoneStatistics{};
    openedAt_ = at;
    return s;
}

std::vector<StatisticsField> DisplayMicrophoneStatistics::logFields() const {
    const auto count = [](std::int64_t n) { return std::to_string(n); };
    std::vector<StatisticsField> fields{
        {"role", "display"},
        {"stream", "microphone"},
        {"period_s", StatisticsFormat::oneDecimal(period.seconds())},
        {"listeners", count(listeners)},
        {"packets", count(packets)},
        {"dropped", count(dropped)},
        {"overruns", count(overruns)},
    };
    for (auto& field : StatisticsFormat::latencyFields("capture_to_send", captureToSend)) {
        fields.push_back(std::move(field));
    }
    return fields;
}

// Adds one closed period to the totals, skipping negative counts.
void SoundSessionDigest::include(const DisplaySoundStatistics& statistics) {
    if (statistics.packets <= 0) {
        return;
    }
    soundLength += statistics.period;
    if (statistics.underruns >= 0) {
        bump(underruns, statistics.underruns);
    }
    if (statistics.trims >= 0) {
        bump(trims, statistics.trims);
    }
    if (statistics.inserts >= 0) {
        // Inserts go into the trims total on purpose: 3 trims and 2 inserts add 5.
        bump(trims, statistics.inserts);
    }
    // A period without a latency summary adds no entry, so there may be fewer latencies than
    // periods included.
    if (statistics.captureToOutput) {
        latencies.push_back(statistics.captureToOutput->median);
    }
}

} // namespace ov
