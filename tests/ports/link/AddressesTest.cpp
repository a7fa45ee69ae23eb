/*
 * Checks which byte sequences become addresses, how addresses are classified and which are offered
 * as candidates, and how a remote configuration passes through JSON. Addresses are built from raw
 * bytes in network order, so no text parsing takes part. Classification feeds the candidate rule:
 * an address that is link-local, loopback or unspecified is dropped, and the rest keep their
 * interface name. The address tables put values just inside and just outside the accepted ranges.
 */
#include "ports/link/IPAddress.h"
#include "ports/link/LANAddress.h"
#include "ports/link/LocalInterfaceAddress.h"
#include "ports/link/RemoteConfiguration.h"

#include <netinet/in.h>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cstring>

namespace ov::addresses_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Dereferences the result unchecked, so pass 4 or 16 bytes; another length gives an empty
// optional.
IPAddress ip(Bytes bytes) { return *IPAddress::fromBytes(bytes); }
// Bytes 2 to 14 stay zero, so v6(0xFE, 0x80, 1) is fe80::1.
Bytes v6(std::uint8_t first, std::uint8_t second, std::uint8_t last) {
    Bytes bytes(16, 0);
    bytes[0] = first;
    bytes[1] = second;
    bytes[15] = last;
    return bytes;
}

TEST(LANAddress, AcceptsOnlyUsableFourOctetAddresses) {
    struct Case {
        Bytes octets;
        bool accepted;
    };
    // The rows sit on the edges: first octets of 1 and 223 pass while 0, 127 and 224 fail, and
    // 169.254 fails while 169.253 and 169.255 pass. The length must be exactly four.
    const Case cases[] = {
        {{192, 168, 1, 20}, true},     {{10, 0, 0, 1}, true},      {{169, 253, 1, 1}, true},
        {{169, 255, 0, 1}, true},      {{223, 255, 255, 254}, true}, {{1, 0, 0, 0}, true},
        {{0, 1, 2, 3}, false},         {{127, 0, 0, 1}, false},    {{169, 254, 7, 7}, false},
        {{224, 0, 0, 251}, false},     {{239, 1, 1, 1}, false},    {{240, 0, 0, 1}, false},
        {{255, 255, 255, 255}, false}, {{192, 168, 1}, false},     {{192, 168, 1, 20, 1}, false},
        {{}, false},
    };
    for (const auto& item : cases) {
        const auto address = LANAddress::fromOctets(item.octets);
        EXPECT_EQ(address.has_value(), item.accepted) << ::testing::PrintToString(item.octets);
        if (address) {
            EXPECT_EQ(address->octets(), item.octets);
        }
    }
}

TEST(IPAddress, HoldsExactlyFourOrSixteenBytes) {
    for (const std::size_t count : {0U, 1U, 3U, 5U, 15U, 17U, 32U}) {
        EXPECT_EQ(IPAddress::fromBytes(Bytes(count, 1)), std::nullopt) << count;
    }
    EXPECT_EQ(ip(Bytes(4, 1)).family(), IPAddress::Family::v4);
    EXPECT_EQ(ip(Bytes(16, 1)).family(), IPAddress::Family::v6);
    EXPECT_EQ(toToken(IPAddress::Family::v6), "v6");
}

TEST(IPAddress, ClassifiesLinkLocalLoopbackAndUnspecified) {
    struct Case {
        const char* name;
        Bytes bytes;
        bool linkLocal;
        bool loopbackOrUnspecified;
    };
    Bytes mappedLoopback(16, 0);
    mappedLoopback[10] = 0xFF;
    mappedLoopback[11] = 0xFF;
    mappedLoopback[12] = 127;
    mappedLoopback[15] = 1;
    // Link-local IPv6 is decided by the top ten bits: FE, then 10 in the top two bits of the
    // second byte. BF masked with C0 gives 80 and matches; C0 stays C0 and does not.
    const Case cases[] = {
        {"169.254.0.1", {169, 254, 0, 1}, true, false},
        {"169.254.7.7", {169, 254, 7, 7}, true, false},
        {"169.255.0.1", {169, 255, 0, 1}, false, false},
        {"169.253.1.1", {169, 253, 1, 1}, false, false},
        {"127.0.0.1", {127, 0, 0, 1}, false, true},
        {"127.255.255.255", {127, 255, 255, 255}, false, true},
        {"0.0.0.0", {0, 0, 0, 0}, false, true},
        {"0.0.0.1", {0, 0, 0, 1}, false, false},
        {"224.0.0.251", {224, 0, 0, 251}, false, false},
        {"192.168.1.20", {192, 168, 1, 20}, false, false},
        {"fe80::1", v6(0xFE, 0x80, 1), true, false},
        {"febf::1", v6(0xFE, 0xBF, 1), true, false},
        {"fec0::1", v6(0xFE, 0xC0, 1), false, false},
        {"fd80::1", v6(0xFD, 0x80, 1), false, false},
        {"::", v6(0, 0, 0), false, true},
        {"::1", v6(0, 0, 1), false, true},
        {"::2", v6(0, 0, 2), false, false},
        {"::ffff:127.0.0.1", mappedLoopback, false, false},
    };
    for (const auto& item : cases) {
        const auto address = ip(item.bytes);
        EXPECT_EQ(address.isLinkLocal(), item.linkLocal) << item.name;
        EXPECT_EQ(address.isLoopbackOrUnspecified(), item.loopbackOrUnspecified) << item.name;
        EXPECT_EQ(LocalInterfaceAddress::candidate(address, NetworkInterfaceID{"en0"}).has_value(),
                  !item.linkLocal && !item.loopbackOrUnspecified)
            << item.name;
    }
}

TEST(IPAddress, ReadsTheAddressOfAnInternetSocketAddressOnly) {
    sockaddr_in v4{};
    v4.sin_family = AF_INET;
    v4.sin_port = htons(4242);
    const std::uint8_t v4Bytes[] = {192, 0, 2, 7};
    // Copying the bytes keeps network order, so no byte swap is needed; the port is not part of
    // the result.
    std::memcpy(&v4.sin_addr, v4Bytes, 4);
    EXPECT_EQ(IPAddress::fromSocketAddress(reinterpret_cast<const sockaddr*>(&v4), sizeof(v4)), ip({192, 0, 2, 7}));

    sockaddr_in6 v6Address{};
    v6Address.sin6_family = AF_INET6;
    // The scope id takes no part in the comparison below, whose other side is built from the 16
    // bytes alone.
    v6Address.sin6_scope_id = 3;
    const auto linkLocal = v6(0xFE, 0x80, 9);
    std::memcpy(&v6Address.sin6_addr, linkLocal.data(), 16);
    EXPECT_EQ(IPAddress::fromSocketAddress(reinterpret_cast<const sockaddr*>(&v6Address), sizeof(v6Address)),
              ip(linkLocal));

    sockaddr_storage other{};
    other.ss_family = AF_UNIX;
    EXPECT_EQ(IPAddress::fromSocketAddress(reinterpret_cast<const sockaddr*>(&other), sizeof(other)), std::nullopt);
    // The family says IPv6 but the length covers just a sockaddr_in, so reading a whole
    // sockaddr_in6 would run past the stated end.
    EXPECT_EQ(IPAddress::fromSocketAddress(reinterpret_cast<const sockaddr*>(&v6Address), sizeof(sockaddr_in)),
              std::nullopt)
        << "too short for its family";
    EXPECT_EQ(IPAddress::fromSocketAddress(nullptr, 0), std::nullopt);
}

TEST(LocalInterfaceAddress, CandidatesFollowTheInterfaceNamesAndDropUnusableAddresses) {
    // Map keys sort as text, so en10 comes before en2. The repeated en0 address is kept twice;
    // duplicates are not merged.
    const std::map<std::string, std::vector<IPAddress>> byInterface{
        {"en2", {ip({10, 0, 2, 1})}},
        {"en10", {ip({10, 0, 10, 1})}},
        {"en1", {ip({169, 254, 3, 3}), ip(v6(0xFE, 0x80, 1))}},  // link-local only: nothing
        {"en0", {ip({192, 168, 1, 20}), ip({127, 0, 0, 1}), ip({192, 168, 1, 20})}},
    };
    const auto candidates = LocalInterfaceAddress::candidates(byInterface);
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> got;
    for (const auto& candidate : candidates) {
        got.emplace_back(candidate.interface.systemName, candidate.address.bytes());
    }
    const std::vector<std::pair<std::string, std::vector<std::uint8_t>>> expected{
        {"en0", {192, 168, 1, 20}}, {"en0", {192, 168, 1, 20}}, {"en10", {10, 0, 10, 1}}, {"en2", {10, 0, 2, 1}}};
    EXPECT_EQ(got, expected);
}

TEST(RemoteConfiguration, NeedsAllThreeKeysAndIgnoresOthers) {
    const RemoteConfiguration configuration{{"https://meet.example/a", "https://meet.example/b"}, {1, 2}, true};
    const nlohmann::json stored = configuration;
    EXPECT_EQ(stored, nlohmann::json::parse(
                          R"({"meet":["https://meet.example/a","https://meet.example/b"],"linkVersions":[1,2],"isRelayOn":true})"));
    EXPECT_EQ(stored.get<RemoteConfiguration>(), configuration);

    auto extra = stored;
    // An unknown key is ignored, so a configuration with added keys still reads.
    extra["later"] = 1;
    EXPECT_EQ(extra.get<RemoteConfiguration>(), configuration);

    for (const auto* key : {"meet", "linkVersions", "isRelayOn"}) {
        auto missing = stored;
        missing.erase(key);
        EXPECT_ANY_THROW((void)missing.get<RemoteConfiguration>()) << key;
    }
    auto wrongType = stored;
    wrongType["isRelayOn"] = "yes";
    EXPECT_ANY_THROW((void)wrongType.get<RemoteConfiguration>());
    auto tooLarge = stored;
    // 256 is one more than eight bits hold, so it must be refused rather than wrapped to 0.
    tooLarge["linkVersions"] = {256};
    EXPECT_ANY_THROW((void)tooLarge.get<RemoteConfiguration>());
    EXPECT_EQ(fromToken<RemoteEnvironment>("sandbox"), RemoteEnvironment::sandbox);
    static_assert(RemoteKeyKinds::PairingSecret::byteCount == 32 && RemoteKeyKinds::TagKey::isSecret);
}

} // namespace
} // namespace ov::addresses_test
