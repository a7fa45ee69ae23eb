#pragma once

#include "core/time/TimeSpan.h"
#include "discovery/DNSServiceOutcome.h"
#include "ports/link/RemoteSocketAddress.h"

#include <cstdint>
#include <optional>

namespace ov {

/// One reply of the daemon to a router port-mapping request. `external` holds the router's public
/// IPv4 address and port (host order) only for a successful reply whose address is neither
/// loopback nor unspecified and whose port is not 0.
struct NATMappingReply {
    DNSServiceOutcome outcome;
    std::optional<RemoteSocketAddress> external;

    /// `externalAddress` and `externalPort` in network byte order, as the daemon gives them.
    NATMappingReply(std::int32_t code, std::uint32_t externalAddress, std::uint16_t externalPort);

    friend bool operator==(const NATMappingReply&, const NATMappingReply&) = default;
};

/// What a port-mapping request does on an event: the state to report (none when it equals the
/// latest report, so a state is never reported twice in a row), whether the mapping operation is
/// over, and when to start mapping again. The local-network refusal retries after 2 s, a daemon
/// gone after 1 s; any other end stops; a reply that fails otherwise keeps the operation.
struct NATMappingStep {
    std::optional<PortMappingState> report;
    bool endsRequest = false;
    std::optional<TimeSpan> retryDelay;

    /// The mapping operation ended with `outcome`.
    static NATMappingStep endedBy(const DNSServiceOutcome& outcome, const std::optional<PortMappingState>& latest);
    /// A reply arrived.
    static NATMappingStep after(const NATMappingReply& reply, const std::optional<PortMappingState>& latest);

    friend bool operator==(const NATMappingStep&, const NATMappingStep&) = default;
};

} // namespace ov
