/*
 * Declares the record of one finished camera period and the window that fills it. The window is
 * opened at an instant, takes events as they happen and hands out a record on each close, so one
 * window serves many periods in turn. Both are plain values that can be compared, and the record
 * can also be hashed.
 */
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

/// One statistics period of a display's camera pictures on this computer.
struct ComputerCameraStatistics {
    TimeSpan period;
    std::int64_t received = 0;
    std::int64_t decoded = 0;
    std::int64_t enqueued = 0;
    std::int64_t dropped = 0;
    std::optional<LatencySummary> captureToSink;

    std::vector<StatisticsField> logFields() const;
    std::string logLine() const { return StatisticsField::line(logFields()); }

    friend bool operator==(const ComputerCameraStatistics&, const ComputerCameraStatistics&) = default;
};

/// Counts one period of camera frames; closing it yields the period's record and opens the next.
class ComputerCameraWindow {
public:
    // One thing that happened to a frame. The factories pair kind and latency, so only an enqueued
    // event made through them can carry a latency.
    struct Event {
        enum class Kind { enqueued, received, decoded, dropped };
        Kind kind = Kind::received;
        std::optional<TimeSpan> captureToSink; ///< enqueued: when known

        static Event enqueued(std::optional<TimeSpan> captureToSink) noexcept { return {Kind::enqueued, captureToSink}; }
        static constexpr Event received() noexcept { return {Kind::received, std::nullopt}; }
        static constexpr Event decoded() noexcept { return {Kind::decoded, std::nullopt}; }
        static constexpr Event dropped() noexcept { return {Kind::dropped, std::nullopt}; }

        friend constexpr bool operator==(const Event&, const Event&) = default;
    };

    explicit ComputerCameraWindow(MonotonicInstant openedAt) : openedAt_(openedAt) {}

    void record(const Event& event) noexcept;
    ComputerCameraStatistics close(MonotonicInstant at);

    MonotonicInstant openedAt() const noexcept { return openedAt_; }

    friend bool operator==(const ComputerCameraWindow&, const ComputerCameraWindow&) = default;

private:
    MonotonicInstant openedAt_;
    // Holds just the four running counters; period and latency summary keep their defaults here
    // and are filled in on the copy that close returns.
    ComputerCameraStatistics counts_;
    LatencySamples captureToSink_{LatencySamples::defaultCapacity};
};

} // namespace ov

template <>
struct std::hash<ov::ComputerCameraStatistics> {
    // Covers the same fields as the defaulted equality, so equal records hash alike; a field added
    // to the record can be added here too.
    std::size_t operator()(const ov::ComputerCameraStatistics& s) const noexcept {
        return ov::hashValues(s.period, s.received, s.decoded, s.enqueued, s.dropped, s.captureToSink);
    }
};
