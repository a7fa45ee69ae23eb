/*
 * Checks how ConnectionSource turns an address and an interface scope into a chain of levels, and
 * how those levels compare between sources. Small builders make addresses from octets, and the
 * first two tests run tables of rows through ConnectionSource::of and walk the levels from 0, the
 * widest. One test looks at the text and containment of a single source, the other at where two
 * sources part. The last test relies on the same equality, ordering and hash to use sources as
 * table keys.
 */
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

// The result is dereferenced unchecked, so octets must be ones that fromOctets accepts.
PeerIPAddress v6(std::array<std::uint8_t, 16> octets) { return *PeerIPAddress::fromOctets(octets); }
PeerIPAddress v4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
    const std::array<std::uint8_t, 4> octets{a, b, c, d};
    return *PeerIPAddress::fromOctets(octets);
}
/// fd00:6f76:<network>:<subnet>::<host>.
PeerIPAddress ula(std::uint8_t network, std::uint16_t host, std::uint16_t subnet = 0) {
    // Both 16-bit values go in high byte first: ula(1, 0x1234, 0x2a) is fd00:6f76:1:2a::1234. The
    // subnet's high byte completes the /56 and its low byte the /64, so subnets 0x01 and 0x02 stay
    // in one /56 while 0x0101 and 0x0201 share only the /48.
    return v6({0xfd, 0x00, 0x6f, 0x76, 0x00, network, static_cast<std::uint8_t>(subnet >> 8),
               static_cast<std::uint8_t>(subnet & 0xff), 0, 0, 0, 0, 0, 0, static_cast<std::uint8_t>(host >> 8),
               static_cast<std::uint8_t>(host & 0xff)});
}
PeerIPAddress linkLocal(std::uint16_t host) {
    // Only the last two octets vary, so these addresses all lie in fe80::/64 and nothing but the
    // scope can put two of them in different branches.
    return v6({0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0x02, 0x11, 0x22, 0xff, 0xfe, 0x33, static_cast<std::uint8_t>(host >> 8),
               static_cast<std::uint8_t>(host & 0xff)});
}

struct TextRow {
    std::string name;
    PeerIPAddress address;
    // The interface number, which shows in the text and branches of a link-local address; 0 where
    // the row names none.
    std::uint32_t scope;
    /// The address's text, then its branches' from the widest.
    std::vector<std::string> texts;
};

// Every address is its own source, read in its standard short form, with the branches of its tree
// above it: an IPv6 address in its /48, /56 and /64, an IPv4 one in its /24, a link-local one in
// its /64 under its interface; an IPv4 address in IPv6 form is that IPv4 address.
TEST(ConnectionSourceTest, AnAddressKeepsItsLevelsAndIsWrittenAsPeopleWriteIt) {
    // The number of texts is also the expected number of levels: four for IPv6, two for IPv4 in
    // either form, three for link-local. The rows on zero groups pin the short form: a single zero
    // group is written out, the longest run becomes ::, and of two equal runs the first does, so
    // 1:0:0:2:0:0:3:4 reads 1::2:0:0:3:4.
    const std::vector<TextRow> rows{
        {"loopback", v6({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}), 0,
         {"::1", "the addresses of ::/48", "the addresses of ::/56", "the addresses of ::/64"}},
        {"a network's host", ula(1, 5), 0,
         {"fd00:6f76:1::5", "the addresses of fd00:6f76:1::/48", "the addresses of fd00:6f76:1::/56",
          "the addresses of fd00:6f76:1::/64"}},
        {"a subnet", ula(1, 0x1234, 0x2a), 0,
         {"fd00:6f76:1:2a::1234", "the addresses of fd00:6f76:1::/48", "the addresses of fd00:6f76:1::/56",
          "the addresses of fd00:6f76:1:2a::/64"}},
        {"one zero group stays", v6({0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1}), 0,
         {"2001:db8:0:1:1:1:1:1", "the addresses of 2001:db8::/48", "the addresses of 2001:db8::/56",
          "the addresses of 2001:db8:0:1::/64"}},
        {"the first of equal runs", v6({0, 1, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 3, 0, 4}), 0,
         {"1::2:0:0:3:4", "the addresses of 1::/48", "the addresses of 1::/56", "the addresses of 1:0:0:2::/64"}},
        {"the longest run", v6({0, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 3, 0, 4}), 0,
         {"1:0:2::3:4", "the addresses of 1:0:2::/48", "the addresses of 1:0:2::/56", "the addresses of 1:0:2::/64"}},
        {"ipv4", v4(192, 0, 2, 7), 0, {"192.0.2.7", "the addresses of 192.0.2.0/24"}},
        {"ipv4 in ipv6 form", v6({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 192, 0, 2, 7}), 0,
         {"192.0.2.7", "the addresses of 192.0.2.0/24"}},
        {"link-local", linkLocal(1), 2,
         {"fe80::211:22ff:fe33:1%2", "the link-local addresses on interface 2",
          "the addresses of fe80::/64 on interface 2"}},
        // A scope names the interface of a link-local address only.
        {"global with a scope", ula(9, 1), 4,
         {"fd00:6f76:9::1", "the addresses of fd00:6f76:9::/48", "the addresses of fd00:6f76:9::/56",
          "the addresses of fd00:6f76:9::/64"}},
    };
    for (const auto& row : rows) {
        const auto source = ConnectionSource::of(row.address, row.scope);
        // This must stop the test on a mismatch, since the loop below indexes texts by level and
        // would otherwise read past its end.
        ASSERT_EQ(source.levels(), row.texts.size()) << row.name;
        EXPECT_TRUE(source.isAddress()) << row.name;
        EXPECT_EQ(source.text(), row.texts.front()) << row.name;
        for (std::size_t level = 0; level + 1 < source.levels(); ++level) {
            const auto branch = source.branch(level);
            EXPECT_EQ(branch.text(), row.texts[level + 1]) << row.name << " at level " << level;
            EXPECT_EQ(branch.level(), level) << row.name;
            EXPECT_FALSE(branch.isAddress()) << row.name;
            EXPECT_TRUE(branch.holds(source)) << row.name;
            // Holding goes one way: a branch holds the addresses beneath it, but an address does
            // not hold the wider branch above it.
            EXPECT_FALSE(source.holds(branch)) << row.name;
        }
        // Asking one level beyond the last index still gives the address itself.
        EXPECT_EQ(source.branch(source.levels()), source) << row.name;
    }
}

// Two addresses, each with its scope. The levels walked are those of the first, so shared is
// counted against that one's depth.
struct KinRow {
    std::string name;
    std::pair<PeerIPAddress, std::uint32_t> one;
    std::pair<PeerIPAddress, std::uint32_t> other;
    /// How many levels, from the widest, the two share (their levels all: the same address).
    std::size_t shared;
};

// Two addresses share the branches down to where their prefixes part; families and interfaces
// share nothing but the root.
TEST(ConnectionSourceTest, TwoAddressesShareTheBranchesTheirPrefixesShare) {
    // The same octets on interfaces 2 and 3 share nothing, because the interface already counts at
    // the widest level. The last row sets fe80 beside fec0, which differ in the second octet and
    // so part at level 0 as well.
    const std::vector<KinRow> rows{
        {"one address", {ula(1, 7), 0}, {ula(1, 7), 0}, 4},
        {"one /64", {ula(1, 7), 0}, {ula(1, 8), 0}, 3},
        {"one /56", {ula(1, 7, 0x01), 0}, {ula(1, 7, 0x02), 0}, 2},
        {"one /48", {ula(1, 7, 0x0101), 0}, {ula(1, 7, 0x0201), 0}, 1},
        {"two /48s", {ula(1, 7), 0}, {ula(2, 7), 0}, 0},
        {"one /24", {v4(192, 0, 2, 7), 0}, {v4(192, 0, 2, 8), 0}, 1},
        {"two /24s", {v4(192, 0, 2, 7), 0}, {v4(192, 0, 3, 7), 0}, 0},
        {"ipv4 and its ipv6 form", {v4(192, 0, 2, 7), 0}, {v6({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 192, 0, 2, 7}), 0}, 2},
        {"one link", {linkLocal(1), 2}, {linkLocal(2), 2}, 2},
        {"two links", {linkLocal(1), 2}, {linkLocal(1), 3}, 0},
        {"link-local and global", {linkLocal(1), 0}, {v6({0xfe, 0xc0, 0, 0, 0, 0, 0, 0, 0x02, 0x11, 0x22, 0xff, 0xfe, 0x33, 0, 1}), 0}, 0},
    };
    for (const auto& row : rows) {
        const auto one = ConnectionSource::of(row.one.first, row.one.second);
        const auto other = ConnectionSource::of(row.other.first, row.other.second);
        // Sharing the full depth is the same as being equal: IPv4 and its IPv6 form share 2 of 2
        // levels, while two hosts of one /64 share 3 of 4.
        EXPECT_EQ(one == other, row.shared == one.levels()) << row.name;
        // Stricter than a hash has to be, as unequal keys may collide in general. A changed hash
        // function could fail here on a chance collision between two of these fixed pairs.
        EXPECT_EQ(std::hash<ConnectionSource>{}(one) == std::hash<ConnectionSource>{}(other), one == other) << row.name;
        for (std::size_t level = 0; level < one.levels(); ++level) {
            // Once two addresses part they stay apart. With shared at 2, levels 0 and 1 must match
            // and levels 2 and 3 must differ.
            const bool shares = level < row.shared;
            EXPECT_EQ(one.branch(level) == other.branch(level), shares) << row.name << " at level " << level;
            // Holding the other address must agree with having the same branch at that level.
            EXPECT_EQ(one.branch(level).holds(other), shares) << row.name << " at level " << level;
        }
    }
}

// Sources key ordered and hashed tables alike: many addresses of one network are many keys, a
// branch one key.
TEST(ConnectionSourceTest, OrderedAndHashedTablesCountTheSameKeys) {
    std::set<ConnectionSource> addresses;
    std::unordered_set<ConnectionSource> hashedAddresses;
    std::set<ConnectionSource> networks;
    std::unordered_set<ConnectionSource> hashedNetworks;
    for (std::uint16_t host = 0; host < 64; ++host) {
        // The largest host is 63 * 977 + 1 = 61552, which fits 16 bits, so nothing wraps and the
        // 64 addresses are distinct. Only the host part changes, which keeps them in one /64.
        const auto source = ConnectionSource::of(ula(1, static_cast<std::uint16_t>(host * 977 + 1)));
        addresses.insert(source);
        hashedAddresses.insert(source);
        // Level 2 of these addresses is the /64, so all 64 inserts offer the same key.
        networks.insert(source.branch(2));
        hashedNetworks.insert(source.branch(2));
    }
    // The ordered set goes by the ordering and the hashed one by hash and equality; equal sizes
    // show that they agree on which sources are the same.
    EXPECT_EQ(addresses.size(), 64u);
    EXPECT_EQ(hashedAddresses.size(), 64u);
    EXPECT_EQ(networks.size(), 1u);
    EXPECT_EQ(hashedNetworks.size(), 1u);
}

} // namespace
} // namespace ov::connection_source_test
