#pragma once

#include "core/sound/SoundFormat.h"
#include "core/sound/SoundRenderPoint.h"
#include "core/sound/SoundTimelineAdjustment.h"
#include "core/time/MonotonicInstant.h"
#include "core/time/TimeSpan.h"

#include <cstdint>
#include <optional>

namespace ov {

/// Conversions between sound player positions and the instants they reach the speaker.
struct SoundPlayoutTimeline {
    SoundPlayoutTimeline() = delete;

    static constexpr TimeSpan leastAdjustment = TimeSpan::milliseconds(1L);

    struct Settlement {
        std::optional<SoundTimelineAdjustment> adjustment;
        TimeSpan kept;
        friend constexpr bool operator==(const Settlement&, const Settlement&) = default;
    };

    static MonotonicInstant speakerInstant(std::int64_t position, const SoundRenderPoint& render,
                                           const SoundFormat& format) noexcept;
    static TimeSpan latency(std::int64_t position, MonotonicInstant captureOnDisplay, const SoundRenderPoint& render,
                            const SoundFormat& format) noexcept;
    /// Positive when the sound reaches the speaker later than `target`.
    static TimeSpan error(std::int64_t position, MonotonicInstant captureOnDisplay, TimeSpan target,
                          const SoundRenderPoint& render, const SoundFormat& format) noexcept;
    /// The player position that reaches the speaker at `speakerAt`, never before the render point.
    static std::int64_t anchorPosition(MonotonicInstant speakerAt, const SoundRenderPoint& render,
                                       const SoundFormat& format) noexcept;
    /// Turns an error into whole frames: silence can always be inserted, but only the silence lying
    /// ahead can be trimmed. What frames cannot express is kept.
    static Settlement settle(TimeSpan error, TimeSpan silenceAhead, const SoundFormat& format) noexcept;
};

} // namespace ov
