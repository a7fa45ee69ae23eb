#pragma once

#include "core/common/EnumTokens.h"
#include "core/common/HashCombine.h"
#include "core/peer/Role.h"
#include "core/session/ClockOffsetEstimate.h"
#include "core/statistics/FrameStageStamps.h"
#include "core/time/MonotonicInstant.h"
#include "core/time/TimeSpan.h"

#include <array>
#include <optional>
#include <string_view>

namespace ov {

constexpr Role stampingRole(FrameStage stage) noexcept {
    return stage >= FrameStage::firstByte ? Role::display : Role::computer;
}

/// The eight latency measures between pairs of stages.
enum class LatencyMeasure { captureToEnqueue, compositeToEnqueue, captureToRefresh, admission, encode, send, wire, assembly };
template <>
struct EnumTokens<LatencyMeasure> {
    static constexpr std::array<std::string_view, 8> tokens{"captureToEnqueue", "compositeToEnqueue", "captureToRefresh",
                                                            "admission",        "encode",             "send",
                                                            "wire",             "assembly"};
};

struct LatencyMeasures {
    LatencyMeasures() = delete;

    static constexpr LatencyMeasure headline = LatencyMeasure::captureToEnqueue;
    /// The lower bound below zero absorbs the error of the clock offset estimate.
    static constexpr TimeSpan crossMachineLowest = TimeSpan::milliseconds(std::int64_t{-50});
    static constexpr TimeSpan highest = TimeSpan::seconds(std::int64_t{5});

    static FrameStage start(LatencyMeasure measure) noexcept;
    static FrameStage end(LatencyMeasure measure) noexcept;
    static bool crossesMachines(LatencyMeasure measure) noexcept {
        return stampingRole(start(measure)) != stampingRole(end(measure));
    }
    /// Inside -50 ms ... 5 s for measures across the machines, 0 ... 5 s otherwise (both ends in).
    static bool accepts(LatencyMeasure measure, TimeSpan span) noexcept {
        const TimeSpan lowest = crossesMachines(measure) ? crossMachineLowest : TimeSpan::zero;
        return span >= lowest && span <= highest;
    }
    /// End minus start; across machines the display's end stamp is first carried onto the
    /// computer's clock, and there is no result without an offset estimate.
    static std::optional<TimeSpan> duration(LatencyMeasure measure, const FrameStageStamps& stamps,
                                            const std::optional<ClockOffsetEstimate>& clockOffset) noexcept;
};

/// The spans of one frame, one per measure, unchecked.
struct FrameTimings {
    std::array<std::optional<TimeSpan>, 8> spans{};

    static FrameTimings from(const FrameStageStamps& stamps, const std::optional<ClockOffsetEstimate>& clockOffset) noexcept;

    const std::optional<TimeSpan>& operator[](LatencyMeasure measure) const noexcept {
        return spans[static_cast<std::size_t>(measure)];
    }
    std::optional<TimeSpan>& operator[](LatencyMeasure measure) noexcept { return spans[static_cast<std::size_t>(measure)]; }
    /// The span when present and accepted by its measure's range; consumers record only these.
    std::optional<TimeSpan> acceptedSample(LatencyMeasure measure) const noexcept {
        const auto& span = (*this)[measure];
        return span && LatencyMeasures::accepts(measure, *span) ? span : std::nullopt;
    }

    bool operator==(const FrameTimings&) const = default;
};

} // namespace ov

template <>
struct std::hash<ov::FrameTimings> {
    std::size_t operator()(const ov::FrameTimings& t) const noexcept {
        std::size_t seed = 0;
        for (const auto& span : t.spans) {
            ov::hashCombine(seed, std::hash<std::optional<ov::TimeSpan>>{}(span));
        }
        return seed;
    }
};
