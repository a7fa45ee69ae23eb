/*
 * Defines the values that carry a session's visible state to the interface, along with their
 * comparison and hashing. A phase is a kind plus the one payload that belongs to it, and the
 * factories leave the other payloads at their defaults. A status wraps a phase with display flags.
 * Equality and hashing both look at the kind first and then at its payload, so they must be
 * changed together.
 */
#pragma once

#include "computer/core/session/ComputerAttempt.h"
#include "computer/core/session/ConnectedDetails.h"
#include "computer/core/session/ConnectingStep.h"
#include "core/common/EnumTokens.h"
#include "core/common/HashCombine.h"
#include "core/session/LossVerdict.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <optional>
#include <string_view>

namespace ov {

using ConnectingStep = computer::ConnectingStep;

/// The phase of one display's session as the computer's interface shows it.
struct ComputerSessionPhase {
    enum class Kind { idle, connecting, connected, notAnswering, searching, reconnecting, waitingForWake };
    Kind kind = Kind::idle;
    IdleReason idleReason;                   ///< `idle` only
    ConnectingStep step = ConnectingStep::dialing; ///< `connecting` only
    ConnectedDetails details;                ///< `connected` only
    NotAnsweringDetails notAnswering;        ///< `notAnswering` only

    static ComputerSessionPhase idle(IdleReason reason) { return {Kind::idle, reason, {}, {}, {}}; }
    static ComputerSessionPhase connecting(ConnectingStep step) { return {Kind::connecting, {}, step, {}, {}}; }
    static ComputerSessionPhase connected(ConnectedDetails details) { return {Kind::connected, {}, {}, details, {}}; }
    static ComputerSessionPhase notAnsweringWith(NotAnsweringDetails d) { return {Kind::notAnswering, {}, {}, {}, d}; }
    static ComputerSessionPhase of(Kind kind) { return {kind, {}, {}, {}, {}}; }

    // Leaves out notAnswering and waitingForWake, although isTrying() counts both.
    bool isBusy() const noexcept {
        return kind == Kind::connecting || kind == Kind::searching || kind == Kind::reconnecting;
    }
    bool isTrying() const noexcept { return kind != Kind::idle; }
    bool isConnected() const noexcept { return kind == Kind::connected; }
    // A connection held for set-up counts as linked, because it is up and only its picture is
    // withheld.
    bool isLinked() const noexcept {
        return kind == Kind::connected || (kind == Kind::connecting && step == ConnectingStep::heldForSetup);
    }
    std::optional<SessionEndCause> lastEndCause() const noexcept {
        if (kind == Kind::idle && idleReason.kind == IdleReason::Kind::ended) {
            return idleReason.cause;
        }
        return std::nullopt;
    }

    // Payloads that do not belong to the kind are ignored: two searching phases are equal even if
    // their step fields differ.
    friend bool operator==(const ComputerSessionPhase& a, const ComputerSessionPhase& b) noexcept {
        if (a.kind != b.kind) {
            return false;
        }
        switch (a.kind) {
        case Kind::idle: return a.idleReason == b.idleReason;
        case Kind::connecting: return a.step == b.step;
        case Kind::connected: return a.details == b.details;
        case Kind::notAnswering: return a.notAnswering == b.notAnswering;
        default: return true;
        }
    }
};

/// What the interface shows of one display's session.
struct ComputerSessionStatus {
    ComputerSessionPhase phase;
    bool offersContinueOverNetwork = false;
    bool showsProgress = false;
    bool isCableBack = false;

    /// Without a progress flag the phase's own business decides.
    static ComputerSessionStatus make(ComputerSessionPhase phase, bool offersContinueOverNetwork,
                                      std::optional<bool> showsProgress, bool isCableBack) {
        // Read before the phase is moved into the result. An explicit false wins over a busy
        // phase: connecting with false gives false, while connecting with no value gives true.
        const bool progress = showsProgress.value_or(phase.isBusy());
        return {std::move(phase), offersContinueOverNetwork, progress, isCableBack};
    }

    friend bool operator==(const ComputerSessionStatus&, const ComputerSessionStatus&) = default;
};

} // namespace ov

template <>
struct std::hash<ov::ComputerSessionPhase> {
    // Hashes exactly what operator== compares. Adding the step to a searching phase's hash, for
    // instance, would give equal phases different hashes and break unordered containers.
    std::size_t operator()(const ov::ComputerSessionPhase& p) const noexcept {
        using K = ov::ComputerSessionPhase::Kind;
        switch (p.kind) {
        case K::idle: return ov::hashValues(p.kind, p.idleReason);
        case K::connecting: return ov::hashValues(p.kind, p.step);
        case K::connected: return ov::hashValues(p.kind, p.details);
        case K::notAnswering: return ov::hashValues(p.kind, p.notAnswering);
        default: return ov::hashValues(p.kind);
        }
    }
};
template <>
struct std::hash<ov::ComputerSessionStatus> {
    // Covers all four fields, matching the defaulted comparison.
    std::size_t operator()(const ov::ComputerSessionStatus& s) const noexcept {
        return ov::hashValues(s.phase, s.offersContinueOverNetwork, s.showsProgress, s.isCableBack);
    }
};
