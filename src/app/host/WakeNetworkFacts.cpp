/*
 * Turns the kernel's route table, neighbour table and interface list into one record per
 * interface, and sends wake datagrams by those records. The small parsers give an empty result for
 * input they can't read, so a bad line costs only that line. interfaceNetworks() joins the three
 * sources by interface name; the mark reader merges its result into one network, and the sender
 * takes broadcast addresses from it. Nothing read is kept between calls.
 */
#include "app/host/WakeNetworkFacts.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace ov::app {

namespace {

// The neighbour entry is complete (ATF_COM) and the route goes through a gateway (RTF_GATEWAY).
constexpr unsigned long completeEntry = 0x2;
constexpr unsigned long throughGateway = 0x2;

// A file that can't be opened gives an empty string, which tableRows() turns into no rows, so a
// missing table reads as an empty one. The stream is copied to its end instead of asking for the
// size, because files under /proc report a size of zero.
std::string fileText(const std::filesystem::path& file) {
    std::ifstream stream(file);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

/// The lines after the header, each split at white space.
std::vector<std::vector<std::string>> tableRows(std::string_view table) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines{std::string(table)};
    std::string line;
    bool isHeader = true;
    while (std::getline(lines, line)) {
        if (std::exchange(isHeader, false)) {
            continue;
        }
        std::istringstream fields(line);
        std::vector<std::string> row;
        for (std::string field; fields >> field;) {
            row.push_back(std::move(field));
        }
        if (!row.empty()) {
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

std::optional<unsigned long> hexNumber(const std::string& text) {
    // Empty text is refused because strtoul would read it as 0 and pass the check below. Ten
    // characters hold 0x and eight digits, but ten digits without the prefix can exceed 32 bits,
    // so routeAddress() checks the range itself.
    if (text.empty() || text.size() > 10) {
        return std::nullopt;
    }
    char* end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, 16);
    if (end == nullptr || *end != '\0') {
        return std::nullopt;
    }
    return value;
}

std::optional<PeerIPAddress> ipv4Text(const std::string& text) {
    in_addr address{};
    if (inet_pton(AF_INET, text.c_str(), &address) != 1) {
        return std::nullopt;
    }
    std::uint8_t octets[4];
    std::memcpy(octets, &address, sizeof octets);
    return PeerIPAddress::fromOctets(octets);
}

/// The kernel prints a route's addresses as the 32-bit value in memory order, in hexadecimal.
std::optional<PeerIPAddress> routeAddress(const std::string& text) {
    const auto value = hexNumber(text);
    if (!value || *value > 0xffffffffUL) {
        return std::nullopt;
    }
    // The octets are taken from memory without swapping. On a little-endian machine the text
    // 0101A8C0 is the value 0x0101A8C0, whose bytes lie in memory as C0 A8 01 01, which is
    // 192.168.1.1.
    const auto word = static_cast<std::uint32_t>(*value);
    std::uint8_t octets[4];
    std::memcpy(octets, &word, sizeof octets);
    return PeerIPAddress::fromOctets(octets);
}

std::optional<PeerIPAddress> socketAddress(const sockaddr* address) {
    // getifaddrs leaves a pointer null where an interface lacks that address or mask, so null is
    // an ordinary input here.
    if (address == nullptr) {
        return std::nullopt;
    }
    if (address->sa_family == AF_INET) {
        const auto* inet = reinterpret_cast<const sockaddr_in*>(address);
        std::uint8_t octets[4];
        std::memcpy(octets, &inet->sin_addr, sizeof octets);
        return PeerIPAddress::fromOctets(octets);
    }
    if (address->sa_family == AF_INET6) {
        const auto* inet6 = reinterpret_cast<const sockaddr_in6*>(address);
        return PeerIPAddress::fromOctets(std::span<const std::uint8_t>(inet6->sin6_addr.s6_addr, 16));
    }
    return std::nullopt;
}

std::string addressText(const PeerIPAddress& address) {
    char text[INET6_ADDRSTRLEN] = {};
    inet_ntop(address.isIPv4() ? AF_INET : AF_INET6, address.octets().data(), text, sizeof text);
    return text;
}

/// The socket address of `address` at `port`, and its length.
std::pair<sockaddr_storage, socklen_t> socketTarget(const PeerIPAddress& address, std::uint16_t port) {
    sockaddr_storage storage{};
    if (address.isIPv4()) {
        auto* inet = reinterpret_cast<sockaddr_in*>(&storage);
        inet->sin_family = AF_INET;
        inet->sin_port = htons(port);
        std::memcpy(&inet->sin_addr, address.octets().data(), 4);
        return {storage, sizeof(sockaddr_in)};
    }
    auto* inet6 = reinterpret_cast<sockaddr_in6*>(&storage);
    inet6->sin6_family = AF_INET6;
    inet6->sin6_port = htons(port);
    std::memcpy(&inet6->sin6_addr, address.octets().data(), 16);
    return {storage, sizeof(sockaddr_in6)};
}

/// A datagram socket that closes itself.
class WakeSocket {
public:
    explicit WakeSocket(int family) : descriptor_(socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
        // Linux refuses a datagram to a broadcast address unless SO_BROADCAST is set; IPv6 has no
        // broadcast. A socket that couldn't be opened keeps its negative descriptor, and send()
        // then reports failure.
        if (descriptor_ >= 0 && family == AF_INET) {
            const int on = 1;
            setsockopt(descriptor_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
        }
    }
    ~WakeSocket() {
        if (descriptor_ >= 0) {
            close(descriptor_);
        }
    }
    WakeSocket(const WakeSocket&) = delete;
    WakeSocket& operator=(const WakeSocket&) = delete;

    bool send(const WakeDatagram& datagram, const PeerIPAddress& to) const {
        if (descriptor_ < 0) {
            return false;
        }
        const auto [target, length] = socketTarget(to, datagram.port);
        const auto sent = sendto(descriptor_, datagram.bytes.data(), datagram.bytes.size(), MSG_NOSIGNAL,
                                 reinterpret_cast<const sockaddr*>(&target), length);
        // An error returns -1, which never equals the size. Success means the kernel took the
        // datagram, not that it arrived.
        return sent == static_cast<ssize_t>(datagram.bytes.size());
    }

private:
    int descriptor_;
};

} // namespace

std::vector<wakefacts::Neighbour> wakefacts::neighbours(std::string_view arpTable) {
    std::vector<Neighbour> found;
    for (const auto& row : tableRows(arpTable)) {
        // The columns are address, hardware type, flags, hardware address, mask and device, so
        // row[5] needs six fields.
        if (row.size() < 6) {
            continue;
        }
        const auto address = ipv4Text(row[0]);
        const auto flags = hexNumber(row[2].starts_with("0x") ? row[2].substr(2) : row[2]);
        const auto hardware = HardwareAddress::fromText(row[3]);
        if (!address || !flags || (*flags & completeEntry) == 0 || !hardware || hardware->isHidden()) {
            continue;
        }
        found.push_back({*address, *hardware, row[5]});
    }
    return found;
}

std::vector<wakefacts::DefaultRoute> wakefacts::defaultRoutes(std::string_view routeTable) {
    std::vector<DefaultRoute> found;
    for (const auto& row : tableRows(routeTable)) {
        if (row.size() < 8) {
            continue;
        }
        const auto destination = hexNumber(row[1]);
        const auto flags = hexNumber(row[3]);
        const auto mask = hexNumber(row[7]);
        const auto router = routeAddress(row[2]);
        if (!destination || !flags || !mask || !router || *destination != 0 || *mask != 0 ||
            (*flags & throughGateway) == 0 || std::ranges::all_of(router->octets(), [](auto byte) { return byte == 0; })) {
            continue;
        }
        found.push_back({row[0], *router});
    }
    return found;
}

std::vector<wakefacts::InterfaceNetwork> wakefacts::interfaceNetworks(const std::filesystem::path& procNet) {
    const auto routes = defaultRoutes(fileText(procNet / "route"));
    const auto table = neighbours(fileText(procNet / "arp"));

    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return {};
    }
    struct Collected {
        std::optional<PeerIPAddress> broadcast;
        std::set<WakeSubnet> subnets;
    };
    // getifaddrs lists an interface once for each of its addresses, so the entries are gathered by
    // name. The map also puts the result in name order.
    std::map<std::string, Collected> byName;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || (entry->ifa_flags & IFF_UP) == 0 || (entry->ifa_flags & IFF_LOOPBACK) != 0) {
            continue;
        }
        const std::string name = entry->ifa_name;
        // Made before the address is looked at, so an interface that is up but has no IP address
        // still appears, with no subnets and no broadcast address.
        auto& collected = byName[name];
        const auto address = socketAddress(entry->ifa_addr);
        if (!address) {
            continue;
        }
        if (address->isIPv4()) {
            const auto mask = socketAddress(entry->ifa_netmask);
            std::vector<std::uint8_t> router(4, 0);
            for (const auto& route : routes) {
                if (route.interface == name) {
                    router.assign(route.router.octets().begin(), route.router.octets().end());
                    break;
                }
            }
            if (mask && mask->isIPv4()) {
                if (auto subnet = WakeSubnet::ipv4(address->octets(), mask->octets(), router)) {
                    collected.subnets.insert(std::move(*subnet));
                }
            }
            // The broadcast address shares its storage with the peer address of a point-to-point
            // link, so the flag decides whether it may be read as a broadcast address.
            if ((entry->ifa_flags & IFF_BROADCAST) != 0) {
                if (const auto broadcast = socketAddress(entry->ifa_broadaddr); broadcast && broadcast->isIPv4()) {
                    collected.broadcast = broadcast;
                }
            }
        } else if (auto subnet = WakeSubnet::ipv6(address->octets())) {
            collected.subnets.insert(std::move(*subnet));
        }
    }
    freeifaddrs(list);

    std::vector<InterfaceNetwork> networks;
    for (auto& [name, collected] : byName) {
        std::set<HardwareAddress> routers;
        for (const auto& route : routes) {
            if (route.interface != name) {
                continue;
            }
            for (const auto& neighbour : table) {
                if (neighbour.address == route.router && neighbour.interface == name) {
                    routers.insert(neighbour.hardware);
                }
            }
        }
        networks.push_back({name, collected.broadcast, WakeNetwork(std::move(routers), std::move(collected.subnets))});
    }
    return networks;
}

asio::awaitable<WakeNetwork> ProcNetworkMarkReader::networkMark() {
    WakeNetwork mark;
    for (const auto& interface : wakefacts::interfaceNetworks(procNet_)) {
        mark = mark.unionWith(interface.network);
    }
    co_return mark;
}

asio::awaitable<std::optional<HardwareAddress>> ProcNeighbourAddressReader::hardwareAddress(
    PeerIPAddress of, std::optional<NetworkInterfaceID> on) {
    if (!of.isIPv4()) {
        co_return std::nullopt;
    }
    for (const auto& neighbour : wakefacts::neighbours(fileText(procNet_ / "arp"))) {
        // Without `on` the first entry with this address wins, whichever interface it is on.
        if (neighbour.address == of && (!on || on->systemName == neighbour.interface)) {
            co_return neighbour.hardware;
        }
    }
    co_return std::nullopt;
}

asio::awaitable<std::vector<std::string>> UdpWakePacketSender::send(std::vector<WakeDatagram> datagrams) {
    std::vector<std::string> failed;
    // Keeps the order of first failure; three datagrams failing on eth0 report it once.
    const auto failedOn = [&failed](std::string name) {
        if (std::ranges::find(failed, name) == failed.end()) {
            failed.push_back(std::move(name));
        }
    };
    const WakeSocket ipv4(AF_INET);
    // The IPv6 socket and the interface list are made only when a datagram needs them, then shared
    // by the rest of the call.
    std::optional<WakeSocket> ipv6;
    std::optional<std::vector<wakefacts::InterfaceNetwork>> interfaces;
    for (const auto& datagram : datagrams) {
        if (datagram.destination) {
            if (!datagram.destination->isIPv4() && !ipv6) {
                ipv6.emplace(AF_INET6);
            }
            const auto& socket = datagram.destination->isIPv4() ? ipv4 : *ipv6;
            if (!socket.send(datagram, *datagram.destination)) {
                failedOn(addressText(*datagram.destination));
            }
            continue;
        }
        if (!interfaces) {
            interfaces = wakefacts::interfaceNetworks(procNet_);
        }
        for (const auto& interface : *interfaces) {
            // The tests run left to right, so an interface without a broadcast address or outside
            // the datagram's network is passed over and doesn't count as a failure.
            if (interface.broadcast && datagram.leaves(interface.network) && !ipv4.send(datagram, *interface.broadcast)) {
                failedOn(interface.name);
            }
        }
    }
    co_return failed;
}

} // namespace ov::app
