#pragma once

#include "computer/core/stream/FrameLimiter.h"
#include "core/common/HashCombine.h"
#include "core/time/MonotonicInstant.h"
#include "core/time/TimeSpan.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace ov {

/// Where a frame held back by a busy link would have started: the limiter as it would have been after
/// admitting it, and the time the encoder needs for a frame under that limiter.
class LinkSlot {
public:
    /// None when the limiter would not have admitted a frame at `openedAt`.
    static std::optional<LinkSlot> open(MonotonicInstant openedAt, FrameLimiter cap, TimeSpan encoderSpan) noexcept;

    MonotonicInstant openedAt() const noexcept { return openedAt_; }
    const FrameLimiter& cap() const noexcept { return cap_; }
    TimeSpan encoderSpan() const noexcept { return encoderSpan_; }

    /// Time since the slot opened, rounded to whole capture intervals, never negative.
    TimeSpan elapsed(MonotonicInstant until) const noexcept;
    /// How long the slot lasts: up to the limiter's next deadline, and at least the encoder's span.
    TimeSpan length() const noexcept;
    /// How far past its length the slot has run, when that is less than one capture interval.
    TimeSpan lead(MonotonicInstant at) const noexcept;

    friend bool operator==(const LinkSlot&, const LinkSlot&) = default;

private:
    LinkSlot(MonotonicInstant openedAt, FrameLimiter cap, TimeSpan encoderSpan) noexcept
        : openedAt_(openedAt), cap_(cap), encoderSpan_(encoderSpan) {}

    MonotonicInstant openedAt_;
    FrameLimiter cap_;
    TimeSpan encoderSpan_;
};

/// Learns how long encodes take and whether the limiter or the encoder sets the pace, and adds up how
/// far a busy link has delayed the stream, so that each whole frame of delay is counted as lost.
struct LinkPace {
    TimeSpan typicalEncode;
    TimeSpan typicalHold;
    std::int64_t capHeld = 0; ///< thousandths of encodes after which the limiter, not the encoder, held back
    TimeSpan delay;

    /// The encoder, not the limiter, sets the pace.
    bool isEncoderBound(const FrameLimiter& cap) const noexcept;
    TimeSpan encoderSpan(const FrameLimiter& cap) const noexcept;
    /// Forgets the accumulated delay once the stream is back on the limiter's grid.
    void madeUp(MonotonicInstant now, const FrameLimiter& cap) noexcept;

    std::optional<LinkSlot> slot(MonotonicInstant now, const FrameLimiter& cap) noexcept;
    /// True when one frame is to be counted as lost waiting for the link.
    bool admitted(MonotonicInstant now, const std::optional<LinkSlot>& within, const FrameLimiter& cap) noexcept;
    void encoded(TimeSpan span, MonotonicInstant now, const FrameLimiter& cap) noexcept;

    friend bool operator==(const LinkPace&, const LinkPace&) = default;
};

} // namespace ov

template <>
struct std::hash<ov::LinkSlot> {
    std::size_t operator()(const ov::LinkSlot& s) const noexcept {
        return ov::hashValues(s.openedAt(), s.cap(), s.encoderSpan());
    }
};
template <>
struct std::hash<ov::LinkPace> {
    std::size_t operator()(const ov::LinkPace& p) const noexcept {
        return ov::hashValues(p.typicalEncode, p.typicalHold, p.capHeld, p.delay);
    }
};
