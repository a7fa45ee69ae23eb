#include "core/peer/AddressTreeCounts.h"

#include "core/peer/AddressTreeShare.h"
#include "core/peer/TreeTestAddresses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace ov::address_tree_counts_test {
namespace {

using testing::tree_addresses::linkLocal;
using testing::tree_addresses::ula;
using testing::tree_addresses::v6;

ConnectionSource v4(std::uint8_t b, std::uint8_t c, std::uint8_t d) {
    const std::array<std::uint8_t, 4> octets{192, b, c, d};
    return ConnectionSource::of(*PeerIPAddress::fromOctets(octets));
}
/// ::ffff:192.b.c.d, which counts as 192.b.c.d.
ConnectionSource mapped(std::uint8_t b, std::uint8_t c, std::uint8_t d) {
    return v6({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 192, b, c, d});
}

struct Held {
    AddressTreeCounts::HolderId id = 0;
    ConnectionSource source;
    std::uint64_t order = 0;
};

/// Addresses drawn from a few networks of each kind, so that they crowd and share branches at
/// every level: IPv4 of three /24s (some written in IPv6 form), IPv6 of two /48s with a few /56s
/// and /64s each, link-local on three interfaces.
ConnectionSource randomAddress(std::mt19937_64& random) {
    const auto pick = [&](std::uint64_t count) { return static_cast<std::uint8_t>(random() % count); };
    switch (random() % 4) {
    case 0:
        return v4(0, pick(3), pick(12));
    case 1:
        return mapped(0, pick(3), pick(12));
    case 2:
        return ula(pick(2) + 1, static_cast<std::uint16_t>(pick(3) << 8 | pick(3)), pick(10));
    default:
        return linkLocal(pick(6), pick(3) + 1);
    }
}

// Counted as holders come and go, the choice is the one the small rooms' share makes reading
// every holder afresh, for mixed crowds of every family and every floor.
TEST(AddressTreeCountsTest, KeptCountsChooseAsTheSmallRoomsShareReadingEveryHolder) {
    std::mt19937_64 random(141);
    AddressTreeShare share;
    for (int round = 0; round < 60; ++round) {
        AddressTreeCounts counts;
        std::vector<Held> holders;
        const std::size_t target = 1 + random() % 300;
        const std::size_t kept = std::array<std::size_t, 4>{1, 2, 4, 8}[random() % 4];
        std::uint64_t next = 0;
        for (int step = 0; step < 400; ++step) {
            const bool grow = holders.empty() || (holders.size() < target ? random() % 4 != 0 : random() % 4 == 0);
            if (grow) {
                // Orders come in any order, ids apart from them.
                const Held held{next * 7 + 3, randomAddress(random), (random() & 0xffff'ffffULL) << 20 | next};
                ++next;
                counts.add(held.id, held.source, held.order);
                holders.push_back(held);
            } else {
                const auto index = random() % holders.size();
                counts.remove(holders[index].id);
                holders.erase(holders.begin() + static_cast<std::ptrdiff_t>(index));
            }
            ASSERT_EQ(counts.size(), holders.size());
            for (int ask = 0; ask < 3; ++ask) {
                const auto newcomer = randomAddress(random);
                std::vector<AddressTreeHolder> room;
                for (const auto& held : holders) {
                    room.push_back({held.source, held.order});
                }
                const auto index = share.displacedBy(room, newcomer, kept);
                ASSERT_EQ(counts.displacedBy(newcomer, kept), index ? std::optional(holders[*index].id) : std::nullopt)
                    << "round " << round << " step " << step << " newcomer " << newcomer.text();
            }
        }
        // Every holder gone, nothing is held at any level.
        for (const auto& held : holders) {
            counts.remove(held.id);
        }
        EXPECT_EQ(counts.size(), 0u);
        EXPECT_EQ(counts.countOf(ula(1, 0, 0).branch(0)), 0u);
        EXPECT_FALSE(counts.displacedBy(ula(3, 0, 1)));
    }
}

/// `keys` holders from each of `addresses`, one address after another.
struct Crowd {
    std::string name;
    std::vector<ConnectionSource> addresses;
    std::size_t keys = 1;
};

template <class AddressAt>
std::vector<ConnectionSource> addresses(std::size_t count, AddressAt addressAt) {
    std::vector<ConnectionSource> all;
    for (std::size_t index = 0; index < count; ++index) {
        all.push_back(addressAt(static_cast<std::uint16_t>(index)));
    }
    return all;
}

// The crowds a stranger makes, each met by a newcomer from beside it (another address of its /64
// or /24) and from another network, with a floor of four per address: which of the crowd's keys,
// by the order they came in, gives way. A new address of a network whose every address holds no
// more than the floor is indistinguishable from the crowd and takes nothing.
TEST(AddressTreeCountsTest, ACrowdGivesWayToNewcomersBesideItAndFromElsewhere) {
    constexpr std::size_t kept = 4;
    const auto elsewhere = ula(9, 0, 1);
    struct Row {
        Crowd crowd;
        ConnectionSource beside;
        std::optional<std::uint64_t> besideTakes;
        std::optional<std::uint64_t> elsewhereTakes;
    };
    const std::vector<Row> rows{
        {{"one address, 64 keys", {ula(1, 0, 7)}, 64}, ula(1, 0, 8), 0, 0},
        {{"64 addresses of one /64, 4 keys each", addresses(64, [](auto i) { return ula(1, 0, 100 + i); }), 4},
         ula(1, 0, 999), std::nullopt, 0},
        {{"64 addresses of one /64, 8 keys each", addresses(64, [](auto i) { return ula(1, 0, 100 + i); }), 8},
         ula(1, 0, 999), 0, 0},
        {{"64 /64s of one /48, 4 keys each", addresses(64, [](auto i) { return ula(1, i, 1); }), 4}, ula(1, 5, 2),
         std::nullopt, 0},
        {{"64 /64s of one /48, 8 keys each", addresses(64, [](auto i) { return ula(1, i, 1); }), 8}, ula(1, 5, 2),
         5 * 8, 0},
        {{"16 addresses of one /24, 16 keys each", addresses(16, [](auto i) { return v4(0, 2, 1 + i); }), 16},
         v4(0, 2, 200), 0, 0},
        {{"16 addresses of one /24, 4 keys each", addresses(16, [](auto i) { return v4(0, 2, 1 + i); }), 4},
         v4(0, 2, 200), std::nullopt, 0},
        {{"link-local on two interfaces", {linkLocal(1, 2), linkLocal(1, 3)}, 32}, linkLocal(2, 3), 32, 0},
    };
    for (const auto& row : rows) {
        AddressTreeCounts counts;
        std::uint64_t next = 0;
        for (const auto& address : row.crowd.addresses) {
            for (std::size_t key = 0; key < row.crowd.keys; ++key, ++next) {
                counts.add(next, address, next);
            }
        }
        EXPECT_EQ(counts.displacedBy(row.beside, kept), row.besideTakes) << row.crowd.name << ", beside";
        EXPECT_EQ(counts.displacedBy(elsewhere, kept), row.elsewhereTakes) << row.crowd.name << ", elsewhere";
        EXPECT_EQ(counts.displacedBy(v4(7, 7, 7), kept), row.elsewhereTakes) << row.crowd.name << ", ipv4 elsewhere";
        // The crowd's own first address takes nothing from itself.
        EXPECT_EQ(counts.displacedBy(row.crowd.addresses.front(), kept), std::nullopt) << row.crowd.name;
    }
}

// Room taken and given back moves the counts at every level: a newcomer that keeps taking what it
// may ends one apart from the crowd's network, the crowd's busiest address losing first.
TEST(AddressTreeCountsTest, ANewcomerTakingWhatItMayEndsAtAnEvenShare) {
    AddressTreeCounts counts;
    std::uint64_t next = 0;
    for (std::uint16_t address = 0; address < 4; ++address) {
        for (std::uint16_t key = 0; key < 10 + 5 * address; ++key, ++next) {
            counts.add(next, ula(1, 0, address + 1), next);
        }
    }
    const auto newcomer = ula(2, 0, 1);
    while (const auto displaced = counts.displacedBy(newcomer, 4)) {
        counts.remove(*displaced);
        counts.add(next, newcomer, next);
        ++next;
    }
    const std::size_t crowd = counts.countOf(ula(1, 0, 1).branch(0));
    EXPECT_EQ(crowd + counts.countOf(newcomer), 70u);
    EXPECT_LE(crowd, counts.countOf(newcomer) + 1);
    EXPECT_GE(crowd, counts.countOf(newcomer));
    // Taken from the busiest first, the crowd's addresses are left even.
    for (std::uint16_t address = 1; address <= 4; ++address) {
        EXPECT_GE(counts.countOf(ula(1, 0, address)), 8u) << address;
        EXPECT_LE(counts.countOf(ula(1, 0, address)), 9u) << address;
    }
}

} // namespace
} // namespace ov::address_tree_counts_test
