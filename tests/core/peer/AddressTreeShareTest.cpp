#include "core/peer/AddressTreeShare.h"

#include "core/peer/TreeTestAddresses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ov::address_tree_share_test {
namespace {

using testing::tree_addresses::linkLocal;
using testing::tree_addresses::ula;
using testing::tree_addresses::v6;

ConnectionSource v4(std::uint8_t c, std::uint8_t d, std::uint8_t b = 0) {
    const std::array<std::uint8_t, 4> octets{192, b, c, d};
    return ConnectionSource::of(*PeerIPAddress::fromOctets(octets));
}

/// `count` holders from `source`, come in one after another.
struct Crowd {
    ConnectionSource source;
    std::size_t count = 1;
};

struct Row {
    std::string name;
    std::vector<Crowd> holders;
    ConnectionSource newcomer;
    /// The holder that gives way, by the order it came in; none: the newcomer is at its share.
    std::optional<std::size_t> displaced;
    std::size_t keptPerAddress = 1;
};

std::vector<Crowd> manyAddresses(std::size_t count, auto addressAt) {
    std::vector<Crowd> crowd;
    for (std::size_t index = 0; index < count; ++index) {
        crowd.push_back({addressAt(index), 1});
    }
    return crowd;
}

// Room is taken from the busiest branch at the first level, from the widest, where the newcomer's
// own branch holds less; its busiest address's oldest holder goes. A newcomer whose branch holds as
// much at every level is at its fair share.
TEST(AddressTreeShareTest, RoomIsTakenFromTheBusiestBranchWhereTheNewcomersHoldsLess) {
    const auto host = ula(1, 0, 7);
    const auto neighbour = ula(1, 0, 8);
    const auto elsewhere = ula(2, 0, 1);
    const auto rotating64 = manyAddresses(24, [](std::size_t index) { return ula(1, 0, static_cast<std::uint16_t>(100 + index)); });
    // 24 /64s of one /48, over four of its /56s.
    const auto rotating48 = manyAddresses(24, [](std::size_t index) {
        return ula(1, static_cast<std::uint16_t>((index % 4) << 8 | (index + 1)), 1);
    });
    const auto ipv4Crowd = manyAddresses(16, [](std::size_t index) { return v4(2, static_cast<std::uint8_t>(index + 1)); });

    const std::vector<Row> rows{
        {"nothing held", {}, host, std::nullopt},
        // One address with 16 places: any other address, of its /64 or elsewhere, takes from it.
        {"one address, a neighbour", {{host, 16}, {elsewhere, 2}}, neighbour, 0},
        {"one address, elsewhere", {{host, 16}, {elsewhere, 2}}, ula(3, 0, 1), 0},
        {"one address, itself", {{host, 16}, {elsewhere, 2}}, host, std::nullopt},
        // 24 addresses of one /64, one place each: a new address of it is indistinguishable from
        // the crowd; one from another network takes the crowd's oldest.
        {"rotating /64, a neighbour", rotating64, neighbour, std::nullopt},
        {"rotating /64, elsewhere", rotating64, elsewhere, 0},
        {"rotating /48, a new /64 of its /56", rotating48, ula(1, 0x0100 | 200, 1), std::nullopt},
        // A /56 is a household's or a customer's: a new one in the /48 takes from the busiest.
        {"rotating /48, a new /56 of it", rotating48, ula(1, 0x0900, 1), 0},
        {"rotating /48, elsewhere", rotating48, elsewhere, 0},
        {"16 ipv4 of one /24, one of them", ipv4Crowd, v4(2, 200), std::nullopt},
        {"16 ipv4 of one /24, another /24", ipv4Crowd, v4(3, 1), 0},
        {"16 ipv4 of one /24, ipv6", ipv4Crowd, elsewhere, 0},
        // Its network is the busiest: room comes from its busiest address.
        {"the newcomer's network is the busiest",
         {{ula(1, 0, 1), 2}, {host, 10}, {elsewhere, 4}}, neighbour, 2},
        // The link one interface holds is not another interface's.
        {"link-local, one interface crowded",
         {{linkLocal(1, 2), 12}, {linkLocal(1, 3), 12}}, linkLocal(2, 2), 0},
        {"link-local, the crowded address itself",
         {{linkLocal(1, 2), 12}, {linkLocal(1, 3), 12}}, linkLocal(1, 2), std::nullopt},
        {"link-local, a third interface",
         {{linkLocal(1, 2), 12}, {linkLocal(1, 3), 12}}, linkLocal(1, 4), 0},
        // Equal branches: the one holding the oldest gives way.
        {"equal branches", {{ula(3, 0, 1), 6}, {ula(4, 0, 1), 6}}, elsewhere, 0},
        {"equal addresses of the busiest branch", {{ula(4, 0, 1), 6}, {ula(3, 0, 1), 6}, {ula(3, 0, 2), 6}}, elsewhere, 6},
        // Branches one apart would only swap.
        {"one apart", {{host, 6}, {elsewhere, 5}}, elsewhere, std::nullopt},
        {"two apart", {{host, 6}, {elsewhere, 4}}, elsewhere, 0},
        // An IPv4 address in IPv6 form counts as itself.
        {"ipv4 in ipv6 form",
         {{v4(2, 1), 8}},
         v6({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 192, 0, 2, 1}),
         std::nullopt},
        // The floor: a branch holding no more than one computer needs is never taken from.
        {"single computers", manyAddresses(24, [](std::size_t index) { return ula(static_cast<std::uint8_t>(10 + index), 0, 1); }),
         elsewhere, std::nullopt},
        {"two a branch, one kept", {{ula(3, 0, 1), 2}, {ula(4, 0, 1), 2}}, elsewhere, 0, 1},
        {"two a branch, two kept", {{ula(3, 0, 1), 2}, {ula(4, 0, 1), 2}}, elsewhere, std::nullopt, 2},
        {"a crowding branch below the floor per address",
         manyAddresses(6, [](std::size_t index) { return ula(3, 0, static_cast<std::uint16_t>(index + 1)); }),
         elsewhere, 0, 2},
    };

    AddressTreeShare share;
    for (const auto& row : rows) {
        std::vector<AddressTreeHolder> holders;
        for (const auto& crowd : row.holders) {
            for (std::size_t index = 0; index < crowd.count; ++index) {
                holders.push_back({crowd.source, holders.size()});
            }
        }
        // The holders come in any order; the choice is by their order.
        std::ranges::reverse(holders);
        const auto displaced = share.displacedBy(holders, row.newcomer, row.keptPerAddress);
        ASSERT_EQ(displaced.has_value(), row.displaced.has_value()) << row.name;
        if (displaced) {
            EXPECT_EQ(holders[*displaced].order, *row.displaced) << row.name;
        }
    }
}

// A crowd that keeps asking loses no more than it must: a newcomer that takes each room it may,
// over and over, ends at an even share with the crowd, and the crowd keeps the rest.
TEST(AddressTreeShareTest, NewcomersFromElsewhereTakeTheirShareAndNoMore) {
    AddressTreeShare share;
    std::vector<AddressTreeHolder> holders;
    for (std::uint16_t index = 0; index < 24; ++index) {
        holders.push_back({ula(1, 0, static_cast<std::uint16_t>(index + 1)), index});
    }
    std::uint64_t next = 24;
    const std::array<ConnectionSource, 2> newcomers{ula(2, 0, 1), v4(2, 1)};
    for (std::size_t round = 0; round < 100; ++round) {
        const auto& newcomer = newcomers[round % newcomers.size()];
        if (const auto displaced = share.displacedBy(holders, newcomer)) {
            holders[*displaced] = {newcomer, next++};
        }
    }
    const auto from = [&](const ConnectionSource& source) {
        return std::ranges::count_if(holders, [&](const auto& holder) { return holder.source == source; });
    };
    EXPECT_EQ(from(newcomers[0]), 8);
    EXPECT_EQ(from(newcomers[1]), 8);
    // The crowd's /64 keeps its third, its oldest having gone first.
    EXPECT_EQ(std::ranges::count_if(holders, [](const auto& holder) { return holder.order >= 16 && holder.order < 24; }),
              8);
}

} // namespace
} // namespace ov::address_tree_share_test
