#pragma once

#include "platform/network/RouteNetlinkMessages.h"

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

namespace ov {

/// The IPv4 subnets and IPv6 addresses of one interface, in the kernel's order.
struct InterfaceAddresses {
    struct Subnet {
        std::array<std::uint8_t, 4> address{};
        std::array<std::uint8_t, 4> netmask{};
        friend bool operator==(const Subnet&, const Subnet&) = default;
    };
    std::vector<Subnet> ipv4;
    /// Every scope; no prefix length is kept.
    std::vector<std::array<std::uint8_t, 16>> ipv6;

    friend bool operator==(const InterfaceAddresses&, const InterfaceAddresses&) = default;

    /// Every requested index is in the result, with empty lists when it has no address or does not
    /// exist; addresses of other interfaces are left out.
    static std::map<std::uint32_t, InterfaceAddresses> of(const std::vector<netlink::KernelAddress>& addresses,
                                                          const std::set<std::uint32_t>& indexes);
    /// The same over a fresh reading of the kernel's addresses.
    static std::map<std::uint32_t, InterfaceAddresses> read(const std::set<std::uint32_t>& indexes);
};

} // namespace ov
