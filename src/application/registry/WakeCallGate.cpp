/*
 * Reads the caller out of a wake datagram and applies two checks, membership and spacing; the
 * spacing uses one timestamp shared by all callers.
 */
#include "application/registry/WakeCallGate.h"

#include "wire/control/WakeDatagrams.h"
#include "wire/text/WireError.h"

namespace ov {

void WakeCallGate::waitFor(const std::set<InstallationID>& computers) { callers_.insert(computers.begin(), computers.end()); }

void WakeCallGate::forgetCallers() { callers_.clear(); }

std::optional<InstallationID> WakeCallGate::callerOf(std::span<const std::uint8_t> datagram) {
    try {
        return InstallationID(wire::WakeCall::fromDatagram(datagram).computer);
    } catch (const wire::WireError&) {
        return std::nullopt;
    }
}

std::optional<InstallationID> WakeCallGate::take(std::span<const std::uint8_t> datagram, MonotonicInstant now) {
    // With nobody waited for, the datagram is not even parsed.
    if (callers_.empty()) {
        return std::nullopt;
    }
    const auto caller = callerOf(datagram);
    if (!caller || !take(*caller, false, now)) {
        return std::nullopt;
    }
    return caller;
}

bool WakeCallGate::take(InstallationID caller, bool waitedForElsewhere, MonotonicInstant now) {
    if (!waitedForElsewhere && !callers_.contains(caller)) {
        return false;
    }
    // Refused calls do not extend the pause: after a call taken at 10 s, one at 11.5 s is refused
    // and one at 12 s is taken.
    if (lastTaken_ && now - *lastTaken_ < interval) {
        return false;
    }
    lastTaken_ = now;
    return true;
}

} // namespace ov
