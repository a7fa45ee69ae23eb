/*
 * Checks the facts derived from a cable state and a list of network interfaces: the Thunderbolt
 * peer count, whether Wi-Fi is available, and which bytes form a link-local address. Table rows go
 * through the factory functions and the results are compared, so a rule's edge cases sit next to
 * each other. A last test maps the device kind stated on the wire to the local one.
 */
#include "ports/link/DeviceKindFromWire.h"
#include "ports/link/LinkFacts.h"

#include <gtest/gtest.h>

namespace ov::link_facts_test {
namespace {

ClassifiedInterface interface(std::string name, LinkKind kind, bool active, bool linkLocal, bool ipv4 = false) {
    return ClassifiedInterface{NetworkInterfaceID{std::move(name)}, kind, active, linkLocal, ipv4, false};
}

TEST(LinkFacts, ThunderboltPeersDefaultFromTheCable) {
    struct Case {
        const char* name;
        CableState cable;
        std::optional<std::int64_t> given;
        std::int64_t expected;
    };
    // A given count wins over the cable, as 2 does with no cable; without one, a linked cable
    // counts as 1 peer and the other states as 0.
    const Case cases[] = {
        {"linked", CableState::linked(ThunderboltLink{}), std::nullopt, 1},
        {"linked, counted", CableState::linked(ThunderboltLink{}), 3, 3},
        {"none", CableState::none(), std::nullopt, 0},
        {"unknown", CableState::unknown(), std::nullopt, 0},
        {"no hardware", CableState::noThunderboltHardware(), std::nullopt, 0},
        {"none, counted", CableState::none(), 2, 2},
    };
    for (const auto& item : cases) {
        EXPECT_EQ(LinkFacts::make(item.cable, {}, item.given).thunderboltPeers, item.expected) << item.name;
    }
    // Unread facts report an unknown cable, which stays distinct from a cable found to be absent.
    const auto unread = LinkFacts::unread();
    EXPECT_EQ(unread.cable, CableState::unknown());
    EXPECT_TRUE(unread.interfaces.empty());
    EXPECT_EQ(unread.cableBesideThunderbolt, std::nullopt);
}

TEST(LinkFacts, WifiIsAvailableOnlyOnALiveWifiInterface) {
    struct Case {
        const char* name;
        std::vector<ClassifiedInterface> interfaces;
        bool available;
    };
    // An interface is live when it is active and has a link-local address; IPv4 does not matter.
    // One live Wi-Fi interface is enough, even when another kind is listed first.
    const Case cases[] = {
        {"no interfaces", {}, false},
        {"active without link-local", {interface("en0", LinkKind::wifi, true, false, true)}, false},
        {"link-local without link", {interface("en0", LinkKind::wifi, false, true)}, false},
        {"live ethernet only", {interface("en1", LinkKind::ethernet, true, true)}, false},
        {"live wifi without IPv4", {interface("en0", LinkKind::wifi, true, true, false)}, true},
        {"one of two", {interface("en1", LinkKind::ethernet, true, true), interface("en0", LinkKind::wifi, true, true)}, true},
    };
    for (const auto& item : cases) {
        EXPECT_EQ(LinkFacts::make(CableState::none(), item.interfaces).isWifiAvailable(), item.available) << item.name;
    }
    EXPECT_TRUE(interface("en5", LinkKind::usbNetwork, true, true, false).isLive());
    EXPECT_FALSE(interface("en5", LinkKind::usbNetwork, true, false, true).isLive());
}

TEST(LinkLocalAddress, AcceptsOnlySixteenBytesInFe80Slash10) {
    auto bytes = [](std::size_t count, std::uint8_t first, std::uint8_t second) {
        std::vector<std::uint8_t> octets(count, 0);
        if (count > 1) {
            octets[0] = first;
            octets[1] = second;
        }
        return octets;
    };
    struct Case {
        const char* name;
        std::vector<std::uint8_t> octets;
        bool accepted;
    };
    // After FE the second byte decides: 7F, 80, BF and C0 masked with C0 give 40, 80, 80 and C0,
    // and 80 is the match.
    const Case cases[] = {
        {"15 bytes", bytes(15, 0xFE, 0x80), false}, {"fec0", bytes(16, 0xFE, 0xC0), false},
        {"fd80", bytes(16, 0xFD, 0x80), false},     {"febf", bytes(16, 0xFE, 0xBF), true},
        {"fe80", bytes(16, 0xFE, 0x80), true},      {"fe7f", bytes(16, 0xFE, 0x7F), false},
        {"17 bytes", bytes(17, 0xFE, 0x80), false},
    };
    for (const auto& item : cases) {
        EXPECT_EQ(LinkLocalAddress::fromOctets(item.octets).has_value(), item.accepted) << item.name;
    }
}

TEST(DeviceKind, FromTheStatedWireKind) {
    // With no kind stated, the device is taken to be a computer.
    EXPECT_EQ(deviceKind(std::nullopt), DeviceKind::computer);
    EXPECT_EQ(deviceKind(wire::WireDeviceKind::iPad), DeviceKind::iPad);
    EXPECT_EQ(deviceKind(wire::WireDeviceKind::iPhone), DeviceKind::iPhone);
}

} // namespace
} // namespace ov::link_facts_test
