/*
 * Counts camera frame events for one period and turns them into a record that can be logged as
 * ordered fields. Events go through record into counters and latency samples; close copies them
 * out and starts the next period at the same instant, so periods neither overlap nor leave gaps.
 */
#include "computer/core/devices/ComputerCameraStatistics.h"

#include "core/statistics/StatisticsFormat.h"
#include "core/time/Saturating.h"

namespace ov {

namespace {

void bumpCameraCounter(std::int64_t& counter) noexcept { counter = addingSaturating(counter, std::int64_t{1}); }

} // namespace

std::vector<StatisticsField> ComputerCameraStatistics::logFields() const {
    std::vector<StatisticsField> fields{
        {"role", "computer"},
        {"stream", "camera"},
        {"period_s", StatisticsFormat::oneDecimal(period.seconds())},
        {"received", std::to_string(received)},
        {"decoded", std::to_string(decoded)},
        {"enqueued", std::to_string(enqueued)},
        {"dropped", std::to_string(dropped)},
    };
    StatisticsFormat::append(fields, StatisticsFormat::latencyFields("capture_to_sink", captureToSink));
    return fields;
}

void ComputerCameraWindow::record(const Event& event) noexcept {
    switch (event.kind) {
    case Event::Kind::received: bumpCameraCounter(counts_.received); break;
    case Event::Kind::decoded: bumpCameraCounter(counts_.decoded); break;
    case Event::Kind::dropped: bumpCameraCounter(counts_.dropped); break;
    case Event::Kind::enqueued:
        bumpCameraCounter(counts_.enqueued);
        // The frame is counted even when its latency is unknown or negative; only the sample is
        // left out.
        if (event.captureToSink && *event.captureToSink >= TimeSpan::zero) {
            captureToSink_.record(*event.captureToSink);
        }
        break;
    }
}

ComputerCameraStatistics ComputerCameraWindow::close(MonotonicInstant at) {
    ComputerCameraStatistics statistics = counts_;
    statistics.period = at - openedAt_;
    // Taken from the samples directly, because counts_ never holds a summary.
    statistics.captureToSink = captureToSink_.closeWindow();
    openedAt_ = at;
    counts_ = ComputerCameraStatistics();
    return statistics;
}

} // namespace ov
