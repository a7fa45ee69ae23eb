#pragma once

#include "discovery/DNSServiceTextRecord.h"
#include "discovery/DNSServiceInstance.h"
#include "ports/link/IPAddress.h"

#include <cstdint>
#include <string>

namespace ov {

/// A browsed instance resolved to somewhere to connect: its host, one address of it, its port and
/// what its TXT record says.
struct ResolvedServiceInstance {
    DNSServiceInstance instance;
    std::string hostTarget;
    IPAddress address;
    /// Host byte order.
    std::uint16_t port = 0;
    DNSServiceTextRecord::TextEntries textRecord;

    /// The address as text a resolver connects to: a link-local IPv6 address carries its interface
    /// ("fe80::1%eth0"), which it needs to be reached.
    std::string connectableHost() const;

    friend bool operator==(const ResolvedServiceInstance&,
                           const ResolvedServiceInstance&) = default;
};

} // namespace ov
