#pragma once

#include "core/sound/SoundClockMapping.h"
#include "core/sound/SoundFormat.h"
#include "core/sound/SoundPlayoutTimeline.h"
#include "core/sound/SoundRenderPoint.h"
#include "core/sound/SoundTimelineAdjustment.h"
#include "core/time/MonotonicInstant.h"
#include "core/time/TimeSpan.h"

#include <cstdint>
#include <optional>

namespace ov {

/// Ties one stream frame to the player position it was written at, and keeps the capture-to-speaker
/// latency that stream is meant to have. Settles once, on the first render report past its marks;
/// then follows clock-offset changes (steps over 250 µs taken whole, smaller ones slewed at 200 to
/// 1000 ppm of elapsed time) and frame cuts.
struct SoundAnchor {
    static constexpr TimeSpan mappingStepLimit = TimeSpan::microseconds(250L);
    static constexpr double slowestSlew = 200;
    static constexpr double fastestSlew = 1000;
    static constexpr TimeSpan slewTime = TimeSpan::seconds(5L);

    struct Settled {
        std::optional<SoundTimelineAdjustment> adjustment;
        TimeSpan error;
        friend constexpr bool operator==(const Settled&, const Settled&) = default;
    };
    struct Followed {
        TimeSpan target;
        TimeSpan slewed;
        friend constexpr bool operator==(const Followed&, const Followed&) = default;
    };

    std::int64_t frame = 0;
    std::int64_t position = 0;
    MonotonicInstant capture;
    std::int64_t readMark = 0;
    std::int64_t silenceFrom = 0;
    std::optional<TimeSpan> startGap;
    std::optional<TimeSpan> target;
    std::optional<SoundClockMapping> mapping;

    SoundAnchor(std::int64_t frame, std::int64_t position, MonotonicInstant capture, std::int64_t readMark,
                std::int64_t silenceFrom, std::optional<TimeSpan> startGap) noexcept
        : frame(frame), position(position), capture(capture), readMark(readMark), silenceFrom(silenceFrom),
          startGap(startGap) {}

    bool isSettled() const noexcept { return target.has_value(); }

    std::optional<Settled> settle(TimeSpan planned, const SoundClockMapping& mapping, const SoundRenderPoint& render,
                                  TimeSpan reserve, const SoundFormat& format) noexcept;
    std::optional<Followed> follow(const SoundClockMapping& newMapping, TimeSpan current, TimeSpan over) noexcept;
    void cut(std::int64_t frames, const SoundFormat& format) noexcept;

    friend bool operator==(const SoundAnchor&, const SoundAnchor&) = default;
};

} // namespace ov

template <>
struct std::hash<ov::SoundAnchor> {
    std::size_t operator()(const ov::SoundAnchor& a) const noexcept {
        std::size_t seed = ov::hashValues(a.frame, a.position, a.capture, a.readMark, a.silenceFrom);
        ov::hashCombine(seed, ov::hashValues(a.startGap, a.target, a.mapping));
        return seed;
    }
};
