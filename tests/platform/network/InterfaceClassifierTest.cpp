/*
 * Builds small link inventories by hand and checks what InterfaceClassifier makes of them: the
 * kind of one named interface, the kind and link state a bridge takes from its members, and the
 * contents and order of the classified list. The tests get their records from one helper with
 * defaults and then set the rarer fields directly. A bridge takes two entries that share a name,
 * an interface record marked as a bridge and a separate record of its members. No test reads the
 * machine's own interfaces.
 */
#include "platform/network/InterfaceClassifier.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace ov::interface_classifier_test {
namespace {

using Kind = InterfaceHardware::Kind;

// The defaults describe a wired interface that the system lists and whose link is active, so a
// case spells out just what departs from that. Bridge, USB and link-local marks have no parameter
// here and are set on the result.
InterfaceRecord record(std::string name, Kind hardware, InterfaceFunctionalType type = InterfaceFunctionalType::wired,
                       bool listed = true, bool active = true) {
    InterfaceRecord made;
    made.name = std::move(name);
    made.hardware.kind = hardware;
    made.functionalType = type;
    made.isListedBySystem = listed;
    made.hasActiveLink = active;
    return made;
}

// Keeps the order of the list, so comparing the result checks the sorting as well as which
// interfaces were left out.
std::vector<std::string> names(const std::vector<ClassifiedInterface>& listed) {
    std::vector<std::string> result;
    for (const auto& entry : listed) {
        result.push_back(entry.interface.systemName);
    }
    return result;
}

TEST(InterfaceClassifier, KindOfOneInterface) {
    auto handset = record("iph0", Kind::usbLinkToHandset);
    // The copy differs from the original in one flag, so the step from unknown to deviceCable in
    // the cases below can come from the link-local address alone.
    auto handsetWithLinkLocal = handset;
    handsetWithLinkLocal.hasLinkLocalAddress = true;
    auto hiddenUSB = record("usb0", Kind::usbLinkToMac);
    hiddenUSB.usbFunctionMarks.hiddenInterface = true;
    // Pairs with usb0 above: that one is listed and has its interface marked hidden, and must be
    // unknown. This one is not listed and has its configuration marked hidden, and must still
    // count as a USB network.
    auto unlistedButMarked = record("usb1", Kind::usbLinkToMac, InterfaceFunctionalType::wired, false);
    unlistedButMarked.usbFunctionMarks.hiddenConfiguration = true;
    struct Case {
        InterfaceRecord interface;
        LinkKind expected;
    };
    // Being listed matters for virtual links but not for real hardware: eth0 is unlisted and still
    // Ethernet, while the wired virtual links veth0 and dummy0 differ in the listed flag and end
    // as ethernet and unknown. A network controller needs a functional type that is wired or
    // infrastructure Wi-Fi; the peer-to-peer and cellular ones stay unknown.
    const std::vector<Case> cases{
        {record("tb0", Kind::thunderboltPort), LinkKind::thunderbolt},
        {record("eth0", Kind::networkController, InterfaceFunctionalType::wired, false), LinkKind::ethernet},
        {record("wlan0", Kind::networkController, InterfaceFunctionalType::wifiInfrastructure), LinkKind::wifi},
        {record("p2p-dev", Kind::networkController, InterfaceFunctionalType::wifiPeerToPeer), LinkKind::unknown},
        {record("wwan0", Kind::networkController, InterfaceFunctionalType::cellular), LinkKind::unknown},
        {record("veth0", Kind::virtualLink, InterfaceFunctionalType::wired, true), LinkKind::ethernet},
        {record("dummy0", Kind::virtualLink, InterfaceFunctionalType::wired, false), LinkKind::unknown},
        {record("lo", Kind::virtualLink, InterfaceFunctionalType::loopback, true), LinkKind::unknown},
        {record("usb2", Kind::usbLinkToMac), LinkKind::usbNetwork},
        {hiddenUSB, LinkKind::unknown},
        {unlistedButMarked, LinkKind::usbNetwork},
        {handset, LinkKind::unknown},
        {handsetWithLinkLocal, LinkKind::deviceCable},
        {record("other", Kind::otherHandsetFunction), LinkKind::unknown},
    };
    // Each interface sits alone in its inventory, so no neighbour can influence its kind.
    for (const auto& test : cases) {
        LinkInventory inventory;
        inventory.interfaces.push_back(test.interface);
        EXPECT_EQ(InterfaceClassifier(inventory).kind(test.interface.name), test.expected) << test.interface.name;
    }
    // A name the inventory does not hold gives unknown instead of failing.
    EXPECT_EQ(InterfaceClassifier(LinkInventory{}).kind("eth0"), LinkKind::unknown);
}

TEST(InterfaceClassifier, BridgesCountAsThunderboltOnlyOverThunderboltPorts) {
    struct Case {
        const char* what;
        bool en1Thunderbolt;
        bool en1Active;
        bool en2Thunderbolt;
        bool en2Active;
        LinkKind expected;
    };
    // An active member outweighs those that are down. In the last case en1 is a Thunderbolt port
    // without a link and en2 is an active adapter, so en2 alone decides and the bridge is unknown.
    // When every member is down, as in the first case, they are all looked at.
    const std::vector<Case> cases{
        {"both Thunderbolt and down: every member counts", true, false, true, false, LinkKind::thunderbolt},
        {"the active member is Thunderbolt", true, true, false, false, LinkKind::thunderbolt},
        {"the active member is a USB adapter", true, false, false, true, LinkKind::unknown},
    };
    for (const auto& test : cases) {
        LinkInventory inventory;
        // tb9 is an active Thunderbolt port outside the bridge. It must not make the bridge
        // Thunderbolt in the last case, where the active member is another adapter.
        inventory.interfaces = {record("bridge0", Kind::virtualLink),
                                record("en1", test.en1Thunderbolt ? Kind::thunderboltPort : Kind::networkController,
                                       InterfaceFunctionalType::wired, true, test.en1Active),
                                record("en2", test.en2Thunderbolt ? Kind::thunderboltPort : Kind::networkController,
                                       InterfaceFunctionalType::wired, true, test.en2Active),
                                record("tb9", Kind::thunderboltPort)};
        // The index relies on bridge0 being the first entry of the list above.
        inventory.interfaces[0].isBridge = true;
        inventory.bridges = {BridgeRecord{"bridge0", {"en1", "en2"}, false}};
        EXPECT_EQ(InterfaceClassifier(inventory).kind("bridge0"), test.expected) << test.what;
    }

    LinkInventory automatic;
    automatic.interfaces = {record("bridge0", Kind::virtualLink)};
    // No members and the last field set: the kind cannot come from member hardware here, so the
    // flag has to carry it.
    automatic.bridges = {BridgeRecord{"bridge0", {}, true}};
    EXPECT_EQ(InterfaceClassifier(automatic).kind("bridge0"), LinkKind::thunderbolt)
        << "the automatic bridge on a machine without Thunderbolt ports";
}

TEST(InterfaceClassifier, ListsKnownKindsAndBridgesInTheirOrder) {
    LinkInventory inventory;
    // The expected order groups by kind: Thunderbolt, Ethernet, Wi-Fi, USB, then the bridge.
    // Within Ethernet en10 stays ahead of en2, so the digits are not compared as numbers.
    inventory.interfaces = {
        record("br-lan", Kind::virtualLink),  // a kernel bridge without a stored record
        record("en10", Kind::networkController),
        record("en2", Kind::networkController),
        record("lo", Kind::virtualLink, InterfaceFunctionalType::loopback),
        record("tb0", Kind::thunderboltPort),
        record("usb0", Kind::usbLinkToMac),
        record("wlan0", Kind::networkController, InterfaceFunctionalType::wifiInfrastructure),
    };
    // The mark without a matching BridgeRecord makes br-lan an unidentified bridge. Its kind is
    // unknown, as is that of lo, but it is kept at the end of the list while lo is dropped.
    inventory.interfaces[0].isBridge = true;
    const auto listed = InterfaceClassifier(inventory).classifiedInterfaces();
    EXPECT_EQ(names(listed), (std::vector<std::string>{"tb0", "en10", "en2", "wlan0", "usb0", "br-lan"}));
    EXPECT_TRUE(listed.back().isUnidentifiedBridge);
    EXPECT_EQ(listed.back().kind, LinkKind::unknown);
    EXPECT_FALSE(listed.front().isUnidentifiedBridge);
}

TEST(InterfaceClassifier, ABridgeWhosePresentMembersAreDownHasNoActiveLink) {
    LinkInventory inventory;
    // The bridge's own record says its link is active and both members say theirs is not; the
    // members must win.
    inventory.interfaces = {record("bridge0", Kind::virtualLink, InterfaceFunctionalType::wired, true, true),
                            record("en1", Kind::networkController, InterfaceFunctionalType::wired, true, false),
                            record("en2", Kind::networkController, InterfaceFunctionalType::wired, true, false)};
    inventory.interfaces[0].isBridge = true;
    inventory.bridges = {BridgeRecord{"bridge0", {"en1", "en2"}, false}};
    const auto listed = InterfaceClassifier(inventory).classifiedInterfaces();
    const auto bridge = std::find_if(listed.begin(), listed.end(),
                                     [](const auto& entry) { return entry.interface.systemName == "bridge0"; });
    // Stops the test here if the bridge is missing, because the next line dereferences the
    // iterator.
    ASSERT_NE(bridge, listed.end());
    EXPECT_FALSE(bridge->hasActiveLink);

    // The member name now matches no interface in the inventory, so there is no member state to go
    // by and the bridge's own active flag shows through.
    inventory.bridges[0].members = {"gone"};
    const auto unknownMembers = InterfaceClassifier(inventory).classifiedInterfaces();
    EXPECT_TRUE(std::find_if(unknownMembers.begin(), unknownMembers.end(), [](const auto& entry) {
                    return entry.interface.systemName == "bridge0";
                })->hasActiveLink)
        << "a bridge with no known members keeps its own state";
}

} // namespace
} // namespace ov::interface_classifier_test
