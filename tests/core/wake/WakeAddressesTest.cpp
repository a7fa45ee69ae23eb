/*
 * Checks the addresses and networks used to wake a computer, and the packet that does it. Hardware
 * addresses identify the target and the routers, while peer addresses and subnets describe where a
 * computer can be reached. A network combines routers and subnets, and a datagram compares its own
 * network with a local one to decide whether it leaves there. The types also have stored JSON
 * forms, which are read back strictly in shape. Factories return an empty result for bad input,
 * while reading a bad stored form throws.
 */
#include "core/wake/HardwareAddress.h"
#include "core/wake/PeerIPAddress.h"
#include "core/wake/WakeDatagram.h"
#include "core/wake/WakeNetwork.h"
#include "core/wake/WakeSubnet.h"

#include "WakeTestValues.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ov::wake_addresses_test {
namespace {

using namespace ov::testing;

TEST(HardwareAddressTest, BytesNeedExactlySixAndWriteLowerCaseHex) {
    EXPECT_FALSE(HardwareAddress::fromBytes(Bytes{1, 2, 3, 4, 5}));
    EXPECT_FALSE(HardwareAddress::fromBytes(Bytes{1, 2, 3, 4, 5, 6, 7}));
    // Decimal bytes show that small values are padded: 0 becomes "00" and 27 becomes "1b".
    const auto address = HardwareAddress::fromBytes(Bytes{0, 27, 99, 132, 69, 230});
    ASSERT_TRUE(address);
    EXPECT_EQ(address->text(), "00:1b:63:84:45:e6");
    EXPECT_EQ(address->description(), "00:1b:63:84:45:e6");
}

TEST(HardwareAddressTest, ReadsOnlyTheFormItWrites) {
    struct Case {
        const char* text;
        bool reads;
    };
    // An address has exactly one accepted spelling, so comparing texts is the same as comparing
    // addresses. Both "::::::" and the trailing colon split into seven pieces.
    const Case cases[] = {
        {"00:1b:63:84:45:e6", true},
        {"00:1B:63:84:45:E6", false},  // capitals
        {"0:1b:63:84:45:e6", false},   // one-digit piece
        {"00:1b:63:84:45:e6:", false}, // trailing colon: seven pieces
        {"00-1b-63-84-45-e6", false},  // hyphens
        {"00:1b:63:84:45", false},
        {"00:1b:63:84:45:e", false},
        {"00:1b:63:84:45:eg", false},
        {"", false},
        {"::::::", false},
    };
    for (const auto& c : cases) {
        const auto address = HardwareAddress::fromText(c.text);
        EXPECT_EQ(address.has_value(), c.reads) << c.text;
        if (address) {
            EXPECT_EQ(address->text(), c.text);
        }
    }
}

// The match is on the whole address: 02 in the first byte counts only when the other five are
// zero. Networks rely on this, since they drop hidden routers.
TEST(HardwareAddressTest, HiddenAddresses) {
    EXPECT_TRUE(mac("00:00:00:00:00:00").isHidden());
    EXPECT_TRUE(mac("02:00:00:00:00:00").isHidden());
    EXPECT_FALSE(mac("01:00:00:00:00:00").isHidden());
    EXPECT_FALSE(mac("00:00:00:00:00:01").isHidden());
}

TEST(HardwareAddressTest, StoredFormIsTheTextAndRefusesAnythingElse) {
    const auto address = mac("00:1b:63:84:45:e6");
    EXPECT_EQ(address.toJson(), nlohmann::json("00:1b:63:84:45:e6"));
    EXPECT_EQ(HardwareAddress::fromJson(address.toJson()), address);
    for (const auto& bad : {nlohmann::json("00:1B:63:84:45:E6"), nlohmann::json(5), nlohmann::json::array()}) {
        // The exception is caught by hand, not with EXPECT_THROW, so that its message can be
        // compared as well.
        try {
            HardwareAddress::fromJson(bad);
            ADD_FAILURE() << bad.dump();
        } catch (const StoredFormError& error) {
            EXPECT_STREQ(error.what(), "not a hardware address");
        }
    }
}

TEST(PeerIPAddressTest, LengthsFamiliesAndLinkLocal) {
    EXPECT_FALSE(PeerIPAddress::fromOctets(Bytes{1, 2, 3}));
    EXPECT_FALSE(PeerIPAddress::fromOctets(Bytes(6, 0)));
    const auto v4 = PeerIPAddress::fromOctets(Bytes{10, 0, 0, 2});
    ASSERT_TRUE(v4);
    EXPECT_TRUE(v4->isIPv4());
    EXPECT_FALSE(v4->isLinkLocal());

    Bytes linkLocal(16, 0);
    linkLocal[0] = 0xfe;
    // Link-local IPv6 is fe80::/10, so only the top two bits of the second byte count: 0x80 and
    // 0xbf both start with binary 10, 0xc0 with 11 and 0x7f with 01. The first element names
    // std::pair so that the list's type can be deduced.
    for (const auto& [second, expected] : {std::pair{0x80, true}, {0xbf, true}, {0xc0, false}, {0x7f, false}}) {
        linkLocal[1] = static_cast<std::uint8_t>(second);
        EXPECT_EQ(PeerIPAddress::fromOctets(linkLocal)->isLinkLocal(), expected) << second;
    }
}

TEST(PeerIPAddressTest, TextIsTheStandardShortForm) {
    // Splits each 16-bit group into two octets, high byte first: 0x1c2a becomes 0x1c, 0x2a. The
    // result is dereferenced unchecked, so a row must have eight groups to make sixteen octets.
    const auto v6 = [](std::vector<unsigned> groups) {
        Bytes octets;
        for (const auto group : groups) {
            octets.push_back(static_cast<std::uint8_t>(group >> 8));
            octets.push_back(static_cast<std::uint8_t>(group & 0xff));
        }
        return PeerIPAddress::fromOctets(octets)->text();
    };
    struct Case {
        std::vector<unsigned> groups;
        const char* text;
    };
    // Groups are written in lower case without leading zeros, 0x0EF0 as "ef0". An IPv4-mapped
    // address ends in dotted form, where 0xc000 and 0x0207 give 192.0.2.7.
    for (const auto& row : std::vector<Case>{
             {{0, 0, 0, 0, 0, 0, 0, 1}, "::1"},
             {{0, 0, 0, 0, 0, 0, 0, 0}, "::"},
             {{0xfe80, 0, 0, 0, 0x1c2a, 0xb3ff, 0xfe4d, 0x12}, "fe80::1c2a:b3ff:fe4d:12"},
             {{0xfd00, 0x6f76, 1, 0, 0, 0, 0, 0x1234}, "fd00:6f76:1::1234"},
             // One zero group is not shortened; of two runs the longer goes, of equal ones the first.
             {{0x2001, 0xdb8, 0, 1, 1, 1, 1, 1}, "2001:db8:0:1:1:1:1:1"},
             {{0x2001, 0, 0, 1, 0, 0, 0, 1}, "2001:0:0:1::1"},
             {{0x2001, 0xdb8, 0, 0, 1, 0, 0, 1}, "2001:db8::1:0:0:1"},
             {{0x2001, 0xdb8, 0, 0, 0, 0, 0, 0}, "2001:db8::"},
             {{0xABCD, 0x0EF0, 0, 0, 0, 0, 0, 0x000A}, "abcd:ef0::a"},
             {{0, 0, 0, 0, 0, 0xffff, 0xc000, 0x0207}, "::ffff:192.0.2.7"},
         }) {
        EXPECT_EQ(v6(row.groups), row.text);
    }
    EXPECT_EQ(PeerIPAddress::fromOctets(Bytes{192, 0, 2, 7})->text(), "192.0.2.7");
}

TEST(PeerIPAddressTest, StoredFormIsTheOctetList) {
    const auto v4 = *PeerIPAddress::fromOctets(Bytes{192, 0, 2, 7});
    EXPECT_EQ(v4.toJson(), nlohmann::json({192, 0, 2, 7}));
    EXPECT_EQ(PeerIPAddress::fromJson(v4.toJson()), v4);
    // The cases break a different rule each: the number of octets, the range of one octet, and the
    // kind of JSON value.
    for (const auto& bad : {nlohmann::json({1, 2, 3}), nlohmann::json({1, 2, 3, 256}), nlohmann::json("10.0.0.1")}) {
        EXPECT_THROW(PeerIPAddress::fromJson(bad), StoredFormError) << bad.dump();
    }
}

TEST(WakeSubnetTest, IPv4FromAddressAndNetmask) {
    const Bytes address{192, 0, 2, 77};
    const Bytes router{192, 0, 2, 1};
    struct Case {
        Bytes netmask;
        std::optional<std::int64_t> length;
        Bytes prefix;
    };
    const Case cases[] = {
        {{255, 255, 255, 0}, 24, {192, 0, 2, 0}},
        {{255, 255, 255, 255}, 32, {192, 0, 2, 77}},
        {{255, 255, 255, 128}, 25, {192, 0, 2, 0}},
        {{255, 0, 0, 0}, 8, {192, 0, 0, 0}},
        {{255, 0, 255, 0}, std::nullopt, {}},
        {{0, 0, 0, 0}, std::nullopt, {}},
        {{255, 255, 0}, std::nullopt, {}},
    };
    for (const auto& c : cases) {
        const auto subnet = WakeSubnet::ipv4(address, c.netmask, router);
        ASSERT_EQ(subnet.has_value(), c.length.has_value());
        if (subnet) {
            EXPECT_EQ(subnet->length, *c.length);
            EXPECT_EQ(subnet->prefix, c.prefix);
            EXPECT_EQ(subnet->router, router);
        }
    }
    EXPECT_FALSE(WakeSubnet::ipv4(address, Bytes{255, 255, 255, 0}, Bytes{192, 0, 2}));
}

TEST(WakeSubnetTest, IPv6TakesGlobalAndUniqueLocalSlash64Only) {
    Bytes address(16, 0x11);
    // The accepted first bytes are 0x20 to 0x3f, global 2000::/3, and 0xfc and 0xfd, unique local
    // fc00::/7. 0x1f and 0x40 lie just outside the first range.
    for (const auto& [first, accepted] : {std::pair{0x20, true}, {0x3f, true}, {0xfc, true}, {0xfd, true},
                                         {0xfe, false}, {0x40, false}, {0x1f, false}}) {
        address[0] = static_cast<std::uint8_t>(first);
        const auto subnet = WakeSubnet::ipv6(address);
        EXPECT_EQ(subnet.has_value(), accepted) << first;
        if (subnet) {
            EXPECT_EQ(subnet->length, 64);
            // Only the eight octets covered by /64 are kept, so the prefix is shorter than an
            // address.
            EXPECT_EQ(subnet->prefix, Bytes(address.begin(), address.begin() + 8));
            EXPECT_FALSE(subnet->router);
        }
    }
    address[0] = 0xfe;
    address[1] = 0x80; // link-local
    EXPECT_FALSE(WakeSubnet::ipv6(address));
}

TEST(WakeSubnetTest, ContainsComparesTheLeadingBitsOfTheSameFamily) {
    // A /26 ends inside the fourth octet, so whole-octet comparison is not enough: 77 & 192 is 64,
    // and an address matches if its top two bits there are 01 too.
    const auto subnet = *WakeSubnet::ipv4(Bytes{192, 0, 2, 77}, Bytes{255, 255, 255, 192}, Bytes{192, 0, 2, 1});
    // 192.0.2.64/26 holds .64 to .127.
    EXPECT_TRUE(subnet.contains(*PeerIPAddress::fromOctets(Bytes{192, 0, 2, 64})));
    EXPECT_TRUE(subnet.contains(*PeerIPAddress::fromOctets(Bytes{192, 0, 2, 127})));
    EXPECT_FALSE(subnet.contains(*PeerIPAddress::fromOctets(Bytes{192, 0, 2, 63})));
    EXPECT_FALSE(subnet.contains(*PeerIPAddress::fromOctets(Bytes{192, 0, 2, 128})));
    EXPECT_FALSE(subnet.contains(*PeerIPAddress::fromOctets(Bytes{8, 8, 8, 8})));
    // Every octet here is 0xc0, the same as the prefix's first octet 192, but the address has
    // sixteen octets and so belongs to the other family.
    EXPECT_FALSE(subnet.contains(*PeerIPAddress::fromOctets(Bytes(16, 0xc0))));

    Bytes v6(16, 0);
    v6[0] = 0x20;
    v6[1] = 0x01;
    const auto subnet6 = *WakeSubnet::ipv6(v6);
    v6[15] = 9;
    EXPECT_TRUE(subnet6.contains(*PeerIPAddress::fromOctets(v6)));
    // Octet 7 is the last one within the 64-bit prefix, so changing it leaves the subnet, while
    // octet 15 belongs to the host part.
    v6[7] = 1;
    EXPECT_FALSE(subnet6.contains(*PeerIPAddress::fromOctets(v6)));
}

TEST(WakeSubnetTest, StoredFormWritesRouterOnlyWhenPresent) {
    const auto withRouter = *WakeSubnet::ipv4(Bytes{10, 1, 2, 3}, Bytes{255, 255, 0, 0}, Bytes{10, 1, 0, 1});
    const auto json = withRouter.toJson();
    EXPECT_EQ(json, nlohmann::json::parse(R"({"prefix":[10,1,0,0],"length":16,"router":[10,1,0,1]})"));
    EXPECT_EQ(WakeSubnet::fromJson(json), withRouter);

    // Reading checks the keys and the octet range but not whether the values fit together, so a
    // subnet from storage can hold a length far beyond its two prefix octets.
    const auto noRouter = WakeSubnet::fromJson(nlohmann::json::parse(R"({"prefix":[1,2],"length":99})"));
    EXPECT_FALSE(noRouter.router);
    EXPECT_EQ(noRouter.length, 99); // values are not checked
    EXPECT_FALSE(noRouter.toJson().contains("router"));

    EXPECT_THROW(WakeSubnet::fromJson(nlohmann::json::parse(R"({"prefix":[1,2]})")), StoredFormError);
    EXPECT_THROW(WakeSubnet::fromJson(nlohmann::json::parse(R"({"length":3})")), StoredFormError);
    EXPECT_THROW(WakeSubnet::fromJson(nlohmann::json::parse(R"({"prefix":[300],"length":3})")), StoredFormError);
}

TEST(WakeNetworkTest, RoutersDecideWhenPresentOtherwiseSubnets) {
    const auto a = mac("00:00:00:00:00:0a");
    const auto b = mac("00:00:00:00:00:0b");
    const WakeSubnet shared{{10, 0, 0, 0}, 8, std::nullopt};
    const WakeSubnet other{{192, 0, 2, 0}, 24, std::nullopt};

    const WakeNetwork routerA({a}, {shared});
    const WakeNetwork routerB({b}, {shared});
    EXPECT_FALSE(routerA.isMet(routerB)) << "routers differ although a subnet is shared";
    EXPECT_TRUE(routerA.isMet(WakeNetwork({a, b}, {})));

    const WakeNetwork subnetsOnly({}, {shared, other});
    EXPECT_TRUE(subnetsOnly.isMet(routerB));
    EXPECT_FALSE(subnetsOnly.isMet(WakeNetwork({a}, {})));
    EXPECT_FALSE(WakeNetwork().isMet(subnetsOnly));
}

TEST(WakeNetworkTest, HiddenRoutersAreDroppedAndKeptPrefersRouters) {
    const auto hidden = mac("02:00:00:00:00:00");
    const auto real = mac("00:1b:63:84:45:e6");
    const WakeSubnet subnet{{10, 0, 0, 0}, 8, std::nullopt};

    // Hidden addresses are removed on construction. Otherwise two unrelated networks whose routers
    // are both hidden would appear to share one.
    const WakeNetwork onlyHidden({hidden}, {});
    EXPECT_TRUE(onlyHidden.routers().empty());
    EXPECT_FALSE(onlyHidden.isMet(WakeNetwork({hidden}, {})));

    const WakeNetwork both({real, hidden}, {subnet});
    EXPECT_EQ(both.routers(), std::set<HardwareAddress>{real});
    // The subnet is dropped because a router remains; with subnets alone, as below, they are kept.
    EXPECT_EQ(both.kept(), WakeNetwork({real}, {}));
    EXPECT_EQ(WakeNetwork({}, {subnet}).kept(), WakeNetwork({}, {subnet}));

    const auto joined = WakeNetwork({real}, {}).unionWith(WakeNetwork({hidden}, {subnet}));
    EXPECT_EQ(joined, WakeNetwork({real}, {subnet}));
}

TEST(WakePacketTest, MagicPacketMatchesTheWakeonlanTool) {
    const WakePacket packet{mac("00:1b:63:84:45:e6")};
    const auto bytes = packet.bytes();
    // Six bytes of 0xff and sixteen copies of the six-byte address make 6 + 16 * 6 = 102. The
    // assertion stops the test on another size, so the indexing below stays within the buffer.
    ASSERT_EQ(bytes.size(), 102u);
    for (std::size_t index = 0; index < 6; ++index) {
        EXPECT_EQ(bytes[index], 0xff);
    }
    const Bytes address{0x00, 0x1b, 0x63, 0x84, 0x45, 0xe6};
    for (std::size_t repeat = 0; repeat < 16; ++repeat) {
        // Copy n covers bytes 6 + 6n up to 12 + 6n, so the last one, n = 15, ends at 102.
        EXPECT_EQ(Bytes(bytes.begin() + 6 + repeat * 6, bytes.begin() + 12 + repeat * 6), address) << repeat;
    }
    const auto datagram = packet.datagram();
    EXPECT_EQ(datagram.port, 9);
    EXPECT_EQ(datagram.bytes, bytes);
    // With no network set, the datagram is not tied to one and leaves through each network it is
    // asked about.
    EXPECT_FALSE(datagram.network);
    EXPECT_FALSE(datagram.destination);
}

TEST(WakeDatagramTest, LeavesEveryNetworkWithoutOneOtherwiseOnlyThoseMeetingIt) {
    const WakeSubnet subnet{{10, 0, 0, 0}, 8, std::nullopt};
    WakeDatagram datagram{{1, 2, 3}, 9, std::nullopt, std::nullopt};
    // Without its own network the datagram leaves even through an empty one. Once a network is
    // set, the empty one has nothing in common with it and is refused.
    EXPECT_TRUE(datagram.leaves(WakeNetwork()));
    datagram.network = WakeNetwork({}, {subnet});
    EXPECT_TRUE(datagram.leaves(WakeNetwork({}, {subnet})));
    EXPECT_FALSE(datagram.leaves(WakeNetwork()));
}

} // namespace
} // namespace ov::wake_addresses_test
