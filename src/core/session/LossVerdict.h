/*
 * Holds the values that pass through the judging of a loss: `LossEvidence` is what was noticed,
 * `LossContext` what was known at that moment, and `LossVerdict` what to do about it. `IdleReason`
 * separately records why a slot has no session running. Except for the context, these are tagged
 * values: `kind` tells which optional is filled. The fields are public and nothing checks that
 * match, so build the values through the factories.
 */
#pragma once

#include "core/common/HashCombine.h"
#include "core/session/ConnectionFailure.h"
#include "core/session/ConnectionSecurityPolicy.h"
#include "core/session/ReconnectPolicy.h"
#include "core/session/SessionEndCause.h"
#include "core/time/MonotonicInstant.h"

#include <cstdint>
#include <optional>

namespace ov {

/// What the computer side just learnt about a display it is trying to keep.
struct LossEvidence {
    // The first two carry a failure and are judged by it; the other three are judged from the
    // context alone.
    enum class Kind { connectionEnded, dialFailed, cableGone, graceExpired, advertisementGone };
    // The default is a kind that needs no failure, so a default-constructed value is consistent.
    Kind kind = Kind::graceExpired;
    /// For `connectionEnded` and `dialFailed` only.
    std::optional<ConnectionFailure> failure;

    static constexpr LossEvidence connectionEnded(ConnectionFailure f) noexcept { return {Kind::connectionEnded, f}; }
    static constexpr LossEvidence dialFailed(ConnectionFailure f) noexcept { return {Kind::dialFailed, f}; }
    static constexpr LossEvidence cableGone() noexcept { return {Kind::cableGone, std::nullopt}; }
    static constexpr LossEvidence graceExpired() noexcept { return {Kind::graceExpired, std::nullopt}; }
    static constexpr LossEvidence advertisementGone() noexcept { return {Kind::advertisementGone, std::nullopt}; }

    friend constexpr bool operator==(const LossEvidence&, const LossEvidence&) = default;
};

/// The computer session's situation when a piece of loss evidence is judged.
struct LossContext {
    // While false, no unplug verdict is given, whatever `isCableGone` says.
    bool ridesCable = false;
    bool isCableGone = false;
    // While false, neither grace, refusals nor a withdrawn advertisement can end the session.
    bool hasConnected = false;
    // While true, cable, grace and advertisement evidence is ignored, and ordinary failures lead
    // to a redial.
    bool isWaitingForWake = false;
    // Matters only before the first connection, where it times a local network denial.
    MonotonicInstant attemptStartedAt;
    // Empty means no loss is being timed: grace cannot run out, and the time to keep the virtual
    // display counts from now.
    std::optional<MonotonicInstant> lossStartedAt;
    // Leaves out the refusal being judged, which is why it is compared with one less than the
    // limit.
    std::int64_t refusalsInARow = 0;
    // Empty means no withdrawal is being timed.
    std::optional<MonotonicInstant> advertisementGoneSince;
    // Unplug signs before this instant are not believed; empty sets no such bound.
    std::optional<MonotonicInstant> unplugReadableFrom;
    // Has no effect alone: the failure must be of the same kind, and the denial must outlast the
    // grace period.
    bool isLocalNetworkDenied = false;

    friend constexpr bool operator==(const LossContext&, const LossContext&) = default;
};

/// What to do about a loss: dial again at an instant, wait for the display to wake, or end.
struct LossVerdict {
    // `redial`, `cableUnplugged` and `displayQuit` fill `at`, the first with a time to act and the
    // other two with a time limit; the remaining kinds leave it empty.
    enum class Kind { redial, waitForWake, end, cableUnplugged, displayQuit, failToStart, incompatible, ignore };
    // `ignore` has no payload, so a default-constructed verdict equals `ignore()`.
    Kind kind = Kind::ignore;
    /// The redial instant, or the instant until which the virtual display is kept.
    std::optional<MonotonicInstant> at;
    std::optional<SessionEndCause> cause;         ///< `end` only
    std::optional<SessionFailure> failure;        ///< `failToStart` only
    std::optional<UpdateRequirement> requirement; ///< `incompatible` only

    // The initialisers are positional, in the order kind, instant, cause, failure, requirement;
    // moving a field means reordering them here and in the factories below.
    static constexpr LossVerdict redial(MonotonicInstant at) noexcept { return {Kind::redial, at, {}, {}, {}}; }
    static constexpr LossVerdict waitForWake() noexcept { return {Kind::waitForWake, {}, {}, {}, {}}; }
    static constexpr LossVerdict end(SessionEndCause cause) noexcept { return {Kind::end, {}, cause, {}, {}}; }
    static constexpr LossVerdict cableUnplugged(MonotonicInstant keepDisplayUntil) noexcept {
        return {Kind::cableUnplugged, keepDisplayUntil, {}, {}, {}};
    }
    static constexpr LossVerdict displayQuit(MonotonicInstant keepDisplayUntil) noexcept {
        return {Kind::displayQuit, keepDisplayUntil, {}, {}, {}};
    }
    static constexpr LossVerdict failToStart(SessionFailure failure) noexcept {
        return {Kind::failToStart, {}, {}, failure, {}};
    }
    static constexpr LossVerdict incompatible(UpdateRequirement requirement) noexcept {
        return {Kind::incompatible, {}, {}, {}, requirement};
    }
    static constexpr LossVerdict ignore() noexcept { return {}; }

    friend constexpr bool operator==(const LossVerdict&, const LossVerdict&) = default;
};

/// Why a computer-side session slot is idle.
struct IdleReason {
    enum class Kind { notStarted, ended, notFound, startFailed, incompatible };
    // With no payload to fill, the default value is the same as `notStarted()`.
    Kind kind = Kind::notStarted;
    std::optional<SessionEndCause> cause;         ///< `ended` only
    std::optional<SessionFailure> failure;        ///< `startFailed` only
    std::optional<UpdateRequirement> requirement; ///< `incompatible` only

    static constexpr IdleReason notStarted() noexcept { return {}; }
    // As in `LossVerdict`, the values follow the order of the fields, but there is no instant
    // here.
    static constexpr IdleReason ended(SessionEndCause cause) noexcept { return {Kind::ended, cause, {}, {}}; }
    static constexpr IdleReason notFound() noexcept { return {Kind::notFound, {}, {}, {}}; }
    static constexpr IdleReason startFailed(SessionFailure failure) noexcept {
        return {Kind::startFailed, {}, failure, {}};
    }
    static constexpr IdleReason incompatible(UpdateRequirement requirement) noexcept {
        return {Kind::incompatible, {}, {}, requirement};
    }

    /// Only a failed start is worth a retry button.
    constexpr bool offersRetry() const noexcept { return kind == Kind::startFailed; }

    friend constexpr bool operator==(const IdleReason&, const IdleReason&) = default;
};

} // namespace ov

// A field added to the struct joins the defaulted equality by itself but not this hash; leaving it
// out costs only extra collisions.
template <>
struct std::hash<ov::LossEvidence> {
    std::size_t operator()(const ov::LossEvidence& e) const noexcept {
        return ov::hashValues(static_cast<int>(e.kind), e.failure);
    }
};
// Includes the instant, since two redials at different times are unequal verdicts.
template <>
struct std::hash<ov::LossVerdict> {
    std::size_t operator()(const ov::LossVerdict& v) const noexcept {
        return ov::hashValues(static_cast<int>(v.kind), v.at, v.cause, v.failure, v.requirement);
    }
};
// Covers the same four fields as the equality, so equal reasons hash alike.
template <>
struct std::hash<ov::IdleReason> {
    std::size_t operator()(const ov::IdleReason& r) const noexcept {
        return ov::hashValues(static_cast<int>(r.kind), r.cause, r.failure, r.requirement);
    }
};
