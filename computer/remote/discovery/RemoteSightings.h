#pragma once

#include "computer/remote/ports/RemoteServices.h"
#include "ports/channel/NetworkInterfaceID.h"
#include "ports/link/IPAddress.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ov {

/// Orders addresses by their bytes, so that a shorter address that is a prefix of a longer one
/// comes first.
struct IPAddressByteOrder {
    bool operator()(const IPAddress& a, const IPAddress& b) const noexcept { return a.bytes() < b.bytes(); }
};

/// What is known of one remote-access service instance on one interface: its port and TXT record
/// once resolved, and the addresses of its host found so far.
struct ResolvedRemoteInstance {
    std::string name;
    NetworkInterfaceID interface;
    /// Host byte order; none until resolved.
    std::optional<std::uint16_t> port;
    RemoteTextRecord textRecord;
    std::set<IPAddress, IPAddressByteOrder> addresses;

    friend bool operator==(const ResolvedRemoteInstance&, const ResolvedRemoteInstance&) = default;
};

/// Turns resolved instances into sightings: one per instance name, with every usable socket address
/// of the instance on all its interfaces.
struct RemoteSightings {
    /// IPv4 link-local addresses are left out; an IPv6 link-local address carries its interface and
    /// a routable one none. A name without a port or without addresses gives no sighting. The
    /// addresses are sorted by address bytes, port and interface name, the sightings by name, and a
    /// sighting takes the TXT record of the first resolved instance of its name in interface order.
    static std::vector<RemoteServiceSighting> of(const std::vector<ResolvedRemoteInstance>& instances);
};

} // namespace ov
