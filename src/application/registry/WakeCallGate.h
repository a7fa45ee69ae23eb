#pragma once

#include "core/identity/Identifier.h"
#include "core/time/MonotonicInstant.h"
#include "core/time/TimeSpan.h"

#include <cstdint>
#include <optional>
#include <set>
#include <span>

namespace ov {

/// Decides which wake calls this machine takes. A wake call is an unsigned datagram that anyone on
/// the network can send, and each one it takes lights the panel, so it is heard only from a computer
/// this machine waits for (one whose session kept the panel awake when this machine fell silent)
/// and at most once per `interval`; everything else is dropped without a word. A plain value: the
/// owner serialises access.
class WakeCallGate {
public:
    /// The panel lights at most this often for wake calls, whoever sends them.
    static constexpr TimeSpan interval = TimeSpan::seconds(2);

    /// The computers whose wake calls are taken from now on (added to those before).
    void waitFor(const std::set<InstallationID>& computers);
    /// Wake calls are no longer taken from anyone.
    void forgetCallers();
    const std::set<InstallationID>& callers() const noexcept { return callers_; }

    /// The calling computer when the datagram is a well-formed wake call from a computer waited
    /// for and the last call taken is at least `interval` old; none otherwise.
    std::optional<InstallationID> take(std::span<const std::uint8_t> datagram, MonotonicInstant now);
    /// Whether a call from `caller` is taken now: it is waited for here or, as the owner knows,
    /// elsewhere (`waitedForElsewhere`), and the last call taken is at least `interval` old.
    bool take(InstallationID caller, bool waitedForElsewhere, MonotonicInstant now);

    /// The computer a well-formed wake call comes from; none for anything else.
    static std::optional<InstallationID> callerOf(std::span<const std::uint8_t> datagram);

private:
    std::set<InstallationID> callers_;
    std::optional<MonotonicInstant> lastTaken_;
};

} // namespace ov
