#pragma once

#include "core/link/CableState.h"
#include "core/time/MonotonicInstant.h"
#include "core/time/TimeSpan.h"

#include <functional>
#include <optional>
#include <span>

namespace ov {

/// Whether the cable state is `linked`, whatever its details.
bool isLinked(const CableState& state) noexcept;
/// The negotiated speed of a linked Thunderbolt bridge; none in every other state.
std::optional<BitRate> negotiatedSpeed(const CableState& state) noexcept;
/// Lower wins when several links report states: linked 0, linkedNotReady 1, awaitingAccessoryApproval 2,
/// pluggedNotThunderbolt 3, none 4, unknown 5, noThunderboltHardware 6.
int inspectionPrecedence(const CableState& state) noexcept;
/// The state with the lowest precedence, the first of equals; none for no states.
std::optional<CableState> prevailingCableState(std::span<const CableState> states);

/// A cable state and since when it (or one counted as the same) holds, so that decisions can wait
/// for a passing state to settle instead of acting on it at once.
struct CableObservation {
    /// A linked cable whose bridge is still configuring counts as settled after this.
    static constexpr TimeSpan readinessWait = TimeSpan::seconds(std::int64_t{5});
    /// A cable plugged but not (yet) Thunderbolt counts as settled after this.
    static constexpr TimeSpan thunderboltArrivalWait = TimeSpan::seconds(std::int64_t{3});

    CableState state;
    MonotonicInstant since;

    std::optional<MonotonicInstant> settlesAt() const noexcept;
    /// None while the state is still settling.
    std::optional<CableState> settledState(MonotonicInstant now) const;
    /// Until when a Thunderbolt link may still come up; none once that has passed.
    std::optional<MonotonicInstant> thunderboltArrivalDeadline(MonotonicInstant now) const noexcept;
    /// `since` carries over when both states are linked, both plugged-not-Thunderbolt, or equal.
    CableObservation updated(CableState next, MonotonicInstant now) const;

    bool operator==(const CableObservation&) const = default;
};

} // namespace ov

template <>
struct std::hash<ov::CableObservation> {
    std::size_t operator()(const ov::CableObservation& observation) const noexcept {
        return ov::hashValues(observation.state, observation.since);
    }
};
