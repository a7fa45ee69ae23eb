#pragma once

#include "core/common/HashCombine.h"
#include "core/time/MonotonicInstant.h"
#include "core/time/TimeSpan.h"

#include <optional>

namespace ov {

/// When a peer was last heard on a connection. Silence of more than 5 s ends a connection, checked
/// every 2 s; a suspended connection (the peer sleeps) is never silent, and a patience window
/// tolerates silence until it runs out.
struct ConnectionLiveness {
    static constexpr TimeSpan beatInterval = TimeSpan::seconds(2L);
    static constexpr TimeSpan silenceLimit = TimeSpan::seconds(5L);

    MonotonicInstant lastHeard;
    bool isSuspended = false;
    std::optional<MonotonicInstant> patientUntil;

    static constexpr ConnectionLiveness heardAt(MonotonicInstant at) noexcept { return {at, false, std::nullopt}; }

    constexpr void hear(MonotonicInstant at) noexcept {
        if (at > lastHeard) {
            patientUntil.reset();
            lastHeard = at;
        }
    }
    constexpr void suspend() noexcept {
        isSuspended = true;
        patientUntil.reset();
    }
    constexpr void resume(MonotonicInstant at, TimeSpan patience) noexcept {
        isSuspended = false;
        lastHeard = at > lastHeard ? at : lastHeard;
        patientUntil = patience > TimeSpan::zero ? std::optional<MonotonicInstant>(at + patience) : std::nullopt;
    }
    constexpr bool isSilent(MonotonicInstant now) const noexcept {
        if (isSuspended) {
            return false;
        }
        // A saturated difference (now far before lastHeard) is negative and so never silent.
        const TimeSpan elapsed = now - lastHeard;
        return elapsed > silenceLimit && (!patientUntil || now >= *patientUntil);
    }
    static constexpr MonotonicInstant nextCheck(MonotonicInstant after) noexcept { return after + beatInterval; }

    friend constexpr bool operator==(const ConnectionLiveness&, const ConnectionLiveness&) = default;
};

} // namespace ov

template <>
struct std::hash<ov::ConnectionLiveness> {
    std::size_t operator()(const ov::ConnectionLiveness& l) const noexcept {
        return ov::hashValues(l.lastHeard, l.isSuspended, l.patientUntil);
    }
};
