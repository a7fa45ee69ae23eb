/*
 * Ranks cable states and decides when an observed state has lasted long enough to act on.
 * updated() carries the start time across changes that count as the same state, and the deadlines
 * are computed from that time, so a flickering detail does not restart a wait. The current time is
 * passed in by the caller; nothing here reads a clock.
 */
#include "core/link/CableObservation.h"

namespace ov {
namespace {

bool isConfiguring(const CableState& state) noexcept {
    const auto* notReady = state.as<CableState::LinkedNotReady>();
    return notReady != nullptr && notReady->reason == LinkNotReadyReason::configuring;
}

} // namespace

bool isLinked(const CableState& state) noexcept { return state.as<CableState::Linked>() != nullptr; }

std::optional<BitRate> negotiatedSpeed(const CableState& state) noexcept {
    if (const auto* linked = state.as<CableState::Linked>()) {
        return linked->link.negotiatedSpeed;
    }
    return std::nullopt;
}

// The final else takes NoThunderboltHardware, the one alternative not named. An alternative added
// to the variant would also land there and rank last without a compile error.
int inspectionPrecedence(const CableState& state) noexcept {
    return std::visit(
        [](const auto& value) {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, CableState::Linked>) {
                return 0;
            } else if constexpr (std::is_same_v<T, CableState::LinkedNotReady>) {
                return 1;
            } else if constexpr (std::is_same_v<T, CableState::AwaitingAccessoryApproval>) {
                return 2;
            } else if constexpr (std::is_same_v<T, CableState::PluggedNotThunderbolt>) {
                return 3;
            } else if constexpr (std::is_same_v<T, CableState::None>) {
                return 4;
            } else if constexpr (std::is_same_v<T, CableState::Unknown>) {
                return 5;
            } else {
                return 6;
            }
        },
        state.value());
}

std::optional<CableState> prevailingCableState(std::span<const CableState> states) {
    const CableState* best = nullptr;
    for (const auto& state : states) {
        // The strict comparison keeps the earlier of two equally ranked states.
        if (best == nullptr || inspectionPrecedence(state) < inspectionPrecedence(*best)) {
            best = &state;
        }
    }
    return best == nullptr ? std::nullopt : std::optional(*best);
}

std::optional<MonotonicInstant> CableObservation::settlesAt() const noexcept {
    if (isConfiguring(state)) {
        return since + readinessWait;
    }
    if (state.as<CableState::PluggedNotThunderbolt>()) {
        return since + thunderboltArrivalWait;
    }
    // No settling time means the state is reported at once by settledState().
    return std::nullopt;
}

std::optional<CableState> CableObservation::settledState(MonotonicInstant now) const {
    // The deadline itself counts as settled: configuring since 10 s gives nothing at 14 s and the
    // state at 15 s.
    if (const auto settles = settlesAt(); settles && now < *settles) {
        return std::nullopt;
    }
    return state;
}

std::optional<MonotonicInstant> CableObservation::thunderboltArrivalDeadline(MonotonicInstant now) const noexcept {
    std::optional<MonotonicInstant> deadline;
    // Linked has a deadline here although settlesAt() gives it none, so a caller asking about
    // arrival still gets a time during the first 5 s of a link.
    if (isLinked(state) || isConfiguring(state)) {
        deadline = since + readinessWait;
    } else if (state.as<CableState::PluggedNotThunderbolt>()) {
        deadline = since + thunderboltArrivalWait;
    }
    if (deadline && now < *deadline) {
        return deadline;
    }
    return std::nullopt;
}

CableObservation CableObservation::updated(CableState next, MonotonicInstant now) const {
    const bool bothLinked = isLinked(state) && isLinked(next);
    const bool bothPlugged =
        state.as<CableState::PluggedNotThunderbolt>() != nullptr && next.as<CableState::PluggedNotThunderbolt>() != nullptr;
    // Linked and plugged states match by case alone, so a new speed or cause keeps the start time.
    // Going from configuring to linked does not match and starts again at now.
    const bool same = bothLinked || bothPlugged || state == next;
    // The new state is stored even when the old time is kept, so its latest details are not lost.
    // The comparisons must come before this move empties next.
    return CableObservation{std::move(next), same ? since : now};
}

} // namespace ov
