#pragma once

#include "core/common/HashCombine.h"
#include "core/session/ClockOffsetEstimate.h"
#include "core/time/MonotonicInstant.h"

#include <variant>

namespace ov {

/// How a capture instant on the computer's clock becomes an instant on the display's clock: through
/// an estimated clock offset, or, while none is known, relative to one reference packet's arrival.
class SoundClockMapping {
public:
    struct Arrival {
        MonotonicInstant capture;
        MonotonicInstant arrivedAt;
        friend constexpr bool operator==(const Arrival&, const Arrival&) = default;
    };

    static constexpr SoundClockMapping offset(ClockOffsetEstimate estimate) noexcept { return SoundClockMapping(estimate); }
    static constexpr SoundClockMapping arrival(MonotonicInstant capture, MonotonicInstant arrivedAt) noexcept {
        return SoundClockMapping(Arrival{capture, arrivedAt});
    }

    constexpr bool isAligned() const noexcept { return std::holds_alternative<ClockOffsetEstimate>(value_); }
    constexpr const std::variant<ClockOffsetEstimate, Arrival>& value() const noexcept { return value_; }

    constexpr MonotonicInstant displayInstant(MonotonicInstant capture) const noexcept {
        if (const auto* estimate = std::get_if<ClockOffsetEstimate>(&value_)) {
            return capture - estimate->computerMinusDisplay;
        }
        const auto& reference = std::get<Arrival>(value_);
        return reference.arrivedAt + (capture - reference.capture);
    }
    /// Arrival minus the capture's display instant: the lateness the playout margin is fed.
    constexpr TimeSpan lateness(MonotonicInstant capture, MonotonicInstant arrivedAt) const noexcept {
        return arrivedAt - displayInstant(capture);
    }

    friend constexpr bool operator==(const SoundClockMapping&, const SoundClockMapping&) = default;

private:
    constexpr explicit SoundClockMapping(std::variant<ClockOffsetEstimate, Arrival> value) noexcept : value_(value) {}
    std::variant<ClockOffsetEstimate, Arrival> value_;
};

} // namespace ov

template <>
struct std::hash<ov::SoundClockMapping> {
    std::size_t operator()(const ov::SoundClockMapping& m) const noexcept {
        if (const auto* e = std::get_if<ov::ClockOffsetEstimate>(&m.value())) {
            return ov::hashValues(0, *e);
        }
        const auto& a = std::get<ov::SoundClockMapping::Arrival>(m.value());
        return ov::hashValues(1, a.capture, a.arrivedAt);
    }
};
