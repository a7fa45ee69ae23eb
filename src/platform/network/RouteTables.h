#pragma once

#include "core/wake/HardwareAddress.h"
#include "core/wake/WakeNetwork.h"
#include "platform/network/InterfaceAddresses.h"
#include "platform/network/RouteNetlinkMessages.h"
#include "platform/network/WakeAddressReader.h"
#include "ports/link/LinkPorts.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <vector>

namespace ov {

/// What the kernel's routing and neighbour tables (read over rtnetlink) say of the networks this
/// machine is on: each interface's IPv4 default gateways, the routers' hardware addresses from the
/// neighbour table, and one neighbour's hardware address, IPv4 and IPv6 alike. Pure functions over
/// tables already read; none fails.
namespace RouteTables {

using Gateway = std::array<std::uint8_t, 4>;

/// The IPv4 default routes of the main table on the given interfaces, in table order, repeats kept.
std::map<std::uint32_t, std::vector<Gateway>> defaultGateways(const std::vector<netlink::KernelRoute>& routes,
                                                              const std::set<std::uint32_t>& on);
/// Each interface's routers: the usable neighbour entries (on any interface) of its gateways;
/// interfaces with none are left out.
std::map<std::uint32_t, std::set<HardwareAddress>> routers(
    const std::map<std::uint32_t, std::vector<Gateway>>& gateways,
    const std::vector<netlink::KernelNeighbour>& neighbours);
/// The first usable entry for the address on one of the interfaces; never a hidden address.
/// Link-local IPv6 addresses compare without bytes 2 and 3 (where some systems put the scope).
std::optional<HardwareAddress> neighbour(std::span<const std::uint8_t> address, const std::set<std::uint32_t>& on,
                                         const std::vector<netlink::KernelNeighbour>& neighbours);
/// The network of one interface: its IPv4 subnets with each of its gateways (without a router when
/// it has no gateway), and the /64 prefixes of its global and unique-local IPv6 addresses, marked
/// by its routers.
WakeNetwork network(const std::vector<Gateway>& gateways, const std::set<HardwareAddress>& routers,
                    const InterfaceAddresses& addresses);

} // namespace RouteTables

/// The neighbour port: the hardware address the kernel's ARP or neighbour-discovery table holds for
/// an address, on the given interface or on any wake-able one.
class NetlinkNeighbourAddressReader final : public NeighbourAddressReader {
public:
    asio::awaitable<std::optional<HardwareAddress>> hardwareAddress(PeerIPAddress of,
                                                                    std::optional<NetworkInterfaceID> on) override;
};

/// The network-mark port: the union of every wake-able interface's network.
class NetlinkNetworkMarkReader final : public NetworkMarkReader {
public:
    struct Link {
        WakeNetwork network;
        std::vector<InterfaceAddresses::Subnet> subnets;
        friend bool operator==(const Link&, const Link&) = default;
    };
    /// The links of the interfaces, by index, from one reading of the tables.
    static std::map<std::uint32_t, Link> links(const std::vector<WakeAddressReader::Interface>& interfaces);

    asio::awaitable<WakeNetwork> networkMark() override;
};

} // namespace ov
