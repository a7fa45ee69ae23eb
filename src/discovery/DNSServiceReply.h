#pragma once

#include "discovery/DNSServiceOutcome.h"
#include "ports/link/IPAddress.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ov {

/// One reply of the daemon to a browse or a resolve. A browse reply names an instance (with the
/// add flag when it appeared) or, without a name, only says that the answers so far are complete.
/// A resolve reply carries what the instance's records say and one address of its host.
struct DNSServiceReply {
    DNSReplyFlags flags;
    /// Anything but success ends the operation.
    DNSServiceOutcome error = DNSServiceOutcome::success();
    std::uint32_t interfaceIndex = 0;
    /// Instance name.
    std::optional<std::string> name;
    /// Browse: the domain the instance lives in.
    std::optional<std::string> domain;
    /// Resolve: the host that offers the service.
    std::optional<std::string> hostTarget;
    /// Resolve: host byte order.
    std::uint16_t port = 0;
    /// Resolve: the TXT record bytes.
    std::vector<std::uint8_t> textRecord;
    /// Resolve: an address of the host.
    std::optional<IPAddress> address;

    friend bool operator==(const DNSServiceReply&, const DNSServiceReply&) = default;
};

} // namespace ov
