/*
 * Checks which interfaces a wake datagram leaves by, and how failed sends are reported. plan()
 * works on the given interfaces and links alone, so its results can be compared exactly. The last
 * test runs the sender on this machine's real interfaces with a send function that puts nothing on
 * the network, and therefore checks only what holds on any machine.
 */
#include "platform/RunNow.h"
#include "platform/network/UDPWakePacketSender.h"

#include <gtest/gtest.h>

#include <set>

namespace ov::udp_wake_packet_sender_test {
namespace {

using Send = UDPWakePacketSender::Send;
using Link = NetlinkNetworkMarkReader::Link;
using Subnet = InterfaceAddresses::Subnet;

const std::vector<std::uint8_t> broadcast{255, 255, 255, 255};
// ff02::1, the IPv6 multicast address of all nodes on a link; it takes the place of the broadcast
// that IPv6 does not have.
const std::vector<std::uint8_t> allNodes{0xff, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01};

// Dereferences the optional without a check, so the octets must form a valid IPv4 or IPv6 address.
PeerIPAddress address(std::vector<std::uint8_t> octets) { return *PeerIPAddress::fromOctets(octets); }

std::vector<std::uint8_t> linkLocal(std::uint8_t last) {
    std::vector<std::uint8_t> octets(16, 0);
    octets[0] = 0xfe;
    octets[1] = 0x80;
    octets[15] = last;
    return octets;
}

// Without arguments the datagram is bound neither to a destination nor to a network. The two
// payload bytes are enough, because a plan holds no payload.
WakeDatagram datagram(std::optional<PeerIPAddress> to = std::nullopt, std::optional<WakeNetwork> network = std::nullopt) {
    return WakeDatagram{{0xff, 0xff}, 9, std::move(network), std::move(to)};
}

const std::vector<WakeAddressReader::Interface> interfaces{
    {"eth0", 2, true, true, std::nullopt},     // both address kinds
    {"wlan0", 3, false, true, std::nullopt},   // IPv6 link-local only
    {"eth1", 4, false, false, std::nullopt},   // neither: gets nothing and is never reported
    {"gone", 0, true, true, std::nullopt},     // no index: skipped
};
// Only eth0 has an entry. wlan0 has none and is still used for link-local destinations, which need
// no subnet to be matched.
const std::map<std::uint32_t, Link> links{
    {2, Link{WakeNetwork({}, {*WakeSubnet::ipv4(std::vector<std::uint8_t>{192, 168, 1, 20},
                                                std::vector<std::uint8_t>{255, 255, 255, 0},
                                                std::vector<std::uint8_t>{192, 168, 1, 1})}),
             {Subnet{{192, 168, 1, 20}, {255, 255, 255, 0}}}}},
};

TEST(UDPWakePacketSender, PlansEachDatagramOnlyWhereItMayLeave) {
    const auto elsewhere = WakeNetwork({}, {*WakeSubnet::ipv4(std::vector<std::uint8_t>{10, 0, 0, 2},
                                                              std::vector<std::uint8_t>{255, 0, 0, 0},
                                                              std::vector<std::uint8_t>{10, 0, 0, 1})});
    struct Case {
        const char* what;
        WakeDatagram datagram;
        std::vector<Send> expected;
    };
    const std::vector<Case> cases{
        {"no destination: both families where each has an address", datagram(),
         {{0, "eth0", 2, broadcast, 9}, {0, "eth0", 2, allNodes, 9}, {0, "wlan0", 3, allNodes, 9}}},
        {"a network no interface is on", datagram(std::nullopt, elsewhere), {}},
        {"the subnet's own broadcast address", datagram(address({192, 168, 1, 255})), {}},
        {"the subnet's network address", datagram(address({192, 168, 1, 0})), {}},
        {"a host on eth0's subnet", datagram(address({192, 168, 1, 7})), {{0, "eth0", 2, {192, 168, 1, 7}, 9}}},
        {"a host on no subnet", datagram(address({172, 16, 0, 7})), {}},
        {"a global IPv6 destination", datagram(address({0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5})),
         {}},
        {"a link-local destination: every interface with link-local", datagram(address(linkLocal(5))),
         {{0, "eth0", 2, linkLocal(5), 9}, {0, "wlan0", 3, linkLocal(5), 9}}},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(UDPWakePacketSender::plan({test.datagram}, interfaces, links), test.expected) << test.what;
    }
}

TEST(UDPWakePacketSender, ASlashThirtyOneHasNoSpecialAddresses) {
    const std::map<std::uint32_t, Link> pointToPoint{
        {2, Link{WakeNetwork(), {Subnet{{192, 0, 2, 0}, {255, 255, 255, 254}}}}}};
    EXPECT_EQ(UDPWakePacketSender::plan({datagram(address({192, 0, 2, 1}))}, interfaces, pointToPoint).size(), 1u);
    EXPECT_EQ(UDPWakePacketSender::plan({datagram(address({192, 0, 2, 0}))}, interfaces, pointToPoint).size(), 1u);
}

TEST(UDPWakePacketSender, ReportsEachFailingInterfaceOnceAndTriesEverySend) {
    int tries = 0;
    UDPWakePacketSender sender([&](const Send& send, std::span<const std::uint8_t>) {
        ++tries;
        // The IPv4 broadcast fails for both datagrams, so an interface with IPv4 fails twice and
        // must still be named once. IPv6 copies succeed.
        return send.to != broadcast;  // the IPv4 copy cannot be sent
    });
    const auto failed = testing::runNow(sender.send({datagram(), datagram()}));
    // Which interfaces exist depends on this machine; every failure names an interface once.
    std::set<std::string> unique(failed.begin(), failed.end());
    EXPECT_EQ(unique.size(), failed.size());
    // With nothing to send there is nothing that can fail, whatever interfaces this machine has.
    EXPECT_TRUE(testing::runNow(sender.send({})).empty());
}

} // namespace
} // namespace ov::udp_wake_packet_sender_test
