/*
 * Checks how a wake target is built and stored as JSON, how the list of targets stays sorted by
 * date and limited in size, and which addresses and hosts a computer's wake statement accepts. The
 * list cases change a WakeTargets value step by step, so later expectations depend on the dates
 * kept earlier in the same test. Reading stored data either succeeds as a whole or throws
 * StoredFormError.
 */
#include "core/wake/WakeTarget.h"

#include "WakeTestValues.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace ov::wake_targets_test {
namespace {

using namespace ov::testing;

// The hardware address is the same for each target, so the list can tell them apart by peer and
// date only. Port, network and hosts stay unset.
WakeTarget targetAt(int peer, double keptAt) {
    return WakeTarget::make(peerNumber(peer), {mac("00:1b:63:84:45:e6")}, std::nullopt, WallClockDate(keptAt),
                            std::nullopt);
}

TEST(WakeTargetTest, NetworkIsAbsentWithoutRoutersOrSubnetsAndDropsHiddenRouters) {
    auto target = targetAt(1, 0);
    EXPECT_FALSE(target.network());

    // An empty WakeNetwork passed to make is recorded as empty routers and subnets, not as missing
    // ones, so network() returns an empty network here where it returned nothing above.
    const auto withEmpty = WakeTarget::make(peerNumber(1), {}, std::nullopt, WallClockDate(0), WakeNetwork());
    ASSERT_TRUE(withEmpty.routers && withEmpty.subnets);
    EXPECT_EQ(withEmpty.network(), WakeNetwork());

    // Setting routers alone is enough for network() to give a value. The hidden address is
    // filtered out when the network is built, which leaves a network with no routers.
    target.routers = std::set<HardwareAddress>{mac("02:00:00:00:00:00")};
    ASSERT_TRUE(target.network());
    EXPECT_TRUE(target.network()->routers().empty());
    // Hidden addresses must not count as a match even when both sides hold the same one; otherwise
    // unrelated networks would look alike.
    EXPECT_FALSE(target.network()->isMet(WakeNetwork({mac("02:00:00:00:00:00")}, {})));
}

TEST(WakeTargetTest, StoredFormUsesItsKeysAndRoundTrips) {
    const WakeSubnet subnet{{192, 0, 2, 0}, 24, Bytes{192, 0, 2, 1}};
    // The date ends in .25, which a double holds exactly, so the comparisons below need no
    // tolerance.
    const auto target =
        WakeTarget::make(peerNumber(7), {mac("00:1b:63:84:45:e6"), mac("00:1b:63:84:45:e7")}, 50000,
                         WallClockDate(750000000.25), WakeNetwork({mac("00:00:5e:00:01:01")}, {subnet}),
                         std::vector{ip({192, 0, 2, 9})});
    const auto json = target.toJson();
    // The stored keys differ from the field names: peer is written as "display" and keptAt as
    // "askedAt". Renaming a field must not change these keys, or lists already stored could not be
    // read.
    EXPECT_EQ(json["display"], peerNumber(7).uuidString());
    EXPECT_EQ(json["askedAt"], 750000000.25);
    EXPECT_EQ(json["wakePort"], 50000);
    EXPECT_EQ(json["addresses"], nlohmann::json({"00:1b:63:84:45:e6", "00:1b:63:84:45:e7"}));
    EXPECT_EQ(json["routers"], nlohmann::json({"00:00:5e:00:01:01"}));
    // Hosts are stored as arrays of octets, unlike hardware addresses, which are stored as text.
    EXPECT_EQ(json["hosts"], nlohmann::json::parse("[[192,0,2,9]]"));
    // The round trip also covers the subnets, whose stored form is not compared key by key above.
    EXPECT_EQ(WakeTarget::fromJson(json), target);
}

TEST(WakeTargetTest, OptionalKeysMayBeMissingRequiredOnesMayNot) {
    const auto minimal = nlohmann::json::parse(R"({"display":"00000000-0000-0000-0000-000000000003",
        "addresses":["00:1b:63:84:45:e6"],"askedAt":12.5})");
    const auto target = WakeTarget::fromJson(minimal);
    EXPECT_FALSE(target.wakePort);
    EXPECT_FALSE(target.routers);
    EXPECT_FALSE(target.subnets);
    EXPECT_FALSE(target.hosts);
    EXPECT_EQ(target.keptAt, WallClockDate(12.5));

    for (const char* key : {"display", "addresses", "askedAt"}) {
        // A fresh copy for each pass, so that exactly one required key is missing at a time.
        auto broken = minimal;
        broken.erase(key);
        EXPECT_THROW(WakeTarget::fromJson(broken), StoredFormError) << key;
    }
    auto upperCase = minimal;
    // The same address in capitals is refused, not converted: stored text must have the lower-case
    // form that toJson writes.
    upperCase["addresses"] = nlohmann::json({"00:1B:63:84:45:E6"});
    EXPECT_THROW(WakeTarget::fromJson(upperCase), StoredFormError);
    auto shortHost = minimal;
    // Three octets fit neither an IPv4 address (4) nor an IPv6 address (16).
    shortHost["hosts"] = nlohmann::json::parse("[[10,0,0]]");
    EXPECT_THROW(WakeTarget::fromJson(shortHost), StoredFormError);
    auto badPort = minimal;
    // 70000 does not fit in 16 bits. It must be refused, because a plain conversion would wrap it
    // to 4464 and give a valid-looking port.
    badPort["wakePort"] = 70000;
    EXPECT_THROW(WakeTarget::fromJson(badPort), StoredFormError);
}

TEST(WakeTargetsTest, KeepReplacesSortsAndCapsAtThirtyTwo) {
    WakeTargets targets;
    // Dates run from 1001 to 1032, which fills the list exactly to its limit.
    for (int peer = 1; peer <= 32; ++peer) {
        targets.keep(targetAt(peer, 1000.0 + peer));
    }
    ASSERT_EQ(targets.targets().size(), 32u);

    targets.keep(targetAt(5, 5000)); // the same computer again: replaced, moved to the end
    ASSERT_EQ(targets.targets().size(), 32u);
    EXPECT_EQ(targets.targets().back().peer, peerNumber(5));
    EXPECT_EQ(targets.target(peerNumber(5))->keptAt, WallClockDate(5000));

    // Peer 1, dated 1001, is now the oldest. The new date 2000 lies between 1032 and 5000, so the
    // new target belongs before peer 5 and not at the end.
    targets.keep(targetAt(33, 2000)); // a 33rd computer: the oldest (peer 1) goes
    ASSERT_EQ(targets.targets().size(), 32u);
    EXPECT_EQ(targets.target(peerNumber(1)), nullptr);
    EXPECT_NE(targets.target(peerNumber(33)), nullptr);

    // The limit removes the oldest date, not the earliest insertion. Here 1.0 is older than 1002,
    // the oldest date left.
    targets.keep(targetAt(34, 1.0)); // older than all of them: the new one itself is dropped
    EXPECT_EQ(targets.target(peerNumber(34)), nullptr);
    EXPECT_EQ(targets.targets().size(), 32u);
    EXPECT_TRUE(std::is_sorted(targets.targets().begin(), targets.targets().end(),
                               [](const auto& a, const auto& b) { return a.keptAt < b.keptAt; }));
}

TEST(WakeTargetsTest, EqualDatesKeepTheirOrder) {
    WakeTargets targets;
    targets.keep(targetAt(1, 10));
    targets.keep(targetAt(2, 10));
    // Date 5 goes to the front, while peers 1 and 2, both dated 10, stay in the order they were
    // kept.
    targets.keep(targetAt(3, 5));
    ASSERT_EQ(targets.targets().size(), 3u);
    EXPECT_EQ(targets.targets()[0].peer, peerNumber(3));
    EXPECT_EQ(targets.targets()[1].peer, peerNumber(1));
    EXPECT_EQ(targets.targets()[2].peer, peerNumber(2));
}

TEST(WakeTargetsTest, ExpireDropsTargetsThirtyDaysOldOrMore) {
    const double day = 86400.0;
    const WallClockDate now(100 * day);
    WakeTargets targets;
    // The age is 100 - 70 = 30 days, equal to the lifetime, and the target is dropped: the limit
    // itself counts as expired.
    targets.keep(targetAt(1, 70 * day));       // exactly 30 days
    targets.keep(targetAt(2, 71 * day));       // 29 days
    // A date after now gives a negative age, so the target stays, as it can after the clock was
    // set back.
    targets.keep(targetAt(3, 101 * day));      // in the future
    targets.keep(targetAt(4, 70 * day - 1.0)); // a second beyond
    targets.expire(now, WakeTargets::standardLifetime);
    EXPECT_EQ(targets.target(peerNumber(1)), nullptr);
    EXPECT_EQ(targets.target(peerNumber(4)), nullptr);
    EXPECT_NE(targets.target(peerNumber(2)), nullptr);
    EXPECT_NE(targets.target(peerNumber(3)), nullptr);
}

TEST(WakeTargetsTest, ReplaceAddressesAndRemove) {
    WakeTargets targets;
    auto first = targetAt(1, 10);
    // Set so that the replacement without a port visibly clears it.
    first.wakePort = 50000;
    targets.keep(first);
    targets.keep(targetAt(2, 20));
    targets.replaceAddresses(peerNumber(1), {mac("00:00:00:00:00:09")}, std::nullopt);
    const auto* replaced = targets.target(peerNumber(1));
    EXPECT_EQ(replaced->addresses, std::vector{mac("00:00:00:00:00:09")});
    EXPECT_FALSE(replaced->wakePort);
    // New addresses do not renew the date, so the target keeps its place in the list and expires
    // no later than before.
    EXPECT_EQ(replaced->keptAt, WallClockDate(10));

    const auto before = targets;
    // An unknown peer changes nothing; replacing does not add a target.
    targets.replaceAddresses(peerNumber(9), {}, 50001);
    EXPECT_EQ(targets, before);

    targets.remove(peerNumber(1));
    ASSERT_EQ(targets.targets().size(), 1u);
    EXPECT_EQ(targets.targets()[0].peer, peerNumber(2));
}

TEST(WakeTargetsTest, StoredListFailsWholeWhenOneTargetFails) {
    WakeTargets targets;
    targets.keep(targetAt(1, 10));
    targets.keep(targetAt(2, 20));
    const auto json = targets.toJson();
    EXPECT_EQ(WakeTargets::fromJson(json), targets);
    auto broken = json;
    // Index 1 is peer 2, since the list is sorted by date. One damaged target fails the whole list
    // instead of being skipped.
    broken["targets"][1].erase("askedAt");
    EXPECT_THROW(WakeTargets::fromJson(broken), StoredFormError);
    // A missing "targets" key is an error, not an empty list.
    EXPECT_THROW(WakeTargets::fromJson(nlohmann::json::object()), StoredFormError);
}

TEST(ComputerWakeStatementTest, NeedsAHighPortAndAUsableAddress) {
    const std::vector<HardwareAddress> one{mac("00:1b:63:84:45:e6")};
    struct Case {
        std::optional<std::uint16_t> port;
        std::vector<HardwareAddress> addresses;
        bool exists;
    };
    // The port must lie in the dynamic range, which starts at 49152: 49151 is refused, and 65535
    // is still accepted. A good port does not help when no usable address is left.
    const Case cases[] = {
        {49151, one, false},
        {49152, one, true},
        {65535, one, true},
        {std::nullopt, one, false},
        {50000, {mac("01:00:5e:00:00:01")}, false}, // group address
        {50000, {mac("00:00:00:00:00:00")}, false}, // hidden
        {50000, {}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ComputerWakeStatement::make(c.addresses, c.port, {}).has_value(), c.exists)
            << (c.port ? *c.port : -1);
    }
}

TEST(ComputerWakeStatementTest, KeepsTheFirstEightUsableAddressesWithDuplicates) {
    std::vector<HardwareAddress> stated{mac("01:00:5e:00:00:01")};
    for (int index = 1; index <= 10; ++index) {
        stated.push_back(*HardwareAddress::fromBytes(Bytes{0, 0, 0, 0, 0, static_cast<std::uint8_t>(index)}));
    }
    // The list becomes group, 1, 1, 2, 3 up to 10. The argument refers to an element of the same
    // vector, which insert has to allow for.
    stated.insert(stated.begin() + 2, stated[1]); // a duplicate stays here
    const auto statement = ComputerWakeStatement::make(stated, 50000, {});
    ASSERT_TRUE(statement);
    ASSERT_EQ(statement->addresses.size(), 8u);
    EXPECT_EQ(statement->addresses[0], statement->addresses[1]);
    // Without the group address the first eight are 1, 1, 2, 3, 4, 5, 6, 7. The duplicate takes up
    // a place, so the last one ends in 7 and not 8.
    EXPECT_EQ(statement->addresses[7].bytes()[5], 7);
}

TEST(ComputerWakeStatementTest, HostsKeepOrdinaryUnicastAndLinkLocal) {
    // This is 2001:db8::1 from the documentation prefix; the filter refuses it.
    Bytes documentation(16, 0);
    documentation[0] = 0x20;
    documentation[1] = 0x01;
    documentation[2] = 0x0d;
    documentation[3] = 0xb8;
    documentation[15] = 1;
    Bytes linkLocal(16, 0);
    linkLocal[0] = 0xfe;
    linkLocal[1] = 0x80;
    linkLocal[15] = 1;
    const std::vector<PeerIPAddress> hosts{ip({10, 0, 0, 2}),   ip({10, 0, 0, 2}),    ip({127, 0, 0, 1}),
                                           ip({169, 254, 1, 1}), ip({224, 0, 0, 1}), ip(documentation),
                                           ip(linkLocal),       ip({0, 1, 2, 3}),     ip({255, 255, 255, 255})};
    EXPECT_EQ(ComputerWakeStatement::filteredHosts(hosts), (std::vector{ip({10, 0, 0, 2}), ip(linkLocal)}));

    std::vector<PeerIPAddress> many;
    for (int index = 1; index <= 12; ++index) {
        many.push_back(ip({10, 0, 0, static_cast<std::uint8_t>(index)}));
    }
    // Twelve different usable hosts are cut to eight.
    EXPECT_EQ(ComputerWakeStatement::filteredHosts(many).size(), 8u);
}

TEST(ComputerWakeStatementTest, MergedPutsObservedFirstAndDropsDuplicates) {
    const auto a = mac("00:00:00:00:00:0a");
    const auto b = mac("00:00:00:00:00:0b");
    const auto c = mac("00:00:00:00:00:0c");
    // The second b is dropped because the first list already placed it. The broadcast address and
    // the hidden one are left out, whichever list they come from.
    EXPECT_EQ(ComputerWakeStatement::merged({b, mac("ff:ff:ff:ff:ff:ff")}, {a, b, mac("02:00:00:00:00:00"), c}),
              (std::vector{b, a, c}));
}

} // namespace
} // namespace ov::wake_targets_test
