/*
 * Pins down the list that WakeRounds::datagrams builds from stored targets, a callback that
 * supplies call bytes, and the subnets of the sending machine. The cases make targets with
 * WakeTarget::make and compare the returned vector as a whole where order matters, so a swapped,
 * doubled or lost datagram fails just as wrong bytes do. The send times are plain constants and
 * are checked on their own, without any target.
 */
#include "core/wake/WakeRounds.h"

#include "WakeTestValues.h"

#include <gtest/gtest.h>

#include <vector>

namespace ov::wake_rounds_test {
namespace {

using namespace ov::testing;

const HardwareAddress A = mac("00:00:00:00:00:0a");
const HardwareAddress B = mac("00:00:00:00:00:0b");
const PeerIPAddress host1 = ip({192, 0, 2, 10});
const PeerIPAddress host2 = ip({192, 0, 2, 11});
const std::vector<WakeSubnet> ownSubnets{*WakeSubnet::ipv4(Bytes{192, 0, 2, 1}, Bytes{255, 255, 255, 0}, Bytes{192, 0, 2, 254})};

// Expected wake packet on port 9. Without a destination it stands for the broadcast form, with one
// for the unicast copy to that host.
WakeDatagram magic(const HardwareAddress& address, std::optional<WakeNetwork> network = std::nullopt,
                   std::optional<PeerIPAddress> destination = std::nullopt) {
    return WakeDatagram{WakePacket{address}.bytes(), 9, std::move(network), destination};
}

// Gives no bytes for any target, so only wake packets can appear in the result.
const WakeRounds::CallBytes noCall = [](const WakeTarget&) { return std::optional<Bytes>(); };

TEST(WakeRoundsTest, OffsetsCoverTheWindow) {
    std::vector<std::int64_t> seconds;
    for (const auto offset : WakeRounds::offsets) {
        // Integer division drops fractions: an offset of 2.5 seconds would show up as 2.
        seconds.push_back(offset.nanoseconds() / 1'000'000'000);
    }
    EXPECT_EQ(seconds, (std::vector<std::int64_t>{0, 2, 5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55, 60}));
    // The last round falls exactly on the end of the window, at 60 seconds.
    EXPECT_EQ(WakeRounds::offsets.back(), WakeRounds::window);
}

TEST(WakeRoundsTest, NoTargetsNoDatagrams) { EXPECT_TRUE(WakeRounds::datagrams({}, noCall, ownSubnets).empty()); }

TEST(WakeRoundsTest, BroadcastsThenUnicastsPerHostInAddressOrder) {
    auto target = WakeTarget::make(peerNumber(1), {A, B}, std::nullopt, WallClockDate(0), std::nullopt);
    const std::vector<WakeTarget> alone{target};
    // Without hosts there is one broadcast per hardware address, in the order the target lists
    // them.
    EXPECT_EQ(WakeRounds::datagrams(alone, noCall, ownSubnets), (std::vector{magic(A), magic(B)}));

    target.hosts = std::vector{host1, host2};
    const std::vector<WakeTarget> withHosts{target};
    // Two broadcasts plus two hosts times two addresses make six datagrams. Unicasts are grouped
    // by host, not by address.
    EXPECT_EQ(WakeRounds::datagrams(withHosts, noCall, ownSubnets),
              (std::vector{magic(A), magic(B), magic(A, std::nullopt, host1), magic(B, std::nullopt, host1),
                           magic(A, std::nullopt, host2), magic(B, std::nullopt, host2)}));
}

TEST(WakeRoundsTest, CallGoesOnceToItsPortAndAsACopyToEachHost) {
    const Bytes callBytes{0xca, 0x11};
    const WakeRounds::CallBytes call = [&](const WakeTarget&) { return std::optional<Bytes>(callBytes); };
    const auto target = WakeTarget::make(peerNumber(1), {A}, 50000, WallClockDate(0), std::nullopt, std::vector{host1});
    const std::vector<WakeTarget> targets{target};
    const WakeDatagram callDatagram{callBytes, 50000, std::nullopt, std::nullopt};
    // The copy differs from the broadcast call in its destination alone; bytes and port 50000 stay
    // the same.
    auto callToHost = callDatagram;
    callToHost.destination = host1;
    EXPECT_EQ(WakeRounds::datagrams(targets, call, ownSubnets),
              (std::vector{magic(A), callDatagram, magic(A, std::nullopt, host1), callToHost}));
}

TEST(WakeRoundsTest, EqualCallsAreSentOnceButEveryHostGetsItsCopy) {
    const Bytes callBytes{1, 2, 3};
    const WakeRounds::CallBytes call = [&](const WakeTarget&) { return std::optional<Bytes>(callBytes); };
    // Peer 2 comes first on purpose: broadcasts must follow this order, while unicasts must not.
    // Both targets yield the same bytes on the same port, so one broadcast call serves both, yet
    // the copies differ by destination and both remain.
    const std::vector<WakeTarget> targets{
        WakeTarget::make(peerNumber(2), {B}, 50000, WallClockDate(0), std::nullopt, std::vector{host2}),
        WakeTarget::make(peerNumber(1), {A}, 50000, WallClockDate(0), std::nullopt, std::vector{host1}),
    };
    const auto datagrams = WakeRounds::datagrams(targets, call, ownSubnets);
    const WakeDatagram callDatagram{callBytes, 50000, std::nullopt, std::nullopt};
    auto callTo1 = callDatagram;
    callTo1.destination = host1;
    auto callTo2 = callDatagram;
    callTo2.destination = host2;
    // Broadcasts in the given order; calls and unicasts by port, then identifier text (peer 1 first).
    EXPECT_EQ(datagrams, (std::vector{magic(B), magic(A), callDatagram, magic(A, std::nullopt, host1), callTo1,
                                      magic(B, std::nullopt, host2), callTo2}));
}

TEST(WakeRoundsTest, CallIsAskedOnlyWithAWakePortAndMayGiveNothing) {
    int asked = 0;
    const WakeRounds::CallBytes call = [&](const WakeTarget&) {
        ++asked;
        return std::optional<Bytes>();
    };
    const std::vector<WakeTarget> targets{
        WakeTarget::make(peerNumber(1), {A}, std::nullopt, WallClockDate(0), std::nullopt),
        WakeTarget::make(peerNumber(2), {B}, 50000, WallClockDate(0), std::nullopt),
    };
    // An empty answer drops the call alone; the wake packet of peer 2 still goes out.
    EXPECT_EQ(WakeRounds::datagrams(targets, call, ownSubnets), (std::vector{magic(A), magic(B)}));
    // Only the second target has a port, so the callback runs once for two targets.
    EXPECT_EQ(asked, 1);
}

TEST(WakeRoundsTest, HiddenOnlyRouterGivesANetworkNoInterfaceMeets) {
    const auto target = WakeTarget::make(peerNumber(1), {A}, std::nullopt, WallClockDate(0),
                                         WakeNetwork({mac("02:00:00:00:00:00")}, {}));
    const std::vector<WakeTarget> targets{target};
    const auto datagrams = WakeRounds::datagrams(targets, noCall, ownSubnets);
    ASSERT_EQ(datagrams.size(), 1u);
    // The network is present although its only router is a hidden one. Being present but empty is
    // not the same as having none.
    ASSERT_TRUE(datagrams[0].network);
    // Neither the same hidden router nor a known subnet makes a match, so the datagram is held
    // back on both networks.
    EXPECT_FALSE(datagrams[0].leaves(WakeNetwork({mac("02:00:00:00:00:00")}, {})));
    EXPECT_FALSE(datagrams[0].leaves(WakeNetwork({}, {ownSubnets[0]})));
}

TEST(WakeRoundsTest, UnicastsGoOnlyToHostsInsideThisDisplaysOwnNetworks) {
    // Builds fe80::7, which lies in the IPv6 link-local range.
    Bytes linkLocal(16, 0);
    linkLocal[0] = 0xfe;
    linkLocal[1] = 0x80;
    linkLocal[15] = 7;
    const auto outside = ip({8, 8, 8, 8});
    // Hosts inside and outside the subnet alternate, which shows that the filter keeps the order
    // of those that remain.
    const auto target = WakeTarget::make(peerNumber(1), {A}, std::nullopt, WallClockDate(0), std::nullopt,
                                         std::vector{outside, host1, ip(linkLocal), ip({10, 9, 9, 9})});
    const std::vector<WakeTarget> targets{target};
    EXPECT_EQ(WakeRounds::datagrams(targets, noCall, ownSubnets),
              (std::vector{magic(A), magic(A, std::nullopt, host1), magic(A, std::nullopt, ip(linkLocal))}));
    // A display that knows none of its subnets sends unicasts to link-local hosts only.
    EXPECT_EQ(WakeRounds::datagrams(targets, noCall, {}),
              (std::vector{magic(A), magic(A, std::nullopt, ip(linkLocal))}));
}

} // namespace
} // namespace ov::wake_rounds_test
