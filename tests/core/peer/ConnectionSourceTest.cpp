#include "core/peer/ConnectionSource.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

namespace ov::connection_source_test {
namespace {

PeerIPAddress v6(std::array<std::uint8_t, 16> octets) { return *PeerIPAddress::fromOctets(octets); }
PeerIPAddress v4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
    const std::array<std::uint8_t, 4> octets{a, b, c, d};
    return *PeerIPAddress::fromOctets(octets);
}
/// An address of fd00:6f76:<network>::/64 whose interface part is `host`.
PeerIPAddress ula(std::uint8_t network, std::uint16_t host) {
    return v6({0xfd, 0x00, 0x6f, 0x76, 0x00, network, 0, 0, 0x12, 0x34, 0, 0, 0, 0, static_cast<std::uint8_t>(host >> 8),
               static_cast<std::uint8_t>(host & 0xff)});
}
PeerIPAddress linkLocal(std::uint16_t host) {
    return v6({0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0x02, 0x11, 0x22, 0xff, 0xfe, 0x33, static_cast<std::uint8_t>(host >> 8),
               static_cast<std::uint8_t>(host & 0xff)});
}

struct Row {
    std::string name;
    /// The addresses a host connects from, each with the interface it came in on.
    std::vector<std::pair<PeerIPAddress, std::uint32_t>> addresses;
    /// How many sources they make, and how the first is written.
    std::size_t sources;
    std::string firstText;
};

// Every address of one /64 is one source, however many of them a host takes; different /64s,
// different IPv4 addresses and one link-local prefix on two interfaces are different sources; an
// IPv4 address written in IPv6 form is that IPv4 address.
TEST(ConnectionSourceTest, AHostIsOneSourceHoweverManyAddressesOfItsNetworkItTakes) {
    std::vector<Row> rows;
    rows.push_back({"one address", {{ula(1, 7), 0}, {ula(1, 7), 0}}, 1, "the addresses of fd00:6f76:1::/64"});
    Row oneNetwork{"64 addresses of one /64", {}, 1, "the addresses of fd00:6f76:1::/64"};
    Row networks{"64 addresses of 64 /64s", {}, 64, "the addresses of fd00:6f76::/64"};
    for (std::uint16_t host = 0; host < 64; ++host) {
        oneNetwork.addresses.emplace_back(ula(1, static_cast<std::uint16_t>(host * 977 + 1)), 0);
        networks.addresses.emplace_back(ula(static_cast<std::uint8_t>(host), 1), 0);
    }
    rows.push_back(oneNetwork);
    rows.push_back(networks);
    Row ipv4{"16 IPv4 addresses", {}, 16, "192.0.2.0"};
    for (std::uint8_t host = 0; host < 16; ++host) {
        ipv4.addresses.emplace_back(v4(192, 0, 2, host), 0);
    }
    rows.push_back(ipv4);
    rows.push_back({"link-local on two interfaces",
                    {{linkLocal(1), 2}, {linkLocal(2), 2}, {linkLocal(1), 3}},
                    2,
                    "the addresses of fe80::/64 on interface 2"});
    rows.push_back({"IPv4 in IPv6 form",
                    {{v6({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 192, 0, 2, 7}), 0}, {v4(192, 0, 2, 7), 0}},
                    1,
                    "192.0.2.7"});
    // A scope names the interface of a link-local address only.
    rows.push_back({"global with a scope", {{ula(9, 1), 4}, {ula(9, 2), 0}}, 1, "the addresses of fd00:6f76:9::/64"});

    for (const auto& row : rows) {
        std::set<ConnectionSource> ordered;
        std::unordered_set<ConnectionSource> hashed;
        for (const auto& [address, scope] : row.addresses) {
            ordered.insert(ConnectionSource::of(address, scope));
            hashed.insert(ConnectionSource::of(address, scope));
        }
        EXPECT_EQ(ordered.size(), row.sources) << row.name;
        EXPECT_EQ(hashed.size(), row.sources) << row.name;
        const auto& [first, scope] = row.addresses.front();
        EXPECT_EQ(ConnectionSource::of(first, scope).text(), row.firstText) << row.name;
    }
}

TEST(ConnectionSourceTest, APrefixIsWrittenAsPeopleWriteIt) {
    EXPECT_EQ(ConnectionSource::of(v6({0x20, 0x01, 0x0d, 0xb8, 0, 1, 0, 2, 9, 9, 9, 9, 9, 9, 9, 9})).text(),
              "the addresses of 2001:db8:1:2::/64");
    EXPECT_EQ(ConnectionSource::of(v6({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1})).text(), "the addresses of ::/64");
    EXPECT_EQ(ConnectionSource::of(v4(10, 0, 0, 255)).text(), "10.0.0.255");
}

} // namespace
} // namespace ov::connection_source_test
