/*
 * Checks how resolved instances, one per name and interface, are merged into a single sighting per
 * service name. RemoteSightings::of takes the whole list and returns the sightings, so the tests
 * need no other state. The sample addresses cover routable and link-local ones of both IP
 * versions, because the merge treats them differently.
 */
#include "computer/remote/discovery/RemoteSightings.h"

#include <gtest/gtest.h>

namespace ov::remote_sightings_test {
namespace {

IPAddress sightingAddress(std::vector<std::uint8_t> bytes) { return *IPAddress::fromBytes(bytes); }
const IPAddress routableV4 = sightingAddress({192, 168, 1, 5});
const IPAddress linkLocalV4 = sightingAddress({169, 254, 3, 4});
const IPAddress linkLocalV6 = sightingAddress({0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
const IPAddress routableV6 = sightingAddress({0x20, 0x01, 0x0D, 0xB8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9});

// A nullopt port stands for an instance that has not been resolved yet.
ResolvedRemoteInstance resolvedOn(std::string name, std::string interface, std::optional<std::uint16_t> port,
                                  std::vector<IPAddress> addresses, RemoteTextRecord text = {{"v", {1}}}) {
    ResolvedRemoteInstance instance{std::move(name), NetworkInterfaceID{std::move(interface)}, port, std::move(text), {}};
    instance.addresses.insert(addresses.begin(), addresses.end());
    return instance;
}

TEST(RemoteSightings, OneSightingPerNameWithTheAddressesOfEveryInterface) {
    // en1 is passed first and has its own text record, so the expected {1} from en0 shows that
    // interface order decides, not the order of the input.
    const auto sightings = RemoteSightings::of({
        resolvedOn("Studio", "en1", 7000, {linkLocalV6, linkLocalV4}, {{"v", {2}}}),
        resolvedOn("Studio", "en0", 7000, {routableV4, routableV6, linkLocalV6}),
    });
    ASSERT_EQ(sightings.size(), 1U);
    EXPECT_EQ(sightings[0].instance, "Studio");
    // IPv4 link-local never appears; a link-local IPv6 address carries its interface, one per
    // interface; routable addresses carry none. Sorted by address bytes (2001:db8::9 before
    // 192.168.1.5 before fe80::1), then port, then interface name.
    EXPECT_EQ(sightings[0].addresses,
              (std::vector<RemoteSocketAddress>{{routableV6, 7000, std::nullopt},
                                                {routableV4, 7000, std::nullopt},
                                                {linkLocalV6, 7000, NetworkInterfaceID{"en0"}},
                                                {linkLocalV6, 7000, NetworkInterfaceID{"en1"}}}));
    // The TXT record of the first instance in interface order.
    EXPECT_EQ(sightings[0].textRecord, (RemoteTextRecord{{"v", {1}}}));
}

TEST(RemoteSightings, PortsKeepAddressesApartAndDuplicatesFold) {
    const auto sightings = RemoteSightings::of({
        resolvedOn("Studio", "en0", 7000, {routableV4}),
        resolvedOn("Studio", "en1", 7001, {routableV4}),
        resolvedOn("Studio", "en2", 7000, {routableV4}),
    });
    ASSERT_EQ(sightings.size(), 1U);
    // Three instances give two addresses: en0 and en2 agree on address and port and fold into one,
    // while port 7001 on en1 keeps its own entry.
    EXPECT_EQ(sightings[0].addresses,
              (std::vector<RemoteSocketAddress>{{routableV4, 7000, std::nullopt}, {routableV4, 7001, std::nullopt}}));
}

TEST(RemoteSightings, NamesWithoutAPortOrUsableAddressesGiveNoSightingAndTheRestAreSortedByName) {
    // Three of the five drop out: one has no address, one loses its only address because it is
    // IPv4 link-local, and one has no port. "Zeta" is passed before "Alpha" so that the result
    // shows the sorting.
    const auto sightings = RemoteSightings::of({
        resolvedOn("Zeta", "en0", 7000, {routableV4}),
        resolvedOn("NoAddresses", "en0", 7000, {}),
        resolvedOn("OnlyIPv4LinkLocal", "en0", 7000, {linkLocalV4}),
        resolvedOn("Unresolved", "en0", std::nullopt, {routableV4}),
        resolvedOn("Alpha", "en0", 7000, {routableV6}),
    });
    ASSERT_EQ(sightings.size(), 2U);
    EXPECT_EQ(sightings[0].instance, "Alpha");
    EXPECT_EQ(sightings[1].instance, "Zeta");
}

} // namespace
} // namespace ov::remote_sightings_test
