/*
 * Checks how RouteTables::network turns gateways, router hardware addresses and interface
 * addresses into the mark of a network, above all for a direct cable without a gateway. The second
 * test carries such a mark through the whole wake path: it is kept in a WakeTarget, WakeRounds
 * makes the datagrams from it, and UDPWakePacketSender plans where they leave. Nothing is sent,
 * because the plan is only compared.
 */
#include "core/wake/WakeRounds.h"
#include "core/wake/WakeTarget.h"
#include "platform/network/RouteTables.h"
#include "platform/network/UDPWakePacketSender.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ov::route_tables_test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Gateway = RouteTables::Gateway;
using Subnet = InterfaceAddresses::Subnet;

WakeSubnet routerless(Bytes prefix, std::int64_t length) { return WakeSubnet{std::move(prefix), length, std::nullopt}; }

// An address in 2001:db8:1:2::/64 with the host part 5.
std::array<std::uint8_t, 16> globalSix() {
    return {0x20, 0x01, 0x0d, 0xb8, 0, 1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 5};
}

TEST(RouteTables, AnInterfaceMarksItsNetworkWithItsSubnetsGatewayOrNot) {
    const HardwareAddress router({0x3c, 0x22, 0xfb, 0, 0, 1});
    const InterfaceAddresses cable{{Subnet{{192, 0, 2, 1}, {255, 255, 255, 0}}}, {}};
    struct Case {
        std::string name;
        std::vector<Gateway> gateways;
        std::set<HardwareAddress> routers;
        InterfaceAddresses addresses;
        WakeNetwork expected;
    };
    // Two gateways on one subnet give two entries that differ only in the gateway. The link-local
    // IPv6 address adds none, since fe80::/64 is the same on every link and would tell no network
    // from another.
    const std::vector<Case> cases{
        {"a direct cable: its subnet with no router", {}, {}, cable,
         WakeNetwork({}, {routerless({192, 0, 2, 0}, 24)})},
        {"a gateway: its subnet through that router", {Gateway{192, 0, 2, 254}}, {router}, cable,
         WakeNetwork({router}, {*WakeSubnet::ipv4(Bytes{192, 0, 2, 1}, Bytes{255, 255, 255, 0}, Bytes{192, 0, 2, 254})})},
        {"two gateways: one subnet each", {Gateway{192, 0, 2, 253}, Gateway{192, 0, 2, 254}}, {}, cable,
         WakeNetwork({}, {*WakeSubnet::ipv4(Bytes{192, 0, 2, 1}, Bytes{255, 255, 255, 0}, Bytes{192, 0, 2, 253}),
                          *WakeSubnet::ipv4(Bytes{192, 0, 2, 1}, Bytes{255, 255, 255, 0}, Bytes{192, 0, 2, 254})})},
        {"IPv6 alone: the global /64 and no link-local one", {}, {},
         InterfaceAddresses{{}, {globalSix(), {0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}}},
         WakeNetwork({}, {*WakeSubnet::ipv6(globalSix())})},
        {"no addresses: nothing", {}, {}, InterfaceAddresses{}, WakeNetwork()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RouteTables::network(c.gateways, c.routers, c.addresses), c.expected) << c.name;
    }
}

/// A computer remembered on a link without a default route, as computer wake keeps it: the network
/// it was seen on is this display's mark, and its stated address gets the unicast copies.
TEST(RouteTables, AComputerRememberedOnALinkWithoutAGatewayIsCalledAtItsStatedAddress) {
    const InterfaceAddresses cable{{Subnet{{192, 0, 2, 1}, {255, 255, 255, 0}}}, {}};
    const auto mark = RouteTables::network({}, {}, cable);
    const HardwareAddress computer({0x3c, 0x22, 0xfb, 0x10, 0x20, 0x30});
    const auto host = *PeerIPAddress::fromOctets(Bytes{192, 0, 2, 2});
    const auto offLink = *PeerIPAddress::fromOctets(Bytes{198, 51, 100, 2});
    const auto target = WakeTarget::make(InstallationID::random(), {computer}, std::nullopt,
                                         WallClockDate::fromUnixSeconds(0), mark.kept(),
                                         std::vector<PeerIPAddress>{host, offLink});
    ASSERT_TRUE(target.network());
    ASSERT_TRUE(target.network()->isMet(mark)) << "a round calls it";

    // The subnets this machine is on now; a stated address has to lie in one of them to get its
    // own copy.
    const std::vector<WakeSubnet> own(mark.subnets().begin(), mark.subnets().end());
    const auto datagrams = WakeRounds::datagrams(
        std::vector{target}, [](const WakeTarget&) { return std::nullopt; }, own);
    // The order matters below: the broadcast comes first and the unicast copy second.
    ASSERT_EQ(datagrams.size(), 2u) << "the broadcast and one unicast copy; none to the address off the link";
    EXPECT_EQ(datagrams[1].destination, host);

    const std::vector<WakeAddressReader::Interface> interfaces{{"ov-display", 7, true, false, std::nullopt}};
    // Interfaces and links are joined by index, so the key 7 has to equal the index given to
    // ov-display above.
    const std::map<std::uint32_t, NetlinkNetworkMarkReader::Link> links{{7, {mark, cable.ipv4}}};
    const auto sends = UDPWakePacketSender::plan(datagrams, interfaces, links);
    // One send for each datagram: the interface has IPv4 but no IPv6 link-local address, so the
    // broadcast gets no multicast copy beside it.
    ASSERT_EQ(sends.size(), 2u);
    EXPECT_EQ(sends[0].to, (Bytes{255, 255, 255, 255}));
    EXPECT_EQ(sends[1].to, (Bytes{192, 0, 2, 2}));
    EXPECT_EQ(sends[1].port, 9);
}

} // namespace
} // namespace ov::route_tables_test
