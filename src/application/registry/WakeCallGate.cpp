#include "application/registry/WakeCallGate.h"

#include "wire/control/WakeDatagrams.h"
#include "wire/text/WireError.h"

namespace ov {

void WakeCallGate::waitFor(const std::set<InstallationID>& computers) { callers_.insert(computers.begin(), computers.end()); }

void WakeCallGate::forgetCallers() { callers_.clear(); }

std::optional<InstallationID> WakeCallGate::take(std::span<const std::uint8_t> datagram, MonotonicInstant now) {
    if (callers_.empty()) {
        return std::nullopt;
    }
    std::optional<InstallationID> caller;
    try {
        caller = InstallationID(wire::WakeCall::fromDatagram(datagram).computer);
    } catch (const wire::WireError&) {
        return std::nullopt;
    }
    if (!callers_.contains(*caller)) {
        return std::nullopt;
    }
    if (lastTaken_ && now - *lastTaken_ < interval) {
        return std::nullopt;
    }
    lastTaken_ = now;
    return caller;
}

} // namespace ov
