/*
 * Works out which networks the machine is on and looks up the hardware addresses of neighbours.
 * For the network mark, links reads the kernel tables and passes them through defaultGateways,
 * routers and network, joined by interface index; networkMark then merges the results of all
 * links. For a single neighbour, hardwareAddress picks the interface indexes, reads the table of
 * the right family and lets neighbour choose the entry. Tables come from separate dumps and can
 * disagree, so an interface absent from one of them is treated as having no entries there.
 */
#include "platform/network/RouteTables.h"

#include "platform/network/RouteNetlink.h"

#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>

#include <algorithm>

namespace ov {

namespace RouteTables {

namespace {

// Addresses of different lengths never match, so IPv4 and IPv6 entries can share a table. For
// link-local ones, fe80:2::1 equals fe80::1, because bytes 2 and 3 are passed over. Testing only
// the first address is enough: if the second is not link-local, byte 0 or 1 already differs.
bool sameAddress(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    if (a.size() != b.size()) {
        return false;
    }
    const bool linkLocal = netlink::isIPv6LinkLocal(a);
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (linkLocal && (i == 2 || i == 3)) {
            continue;
        }
        if (a[i] != b[i]) {
            return false;
        }
    }
    return true;
}

} // namespace

std::map<std::uint32_t, std::vector<Gateway>> defaultGateways(const std::vector<netlink::KernelRoute>& routes,
                                                              const std::set<std::uint32_t>& on) {
    std::map<std::uint32_t, std::vector<Gateway>> gateways;
    for (const auto& route : routes) {
        // The tests for a value come before the dereference of outputInterface. A default route
        // without a gateway, as on a point-to-point link, is left out here.
        if (route.family != AF_INET || !route.isDefault() || route.table != RT_TABLE_MAIN ||
            route.gateway.size() != 4 || !route.outputInterface || !on.contains(*route.outputInterface)) {
            continue;
        }
        Gateway gateway{};
        std::copy_n(route.gateway.begin(), 4, gateway.begin());
        gateways[*route.outputInterface].push_back(gateway);
    }
    return gateways;
}

std::map<std::uint32_t, std::set<HardwareAddress>> routers(
    const std::map<std::uint32_t, std::vector<Gateway>>& gateways,
    const std::vector<netlink::KernelNeighbour>& neighbours) {
    std::map<std::uint32_t, std::set<HardwareAddress>> result;
    for (const auto& [index, list] : gateways) {
        std::set<HardwareAddress> found;
        for (const auto& entry : neighbours) {
            // An entry still being resolved has no hardware address, and a failed one is not
            // usable; neither can identify a router.
            if (!entry.hardware || !entry.isUsable()) {
                continue;
            }
            for (const auto& gateway : list) {
                if (sameAddress(entry.address, gateway)) {
                    // The set folds repeated gateways and repeated neighbour entries into one
                    // router.
                    found.insert(*entry.hardware);
                }
            }
        }
        if (!found.empty()) {
            result[index] = std::move(found);
        }
    }
    return result;
}

std::optional<HardwareAddress> neighbour(std::span<const std::uint8_t> address, const std::set<std::uint32_t>& on,
                                         const std::vector<netlink::KernelNeighbour>& neighbours) {
    for (const auto& entry : neighbours) {
        if (entry.hardware && entry.isUsable() && on.contains(entry.index) && sameAddress(entry.address, address)) {
            // A hidden address on the first match ends the search with none; later entries for the
            // same address are not tried.
            return entry.hardware->isHidden() ? std::nullopt : entry.hardware;
        }
    }
    return std::nullopt;
}

WakeNetwork network(const std::vector<Gateway>& gateways, const std::set<HardwareAddress>& routers,
                    const InterfaceAddresses& addresses) {
    std::set<WakeSubnet> subnets;
    for (const auto& subnet : addresses.ipv4) {
        // Each subnet is paired with each gateway, so two subnets and two gateways give up to four
        // entries; pairs for which WakeSubnet::ipv4 returns nothing are passed over, and equal
        // results merge in the set.
        for (const auto& gateway : gateways) {
            if (auto made = WakeSubnet::ipv4(subnet.address, subnet.netmask, gateway)) {
                subnets.insert(std::move(*made));
            }
        }
        // A direct cable or a LAN without a default route is still a network this display is on:
        // without a gateway its subnet stands for it with no router, so that a computer remembered
        // there is called there, and its stated addresses on that subnet count as this display's own.
        if (gateways.empty()) {
            // The interface's own address only fills the gateway parameter; the router is cleared
            // before the subnet is stored.
            if (auto made = WakeSubnet::ipv4(subnet.address, subnet.netmask, subnet.address)) {
                made->router.reset();
                subnets.insert(std::move(*made));
            }
        }
    }
    for (const auto& address : addresses.ipv6) {
        if (auto made = WakeSubnet::ipv6(address)) {
            subnets.insert(std::move(*made));
        }
    }
    return WakeNetwork(routers, std::move(subnets));
}

} // namespace RouteTables

asio::awaitable<std::optional<HardwareAddress>> NetlinkNeighbourAddressReader::hardwareAddress(
    PeerIPAddress of, std::optional<NetworkInterfaceID> on) {
    std::set<std::uint32_t> indexes;
    if (on) {
        // if_nametoindex returns 0 for an unknown name. The set then stays empty and the answer is
        // none, rather than a search over the other interfaces.
        if (const auto index = if_nametoindex(on->systemName.c_str()); index != 0) {
            indexes.insert(index);
        }
    } else {
        for (const auto& interface : WakeAddressReader().interfaces()) {
            indexes.insert(interface.index);
        }
    }
    if (indexes.empty()) {
        co_return std::nullopt;
    }
    const auto table = netlink::readNeighbours(of.isIPv4() ? AF_INET : AF_INET6);
    co_return RouteTables::neighbour(of.octets(), indexes, table);
}

std::map<std::uint32_t, NetlinkNetworkMarkReader::Link> NetlinkNetworkMarkReader::links(
    const std::vector<WakeAddressReader::Interface>& interfaces) {
    std::set<std::uint32_t> indexes;
    for (const auto& interface : interfaces) {
        indexes.insert(interface.index);
    }
    // The gateways have to be known first, since routers looks up their addresses among the
    // neighbours. Both reads are IPv4 because defaultGateways keeps only IPv4 routes.
    const auto gateways = RouteTables::defaultGateways(netlink::readRoutes(AF_INET), indexes);
    const auto routers = RouteTables::routers(gateways, netlink::readNeighbours(AF_INET));
    std::map<std::uint32_t, Link> links;
    // The result follows the indexes that InterfaceAddresses::read returns, so an interface it
    // leaves out gets no link.
    for (const auto& [index, addresses] : InterfaceAddresses::read(indexes)) {
        const auto gatewaysHere = gateways.find(index);
        const auto routersHere = routers.find(index);
        // An interface without gateways passes an empty list, which makes network keep its IPv4
        // subnets without a router.
        links[index] = Link{RouteTables::network(gatewaysHere == gateways.end() ? std::vector<RouteTables::Gateway>{}
                                                                                : gatewaysHere->second,
                                                 routersHere == routers.end() ? std::set<HardwareAddress>{}
                                                                              : routersHere->second,
                                                 addresses),
                            addresses.ipv4};
    }
    return links;
}

asio::awaitable<WakeNetwork> NetlinkNetworkMarkReader::networkMark() {
    WakeNetwork mark;
    // With no interfaces the mark stays as default-constructed.
    for (const auto& [index, link] : links(WakeAddressReader().interfaces())) {
        mark = mark.unionWith(link.network);
    }
    co_return mark;
}

} // namespace ov
