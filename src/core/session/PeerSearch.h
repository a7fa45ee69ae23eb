#pragma once

#include "core/link/LinkKind.h"
#include "core/session/ReconnectPolicy.h"
#include "core/time/MonotonicInstant.h"
#include "core/time/TimeSpan.h"

#include <optional>

namespace ov {

/// Times a search for a peer: how long it may run before the user hears that nothing was found,
/// and how long a denied local-network permission is given before the user hears so. Reads no
/// clock: the current instant comes in.
struct PeerSearch {
    static constexpr TimeSpan notFoundAfter = TimeSpan::seconds(5L);
    static constexpr TimeSpan localNetworkDenialGrace = TimeSpan::seconds(10L);
    /// The launch window of automatic connection, from the application's launch.
    static constexpr TimeSpan launchWindowOpens = TimeSpan::seconds(2L);
    static constexpr TimeSpan launchWindowCloses = TimeSpan::seconds(12L);

    MonotonicInstant startedAt;

    constexpr PeerSearchState state(std::optional<LinkKind> foundOver, bool isLocalNetworkDenied,
                                    bool waitsForAnotherDisplay, MonotonicInstant now) const noexcept {
        if (foundOver) {
            return PeerSearchState::found(*foundOver);
        }
        const TimeSpan elapsed = now - startedAt;
        if (isLocalNetworkDenied) {
            return elapsed < localNetworkDenialGrace ? PeerSearchState::searching()
                                                     : PeerSearchState::localNetworkDenied();
        }
        if (elapsed < notFoundAfter || waitsForAnotherDisplay) {
            return PeerSearchState::searching();
        }
        return PeerSearchState::notFound();
    }

    /// The instant at which the state may next change; none when it never will by time alone.
    constexpr std::optional<MonotonicInstant> nextReview(bool isLocalNetworkDenied, bool waitsForAnotherDisplay,
                                                         MonotonicInstant now) const noexcept {
        if (waitsForAnotherDisplay && !isLocalNetworkDenied) {
            return std::nullopt;
        }
        const MonotonicInstant review = startedAt + (isLocalNetworkDenied ? localNetworkDenialGrace : notFoundAfter);
        if (now < review) {
            return review;
        }
        return std::nullopt;
    }

    friend constexpr bool operator==(const PeerSearch&, const PeerSearch&) = default;
};

} // namespace ov

template <>
struct std::hash<ov::PeerSearch> {
    std::size_t operator()(const ov::PeerSearch& s) const noexcept { return std::hash<ov::MonotonicInstant>{}(s.startedAt); }
};
