/*
 * Holds the value types that describe one attempt to reach a display: who asked for it, what it is
 * doing now, how its dials end and what it remembers between them. ComputerAttempt gathers most of
 * them, and the tag of the current dial lets a later result be matched to the dial that is still
 * awaited. Some types pair a kind with fields that count for certain kinds only, so their equality
 * and hashing skip the idle fields. The hashes at the end have to stay in step with those
 * comparisons.
 */
#pragma once

#include "computer/core/session/LiveConnection.h"
#include "core/common/EnumTokens.h"
#include "core/common/HashCombine.h"
#include "core/identity/Identifier.h"
#include "core/link/LinkKind.h"
#include "core/link/LinkLocalTracker.h"
#include "core/session/ConnectionFailure.h"
#include "core/session/EffectTag.h"
#include "core/session/PeerSearch.h"
#include "core/time/MonotonicInstant.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace ov {

/// Why the computer connects to a display without being asked.
enum class AutomaticConnectionReason {
    appearedOnThunderbolt,
    appearedOnUSB,
    appearedOnDeviceCable,
    launchWindow,
    afterStopWhileShowing,
    calledByDisplay,
};
template <>
struct EnumTokens<AutomaticConnectionReason> {
    // The tokens stand in enumerator order, one for each reason, so a new reason needs its token
    // at the same position and a larger array size.
    static constexpr std::array<std::string_view, 6> tokens{"appearedOnThunderbolt", "appearedOnUSB",
                                                            "appearedOnDeviceCable", "launchWindow",
                                                            "afterStopWhileShowing", "calledByDisplay"};
};
OV_DECLARE_STORED_ENUM(AutomaticConnectionReason);

/// Who asked for an attempt: the user, or an automatic reason.
struct ConnectOrigin {
    std::optional<AutomaticConnectionReason> reason; ///< none: the user

    static constexpr ConnectOrigin user() noexcept { return {}; }
    static constexpr ConnectOrigin automatic(AutomaticConnectionReason r) noexcept { return {r}; }

    constexpr bool isAutomatic() const noexcept { return reason.has_value(); }
    /// Quiet background attempts stay out of sight until they stream.
    constexpr bool isForeground() const noexcept {
        // Newly seen cables count as foreground like a user's request: automatic(appearedOnUSB)
        // gives true, automatic(launchWindow) gives false.
        return !reason || !(*reason == AutomaticConnectionReason::launchWindow ||
                            *reason == AutomaticConnectionReason::afterStopWhileShowing ||
                            *reason == AutomaticConnectionReason::calledByDisplay);
    }

    friend constexpr bool operator==(const ConnectOrigin&, const ConnectOrigin&) = default;
};

/// What an attempt does to reach the display.
struct ReachActivity {
    enum class Kind { searching, dialing, waitingForAccess, awaitingRedial, connected };
    Kind kind = Kind::awaitingRedial;
    PeerSearch search; ///< `searching` only
    EffectTag dial;    ///< `dialing` only

    static constexpr ReachActivity searching(PeerSearch s) noexcept { return {Kind::searching, s, {}}; }
    static constexpr ReachActivity dialing(EffectTag t) noexcept { return {Kind::dialing, {}, t}; }
    // Suits the kinds without data of their own, since search and dial are left default-made.
    static constexpr ReachActivity of(Kind kind) noexcept { return {kind, {}, {}}; }

    // Gives none outside a dial, so a late result's tag stops matching as soon as the attempt has
    // moved on.
    constexpr std::optional<EffectTag> dialTag() const noexcept {
        return kind == Kind::dialing ? std::optional<EffectTag>(dial) : std::nullopt;
    }

    friend constexpr bool operator==(const ReachActivity& a, const ReachActivity& b) noexcept {
        // Data counts only for the kind that uses it: two awaitingRedial values are equal even if
        // their search or dial fields differ.
        return a.kind == b.kind && (a.kind != Kind::searching || a.search == b.search) &&
               (a.kind != Kind::dialing || a.dial == b.dial);
    }
};

/// The route a redial takes after the session left a link to follow another one.
struct PlannedRoute {
    bool goesOverCable = false;
    std::optional<LinkKind> fallback;
    // Toggled by ComputerSessionState::judge while a fallback exists, so over successive losses it
    // runs false, true, false and redials alternate between a plain connect and the fallback link.
    bool isFallingBack = false;
    friend constexpr bool operator==(const PlannedRoute&, const PlannedRoute&) = default;
};

/// What a dial is for: a plain connection, or a move to a named link.
struct DialPurpose {
    std::optional<LinkKind> moveTo; ///< none: `connect`

    static constexpr DialPurpose connect() noexcept { return {}; }
    static constexpr DialPurpose moveToLink(LinkKind link) noexcept { return {link}; }

    friend constexpr bool operator==(const DialPurpose&, const DialPurpose&) = default;
};

/// How a dial ended.
struct DialResult {
    enum class Kind { connected, failed, refusedAtNewAddress };
    Kind kind = Kind::connected;
    ConnectionID connection;                  ///< `connected` only
    LinkKind link = LinkKind::unknown;        ///< `connected` only
    ConnectionFailure failure{ConnectionFailure::Kind::unreachable}; ///< `failed` only

    static DialResult connected(ConnectionID c, LinkKind link) { return {Kind::connected, c, link, ConnectionFailure::Kind::unreachable}; }
    static DialResult failed(ConnectionFailure f) { return {Kind::failed, {}, LinkKind::unknown, f}; }
    // The failure is filled in for completeness, but equality and hashing ignore it for this kind.
    static DialResult refusedAtNewAddress() { return {Kind::refusedAtNewAddress, {}, LinkKind::unknown, ConnectionFailure::Kind::refused}; }

    friend bool operator==(const DialResult& a, const DialResult& b) noexcept {
        if (a.kind != b.kind) {
            return false;
        }
        switch (a.kind) {
        case Kind::connected: return a.connection == b.connection && a.link == b.link;
        case Kind::failed: return a.failure == b.failure;
        case Kind::refusedAtNewAddress: return true;
        }
        // Each enumerator has returned above, so this answers only for a value outside the
        // enumeration.
        return true;
    }
};

/// The last dial the display left unanswered, and what its neighbour table said.
struct NotAnsweringDetails {
    LinkKind link = LinkKind::unknown;
    NeighborReply reply = NeighborReply::unknown;
    friend constexpr bool operator==(const NotAnsweringDetails&, const NotAnsweringDetails&) = default;
};

/// A picture accepted while its configuration was still in flight.
struct EarlyAcceptance {
    ConnectionID connection;
    CaptureGeneration generation;
    friend bool operator==(const EarlyAcceptance&, const EarlyAcceptance&) = default;
};

/// One attempt to reach and keep one display.
struct ComputerAttempt {
    ConnectOrigin origin;
    MonotonicInstant startedAt;
    // While set, an unreachable display leads to waiting instead of searching, and the withdrawal
    // timer is not armed.
    bool isWaitingForWake = false;
    ReachActivity reach;
    std::optional<LiveConnection> connection;
    // Once set, a display that cannot be dialled is waited for and not searched again, and the
    // attempt's age no longer hides its progress.
    bool hasConnected = false;
    bool hasStreamed = false;
    // When a call wakes the computer during a loss, this moves to the time of the call, together
    // with the grace timer.
    std::optional<MonotonicInstant> lossStartedAt;
    // Counts refused dials. Another kind of dial failure or a successful dial sets it back to
    // zero, and it stops growing at the largest value instead of overflowing.
    std::int64_t refusalsInARow = 0;
    // Survives the connection it describes: dropping the connection leaves it set for the rest of
    // the attempt.
    std::optional<LinkKind> lastConnectedLink;
    // Set when a loss is judged at least PeerSearch::notFoundAfter into an attempt that has not
    // connected. It hides the progress but does not by itself end the attempt.
    bool hasOutlivedSearch = false;
    std::optional<PlannedRoute> plannedRoute;
    std::optional<EarlyAcceptance> earlyAcceptance;
    // Keeps its value after reach has left dialing, unlike the tag held in reach.
    std::optional<EffectTag> lastDialTag;
    std::int64_t unansweredDials = 0;
    std::optional<NotAnsweringDetails> lastUnanswered;

    /// Whether the interface shows this attempt's progress: quiet background attempts do not
    /// until they stream, and a user's attempt stops once it has outlived its search unconnected.
    bool showsProgress() const noexcept {
        // Checked first, so a launchWindow attempt that has streamed once stays visible through
        // later losses.
        if (hasStreamed) {
            return true;
        }
        if (!origin.isForeground()) {
            return false;
        }
        return hasConnected || !hasOutlivedSearch;
    }

    friend bool operator==(const ComputerAttempt&, const ComputerAttempt&) = default;
};

} // namespace ov

template <>
struct std::hash<ov::ConnectOrigin> {
    std::size_t operator()(const ov::ConnectOrigin& o) const noexcept { return ov::hashValues(o.reason); }
};
template <>
struct std::hash<ov::ReachActivity> {
    std::size_t operator()(const ov::ReachActivity& r) const noexcept {
        using K = ov::ReachActivity::Kind;
        // The search start gives way to a default instant outside searching, because equality
        // ignores it there and equal values must hash alike.
        return ov::hashValues(r.kind, r.kind == K::searching ? r.search.startedAt : ov::MonotonicInstant{}, r.dialTag());
    }
};
template <>
struct std::hash<ov::PlannedRoute> {
    std::size_t operator()(const ov::PlannedRoute& p) const noexcept {
        return ov::hashValues(p.goesOverCable, p.fallback, p.isFallingBack);
    }
};
template <>
struct std::hash<ov::DialPurpose> {
    std::size_t operator()(const ov::DialPurpose& p) const noexcept { return ov::hashValues(p.moveTo); }
};
template <>
struct std::hash<ov::DialResult> {
    std::size_t operator()(const ov::DialResult& r) const noexcept {
        using K = ov::DialResult::Kind;
        switch (r.kind) {
        // The leading number separates the kinds, and only fields that equality compares for that
        // kind follow it.
        case K::connected: return ov::hashValues(0, r.connection, r.link);
        case K::failed: return ov::hashValues(1, r.failure);
        case K::refusedAtNewAddress: break;
        }
        return ov::hashValues(2);
    }
};
template <>
struct std::hash<ov::NotAnsweringDetails> {
    std::size_t operator()(const ov::NotAnsweringDetails& d) const noexcept { return ov::hashValues(d.link, d.reply); }
};
template <>
struct std::hash<ov::EarlyAcceptance> {
    std::size_t operator()(const ov::EarlyAcceptance& e) const noexcept {
        return ov::hashValues(e.connection, e.generation);
    }
};
template <>
struct std::hash<ov::ComputerAttempt> {
    std::size_t operator()(const ov::ComputerAttempt& a) const noexcept {
        // Covers the same fields as the defaulted equality. A field added to the attempt belongs
        // here too, or attempts differing only in it would share a hash.
        return ov::hashValues(a.origin, a.startedAt, a.isWaitingForWake, a.reach, a.connection, a.hasConnected,
                              a.hasStreamed, a.lossStartedAt, a.refusalsInARow, a.lastConnectedLink,
                              a.hasOutlivedSearch, a.plannedRoute, a.earlyAcceptance, a.lastDialTag,
                              a.unansweredDials, a.lastUnanswered);
    }
};
