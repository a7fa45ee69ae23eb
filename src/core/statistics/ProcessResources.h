#pragma once

#include "core/common/HashCombine.h"
#include "core/time/ByteCount.h"
#include "core/time/MonotonicInstant.h"
#include "core/time/TimeSpan.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace ov {

/// The longest interval of a window, where it ended, and how many intervals passed 50 ms.
struct LongIntervalSummary {
    std::optional<TimeSpan> longest;
    std::optional<TimeSpan> longestEndedAt;
    std::int64_t over50 = 0;

    bool operator==(const LongIntervalSummary&) const = default;
};

/// The tally behind the main-queue lateness figure (and the computer role's capture gaps).
struct LongIntervalTally {
    static constexpr TimeSpan longThreshold = TimeSpan::milliseconds(std::int64_t{50});

    LongIntervalSummary summary;

    /// A negative interval is ignored; an equal interval does not replace the first longest one.
    void record(TimeSpan interval, std::optional<TimeSpan> endingAt = std::nullopt) noexcept;
    LongIntervalSummary closeWindow() noexcept;

    bool operator==(const LongIntervalTally&) const = default;
};

/// One reading of the application's own process.
struct ProcessUsageSample {
    TimeSpan cpuTime;
    ByteCount residentMemory;
    MonotonicInstant takenAt;
    LongIntervalSummary mainQueueLateness;

    bool operator==(const ProcessUsageSample&) const = default;
};

/// What the application cost over one statistics period.
struct ProcessResources {
    /// 100 is one core fully busy; above 100 when several cores worked.
    double cpuPercentOfOneCore = 0.0;
    ByteCount residentMemory;
    LongIntervalSummary mainQueueLateness;

    /// From two consecutive samples, the earlier first.
    static ProcessResources between(const ProcessUsageSample& earlier, const ProcessUsageSample& later) noexcept;

    bool operator==(const ProcessResources&) const = default;
};

} // namespace ov

template <>
struct std::hash<ov::LongIntervalSummary> {
    std::size_t operator()(const ov::LongIntervalSummary& s) const noexcept {
        return ov::hashValues(s.longest, s.longestEndedAt, s.over50);
    }
};
template <>
struct std::hash<ov::ProcessUsageSample> {
    std::size_t operator()(const ov::ProcessUsageSample& s) const noexcept {
        return ov::hashValues(s.cpuTime, s.residentMemory, s.takenAt, s.mainQueueLateness);
    }
};
template <>
struct std::hash<ov::ProcessResources> {
    std::size_t operator()(const ov::ProcessResources& r) const noexcept {
        std::size_t seed = ov::hashDouble(r.cpuPercentOfOneCore);
        ov::hashCombine(seed, ov::hashValues(r.residentMemory, r.mainQueueLateness));
        return seed;
    }
};
