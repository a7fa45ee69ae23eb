/*
 * Turns a batch of wake datagrams into single sends, one datagram on one interface, and carries
 * them out. send() gathers the interfaces, and the links where a datagram needs them, and hands
 * both to plan(), which only computes; each planned send then goes to sending_. A Send refers to
 * its datagram by position, so the batch must keep its order until the last send is done. Nothing
 * here suspends: send() runs from start to end on the thread that resumes it.
 */
#include "platform/network/UDPWakePacketSender.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace ov {

namespace {

constexpr std::array<std::uint8_t, 16> allNodes{0xff, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01};
constexpr std::array<std::uint8_t, 4> limitedBroadcast{255, 255, 255, 255};

bool contains(const InterfaceAddresses::Subnet& subnet, std::span<const std::uint8_t> address) {
    bool anyBit = false;
    for (std::size_t i = 0; i < 4; ++i) {
        anyBit = anyBit || subnet.netmask[i] != 0;
        if (((address[i] ^ subnet.address[i]) & subnet.netmask[i]) != 0) {
            return false;
        }
    }
    return anyBit;
}

/// The subnet's own network or directed broadcast address, where it has at least two host bits.
bool isSpecial(const InterfaceAddresses::Subnet& subnet, std::span<const std::uint8_t> address) {
    int hostBits = 0;
    bool allZero = true;
    bool allOne = true;
    for (std::size_t i = 0; i < 4; ++i) {
        const std::uint8_t host = static_cast<std::uint8_t>(~subnet.netmask[i]);
        hostBits += std::popcount(host);
        allZero = allZero && (address[i] & host) == 0;
        allOne = allOne && (address[i] & host) == host;
    }
    return hostBits >= 2 && (allZero || allOne);
}

int openSocket(int family) { return ::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP); }

} // namespace

std::vector<UDPWakePacketSender::Send> UDPWakePacketSender::plan(
    const std::vector<WakeDatagram>& datagrams, const std::vector<WakeAddressReader::Interface>& interfaces,
    const std::map<std::uint32_t, NetlinkNetworkMarkReader::Link>& links) {
    std::vector<Send> sends;
    const WakeNetwork noNetwork;
    const std::vector<InterfaceAddresses::Subnet> noSubnets;
    for (const auto& interface : interfaces) {
        // Index 0 names no interface to the kernel, which would then pick the way out by its own
        // routes.
        if (interface.index == 0) {
            continue;
        }
        const auto link = links.find(interface.index);
        // An interface without a link entry counts as having a default network and no subnets, so
        // no IPv4 destination can leave on it.
        const auto& network = link == links.end() ? noNetwork : link->second.network;
        const auto& subnets = link == links.end() ? noSubnets : link->second.subnets;
        for (std::size_t at = 0; at < datagrams.size(); ++at) {
            const auto& datagram = datagrams[at];
            if (!datagram.leaves(network)) {
                continue;
            }
            const auto add = [&](std::span<const std::uint8_t> to) {
                sends.push_back(Send{at, interface.name, interface.index, {to.begin(), to.end()}, datagram.port});
            };
            if (!datagram.destination) {
                if (interface.hasIPv4Address) {
                    add(limitedBroadcast);
                }
                if (interface.hasLinkLocalAddress) {
                    add(allNodes);
                }
                continue;
            }
            const auto to = datagram.destination->octets();
            if (datagram.destination->isIPv4()) {
                // One matching subnet is enough, so overlapping subnets on an interface still give
                // a single send.
                const auto on = std::find_if(subnets.begin(), subnets.end(), [&](const auto& subnet) {
                    return contains(subnet, to) && !isSpecial(subnet, to);
                });
                if (on != subnets.end()) {
                    add(to);
                }
            } else if (datagram.destination->isLinkLocal() && interface.hasLinkLocalAddress) {
                add(to);
            }
        }
    }
    return sends;
}

// The address length picks the family: 16 bytes is IPv6, anything else is read as 4 bytes of IPv4.
// A send succeeds only when the kernel took the whole payload.
bool UDPWakePacketSender::sendOnSocket(const Send& send, std::span<const std::uint8_t> bytes) {
    const bool six = send.to.size() == 16;
    const int fd = openSocket(six ? AF_INET6 : AF_INET);
    if (fd < 0) {
        return false;
    }
    bool sent = false;
    if (six) {
        const int index = static_cast<int>(send.index);
        sockaddr_in6 to{};
        to.sin6_family = AF_INET6;
        to.sin6_port = htons(send.port);
        std::memcpy(to.sin6_addr.s6_addr, send.to.data(), 16);
        // Link-local and ff02:: addresses exist on every link, so the scope has to say which
        // interface is meant.
        to.sin6_scope_id = send.index;
        sent = setsockopt(fd, IPPROTO_IPV6, IPV6_MULTICAST_IF, &index, sizeof index) == 0 &&
               ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) ==
                   static_cast<ssize_t>(bytes.size());
    } else {
        const int on = 1;
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(send.port);
        std::memcpy(&to.sin_addr.s_addr, send.to.data(), 4);
        // The interface is named per datagram (IP_PKTINFO), which needs no privilege.
        alignas(cmsghdr) std::uint8_t control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
        iovec part{const_cast<std::uint8_t*>(bytes.data()), bytes.size()};
        msghdr message{};
        message.msg_name = &to;
        message.msg_namelen = sizeof to;
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        // CMSG_FIRSTHDR works from msg_control and msg_controllen, so both must be set before this
        // line.
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = IPPROTO_IP;
        header->cmsg_type = IP_PKTINFO;
        header->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
        in_pktinfo information{};
        information.ipi_ifindex = static_cast<int>(send.index);
        std::memcpy(CMSG_DATA(header), &information, sizeof information);
        sent = setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) == 0 &&
               ::sendmsg(fd, &message, 0) == static_cast<ssize_t>(bytes.size());
    }
    ::close(fd);
    return sent;
}

asio::awaitable<std::vector<std::string>> UDPWakePacketSender::send(std::vector<WakeDatagram> datagrams) {
    std::vector<std::string> failed;
    if (datagrams.empty()) {
        co_return failed;
    }
    const auto interfaces = WakeAddressReader().interfaces();
    const bool needsLinks = std::any_of(datagrams.begin(), datagrams.end(),
                                        [](const WakeDatagram& d) { return d.network || d.destination; });
    const auto links = needsLinks ? NetlinkNetworkMarkReader::links(interfaces)
                                  : std::map<std::uint32_t, NetlinkNetworkMarkReader::Link>{};
    for (const auto& send : plan(datagrams, interfaces, links)) {
        // The send stands first in the condition, so an interface that has already failed still
        // gets its remaining datagrams.
        if (!sending_(send, datagrams[send.datagram].bytes) &&
            std::find(failed.begin(), failed.end(), send.interface) == failed.end()) {
            failed.push_back(send.interface);
        }
    }
    co_return failed;
}

} // namespace ov
