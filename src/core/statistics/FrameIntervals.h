#pragma once

#include "core/common/HashCombine.h"
#include "core/input/CursorSample.h"
#include "core/sound/LatencySamples.h"
#include "core/statistics/LatencySummary.h"
#include "core/time/MonotonicInstant.h"
#include "core/time/TimeSpan.h"

#include <cstdint>
#include <optional>

namespace ov {

struct FrameIntervalSummary {
    std::optional<LatencySummary> interval;
    std::int64_t stalls = 0;
    std::int64_t hitches = 0;
    bool operator==(const FrameIntervalSummary&) const = default;
};

/// The intervals between frames handed to the picture layer, with stalls (a long interval the
/// computer's own capture does not explain) and hitches (well above the window's median).
/// Records without allocating: the ring is sized when the tracker is made.
class FrameIntervalTracker {
public:
    static constexpr TimeSpan stallThreshold = TimeSpan::milliseconds(std::int64_t{50});
    static constexpr double hitchFactor = 1.5;

    explicit FrameIntervalTracker(std::int64_t capacity) : intervals_(capacity) {}

    void recordFrame(MonotonicInstant arrivedAt, std::optional<MonotonicInstant> capturedAt) noexcept;
    FrameIntervalSummary closeWindow();
    static TimeSpan hitchThreshold(TimeSpan median) noexcept;

    std::int64_t stalls() const noexcept { return stalls_; }
    const LatencySamples& intervals() const noexcept { return intervals_; }

    bool operator==(const FrameIntervalTracker&) const = default;

private:
    struct Previous {
        MonotonicInstant arrived;
        std::optional<MonotonicInstant> captured;
        bool operator==(const Previous&) const = default;
    };
    LatencySamples intervals_;
    std::optional<Previous> previous_;
    std::int64_t stalls_ = 0;
};

struct CursorArrivalSummary {
    std::optional<TimeSpan> largestGap;
    std::int64_t gapsOver30 = 0;
    std::int64_t gapsOver60 = 0;
    std::int64_t largestBurst = 0;
    bool operator==(const CursorArrivalSummary&) const = default;
};

/// How a computer's cursor reports arrive: the largest gap between reports sampled close together
/// and the longest burst of reports arriving at one instant.
class CursorArrivalTally {
public:
    void record(const CursorSample& sample) noexcept;
    CursorArrivalSummary closeWindow() noexcept;

    const CursorArrivalSummary& summary() const noexcept { return summary_; }
    std::int64_t runningBurst() const noexcept { return runningBurst_; }

    bool operator==(const CursorArrivalTally& other) const noexcept {
        return runningBurst_ == other.runningBurst_ && summary_ == other.summary_ &&
               previous_.has_value() == other.previous_.has_value();
    }

private:
    std::optional<CursorSample> previous_;
    std::int64_t runningBurst_ = 0;
    CursorArrivalSummary summary_;
};

} // namespace ov

template <>
struct std::hash<ov::FrameIntervalSummary> {
    std::size_t operator()(const ov::FrameIntervalSummary& s) const noexcept {
        return ov::hashValues(s.interval, s.stalls, s.hitches);
    }
};
template <>
struct std::hash<ov::CursorArrivalSummary> {
    std::size_t operator()(const ov::CursorArrivalSummary& s) const noexcept {
        return ov::hashValues(s.largestGap, s.gapsOver30, s.gapsOver60, s.largestBurst);
    }
};
