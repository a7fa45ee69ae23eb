#pragma once

#include "platform/network/RouteNetlinkMessages.h"
#include "ports/link/LinkPorts.h"

#include <cstdint>
#include <span>
#include <vector>

namespace ov {

/// This machine's usable local addresses, from one dump of the kernel's links and one of its
/// addresses over rtnetlink: the IPv4 and IPv6 addresses of every interface that is up, running
/// and not loopback, in the kernel's order, without the link-local, loopback and unspecified ones
/// (`LocalInterfaceAddress::candidates`), interfaces by name.
///
/// Promises: never fails; an unreadable dump gives no addresses, and an address whose interface
/// is not among the links (it vanished between the two dumps) is left out.
class KernelLocalAddressReader final : public LocalAddressReading {
public:
    std::vector<LocalInterfaceAddress> addresses() override;

    /// The same of links and addresses already read.
    static std::vector<LocalInterfaceAddress> addressesOf(const std::vector<netlink::KernelLink>& links,
                                                          const std::vector<netlink::KernelAddress>& addresses);
    /// The same of the bytes of a link dump's and an address dump's replies.
    static std::vector<LocalInterfaceAddress> addressesOf(std::span<const std::uint8_t> linkReplies,
                                                          std::span<const std::uint8_t> addressReplies);
};

} // namespace ov
