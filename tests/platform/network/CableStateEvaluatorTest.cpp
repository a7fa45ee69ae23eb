/*
 * Checks how a hand-built LinkInventory is turned into a cable state, a count of linked peers and,
 * beside a working link, the state of another cable. The helpers port(), onReceptacle() and
 * receptacle() build the records, so no real hardware is read. Most tests run a table of cases and
 * print the case's text on failure. The tests go from interfaces alone to bridges and services,
 * then to cross-domain links and USB receptacles. The last ones cover the ranking of states, the
 * inspector's log texts and its filter for kernel device events.
 */
#include "platform/network/CableStateEvaluator.h"
#include "core/link/CableObservation.h"
#include "platform/network/NetlinkLinkInspector.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <string_view>

namespace ov::cable_state_evaluator_test {
namespace {

using Kind = InterfaceHardware::Kind;

// Builds a wired interface that the system lists. For a Thunderbolt port, active with a link-local
// address means linked, and active without one means still configuring. The receptacle number
// stays unset unless onReceptacle() adds it, and other fields keep their defaults.
InterfaceRecord port(std::string name, Kind hardware, bool active, bool linkLocal) {
    InterfaceRecord record;
    record.name = std::move(name);
    record.hardware.kind = hardware;
    record.functionalType = InterfaceFunctionalType::wired;
    record.isListedBySystem = true;
    record.hasActiveLink = active;
    record.hasLinkLocalAddress = linkLocal;
    return record;
}

TEST(CableStateEvaluator, CableStateAndPeersFollowTheThunderboltPorts) {
    struct Case {
        const char* what;
        LinkInventory inventory;
        CableState cable;
        std::int64_t peers;
    };
    // The port tb0 has no address of its own; its bridge br-tb has it. The port must still count
    // as linked, with one peer, through its membership in the bridge.
    LinkInventory bridged;
    bridged.interfaces = {port("br-tb", Kind::virtualLink, true, true), port("tb0", Kind::thunderboltPort, true, false)};
    bridged.bridges = {BridgeRecord{"br-tb", {"tb0"}, false}};
    // With both flags off, the empty interface list means "not read", so the state is unknown and
    // not "no Thunderbolt hardware".
    LinkInventory unread;
    unread.isRegistryReadable = false;
    unread.isConfigurationReadable = false;
    // The port is active without an address, but whether it sits in a bridge that has one was not
    // read. The answer is therefore unknown, while the same port with the configuration read gives
    // "configuring".
    LinkInventory unconfigured;
    unconfigured.isConfigurationReadable = false;
    unconfigured.interfaces = {port("tb0", Kind::thunderboltPort, true, false)};
    // A USB link to a Mac blames the Mac when there is no Thunderbolt port, and the cable or port
    // when there is one that is down. A linked port wins over a configuring one, and just the
    // linked ones count as peers: one of each gives 1, two linked give 2.
    const std::vector<Case> cases{
        {"nothing read", unread, CableState::unknown(), 0},
        {"no Thunderbolt hardware", LinkInventory{{port("eth0", Kind::networkController, true, true)}},
         CableState::noThunderboltHardware(), 0},
        {"a USB link to another computer without Thunderbolt",
         LinkInventory{{port("usb0", Kind::usbLinkToMac, true, false)}},
         CableState::pluggedNotThunderbolt(PluggedCableCause::macWithoutThunderbolt), 0},
        {"ports all down", LinkInventory{{port("tb0", Kind::thunderboltPort, false, false)}}, CableState::none(), 0},
        {"ports down, a USB link up",
         LinkInventory{{port("tb0", Kind::thunderboltPort, false, false), port("usb0", Kind::usbLinkToMac, true, false)}},
         CableState::pluggedNotThunderbolt(PluggedCableCause::cableOrPort), 0},
        {"an active port with a link-local address", LinkInventory{{port("tb0", Kind::thunderboltPort, true, true)}},
         CableState::linked({}), 1},
        {"an active port still configuring", LinkInventory{{port("tb0", Kind::thunderboltPort, true, false)}},
         CableState::linkedNotReady(LinkNotReadyReason::configuring), 0},
        {"an active port in a bridge that has the address", bridged, CableState::linked({}), 1},
        {"an active port outside a bridge, configuration unread", unconfigured, CableState::unknown(), 0},
        {"one linked and one configuring port",
         LinkInventory{{port("tb0", Kind::thunderboltPort, true, false), port("tb1", Kind::thunderboltPort, true, true)}},
         CableState::linked({}), 1},
        {"two linked ports",
         LinkInventory{{port("tb0", Kind::thunderboltPort, true, true), port("tb1", Kind::thunderboltPort, true, true)}},
         CableState::linked({}), 2},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(CableStateEvaluator::cableState(test.inventory), test.cable) << test.what;
        EXPECT_EQ(CableStateEvaluator::linkedPeerCount(test.inventory), test.peers) << test.what;
        // None of these ports has a receptacle number and no receptacles are listed, so there is
        // nothing to report beside a link.
        EXPECT_FALSE(CableStateEvaluator::cableBesideThunderbolt(test.inventory)) << test.what;
    }
}

// Works on its own copy, so it can wrap a port() call inside an initializer.
InterfaceRecord onReceptacle(InterfaceRecord record, int receptacle) {
    record.hardware.receptacle = receptacle;
    return record;
}

// The second field is fixed at true: something is plugged in. The case of an empty receptacle has
// to spell out its record to set it to false.
ReceptacleRecord receptacle(int number, bool thunderbolt, std::vector<USBTransportRecord> transports = {},
                            bool awaiting = false) {
    return ReceptacleRecord{number, true, thunderbolt, awaiting, std::move(transports)};
}

// An active transport on which this machine is the USB device, so the other end is the host. That
// alone marks it as a computer, without the two last fields.
const USBTransportRecord asDevice{true, USBDataRole::device, std::nullopt, std::nullopt};

TEST(CableStateEvaluator, TheServicesOfAnInterfaceSayWhyALinkIsNotReady) {
    struct Case {
        const char* what;
        std::vector<NetworkServiceRecord> services;
        bool known;
        CableState expected;
    };
    // The first two cases have the same empty service list and differ just in the flag: an unknown
    // list must not be read as a missing service. In a record, the first flag is "enabled" and the
    // second "in the configuration in use". One enabled service is enough, even beside a disabled
    // one.
    const std::vector<Case> cases{
        {"services unknown: the kernel is configuring it", {}, false,
         CableState::linkedNotReady(LinkNotReadyReason::configuring)},
        {"no service", {}, true, CableState::linkedNotReady(LinkNotReadyReason::serviceMissing)},
        {"a disabled service", {{"br0", false, true}}, true,
         CableState::linkedNotReady(LinkNotReadyReason::serviceDisabled)},
        {"a disabled and an enabled one", {{"br0", false, true}, {"br0", true, true}}, true,
         CableState::linkedNotReady(LinkNotReadyReason::configuring)},
        {"a service outside the configuration in use does not count", {{"br0", true, false}}, true,
         CableState::linkedNotReady(LinkNotReadyReason::serviceMissing)},
        {"another interface's service does not count", {{"tb0", true, true}}, true,
         CableState::linkedNotReady(LinkNotReadyReason::serviceMissing)},
    };
    for (const auto& test : cases) {
        LinkInventory inventory;
        // The port is a member of br0, so the services of the bridge decide. That is why an
        // enabled service on tb0 still gives serviceMissing.
        inventory.interfaces = {port("br0", Kind::virtualLink, true, false), port("tb0", Kind::thunderboltPort, true, false)};
        inventory.bridges = {BridgeRecord{"br0", {"tb0"}, false}};
        inventory.services = test.services;
        inventory.areServicesKnown = test.known;
        EXPECT_EQ(CableStateEvaluator::cableState(inventory), test.expected) << test.what;
        EXPECT_EQ(CableStateEvaluator::linkedPeerCount(inventory), 0) << test.what;
    }
}

TEST(CableStateEvaluator, ALinkedPortTakesItsSpeedAndPeerFromTheLinkOnItsReceptacle) {
    LinkInventory inventory;
    inventory.interfaces = {onReceptacle(port("tb0", Kind::thunderboltPort, true, true), 1)};
    // The link on receptacle 2 comes first and is faster (40 x 2 = 80), so taking the first or the
    // fastest would fail. The port is on receptacle 1 and must get 20 x 2 = 40 Gbit/s and
    // "Mac14,2".
    inventory.crossDomainLinks = {{2, "Other", "Mac15,3", 40, 2}, {1, "Apple Inc.", "Mac14,2", 20, 2}};
    EXPECT_EQ(CableStateEvaluator::cableState(inventory), CableState::linked({BitRate::gigabitsPerSecond(40), "Mac14,2"}));
    // Removes the link of receptacle 1. The port stays linked, since its own address proves that,
    // but its speed and peer are now unknown.
    inventory.crossDomainLinks.erase(inventory.crossDomainLinks.begin() + 1);
    EXPECT_EQ(CableStateEvaluator::cableState(inventory), CableState::linked({})) << "the link on receptacle 2 is not its";
    // Two empty optionals compare equal in C++, so a plain comparison would match this port with a
    // link whose receptacle is also unknown.
    inventory.interfaces[0].hardware.receptacle.reset();
    inventory.crossDomainLinks = {{std::nullopt, "Apple Inc.", "Mac14,2", 20, 2}};
    EXPECT_EQ(CableStateEvaluator::cableState(inventory), CableState::linked({})) << "unknown receptacles never match";
}

TEST(CableStateEvaluator, WithThePortsDownTheBusAndTheReceptaclesTell) {
    // The port exists but is inactive, so the interfaces alone would give "none" and the links and
    // receptacles can add to that.
    const auto down = port("tb0", Kind::thunderboltPort, false, false);
    // This record and the next differ just in the product text, so only that text can tell a
    // computer from a phone when this machine is the host.
    const USBTransportRecord mac{true, USBDataRole::host, 0x05ac, "MacBook Pro"};
    const USBTransportRecord phone{true, USBDataRole::host, 0x05ac, "iPhone"};
    // Same as asDevice except for the first flag: a transport that is not active counts as nothing
    // plugged in.
    const USBTransportRecord idle{false, USBDataRole::device, std::nullopt, std::nullopt};
    struct Case {
        const char* what;
        std::vector<InterfaceRecord> interfaces;
        bool controller;
        std::vector<CrossDomainLinkRecord> links;
        std::vector<ReceptacleRecord> receptacles;
        CableState expected;
    };
    // A cross-domain link wins over a pending approval, and a pending approval wins over an active
    // USB transport. For a computer seen over USB alone, the cause depends on the hardware:
    // cableOrPort on a Thunderbolt receptacle, portWithoutThunderbolt on a plain one when the
    // machine has a controller, macWithoutThunderbolt when it has no Thunderbolt at all.
    const std::vector<Case> cases{
        {"a controller without networking ports and nothing plugged", {}, true, {}, {}, CableState::none()},
        {"a link and an approval: the link wins", {down}, false, {{1, {}, {}, {}, {}}},
         {receptacle(2, true, {}, true)}, CableState::linkedNotReady(LinkNotReadyReason::configuring)},
        {"another computer before thunderbolt-net made its port", {}, true, {{1, {}, {}, {}, {}}}, {},
         CableState::linkedNotReady(LinkNotReadyReason::configuring)},
        {"a device awaiting approval", {down}, false, {}, {receptacle(2, true, {asDevice}, true)},
         CableState::awaitingAccessoryApproval()},
        {"this machine a USB device on a Thunderbolt receptacle", {down}, false, {}, {receptacle(1, true, {asDevice})},
         CableState::pluggedNotThunderbolt(PluggedCableCause::cableOrPort)},
        {"a Mac on a receptacle without Thunderbolt", {}, true, {}, {receptacle(4, false, {mac})},
         CableState::pluggedNotThunderbolt(PluggedCableCause::portWithoutThunderbolt)},
        {"a phone is no computer", {down}, false, {}, {receptacle(1, true, {phone})}, CableState::none()},
        {"an idle transport", {down}, false, {}, {receptacle(1, true, {idle})}, CableState::none()},
        {"no Thunderbolt at all, a Mac on USB-C", {}, false, {}, {receptacle(1, false, {mac})},
         CableState::pluggedNotThunderbolt(PluggedCableCause::macWithoutThunderbolt)},
    };
    for (const auto& test : cases) {
        LinkInventory inventory;
        inventory.interfaces = test.interfaces;
        // Lets a machine without networking ports still count as having Thunderbolt, so an
        // otherwise empty inventory gives "none" and not "no Thunderbolt hardware".
        inventory.hasThunderboltController = test.controller;
        inventory.crossDomainLinks = test.links;
        inventory.receptacles = test.receptacles;
        EXPECT_EQ(CableStateEvaluator::cableState(inventory), test.expected) << test.what;
        EXPECT_EQ(CableStateEvaluator::linkedPeerCount(inventory), 0) << test.what;
        EXPECT_FALSE(CableStateEvaluator::cableBesideThunderbolt(inventory)) << test.what << ": no link is up";
    }
}

TEST(CableStateEvaluator, BesideALinkTheOtherReceptaclesTell) {
    struct Case {
        const char* what;
        std::vector<CrossDomainLinkRecord> links;
        std::vector<ReceptacleRecord> receptacles;
        std::optional<CableState> expected;
    };
    // The working link sits on receptacle 1, so whatever that receptacle reports is left out, even
    // a pending approval. The empty receptacle 2 has an approval and an active transport set, yet
    // must be ignored because nothing is plugged into it.
    const std::vector<Case> cases{
        {"a second computer on receptacle 2", {{1, {}, {}, 20, 2}, {2, {}, {}, {}, {}}},
         {receptacle(1, true), receptacle(2, true)}, CableState::linkedNotReady(LinkNotReadyReason::configuring)},
        {"a second Mac over USB on a receptacle without Thunderbolt", {{1, {}, {}, 20, 2}},
         {receptacle(1, true, {asDevice}), receptacle(3, false, {asDevice})},
         CableState::pluggedNotThunderbolt(PluggedCableCause::portWithoutThunderbolt)},
        {"a device awaiting approval on receptacle 2", {}, {receptacle(2, true, {}, true)},
         CableState::awaitingAccessoryApproval()},
        {"receptacle 2 empty", {{1, {}, {}, 20, 2}}, {receptacle(1, true), {2, false, true, true, {asDevice}}},
         std::nullopt},
        {"only the link's own receptacle", {{1, {}, {}, 20, 2}}, {receptacle(1, true, {asDevice}, true)}, std::nullopt},
    };
    for (const auto& test : cases) {
        LinkInventory inventory;
        inventory.interfaces = {onReceptacle(port("tb0", Kind::thunderboltPort, true, true), 1)};
        inventory.crossDomainLinks = test.links;
        inventory.receptacles = test.receptacles;
        EXPECT_EQ(CableStateEvaluator::cableBesideThunderbolt(inventory), test.expected) << test.what;
        // The second cable is reported separately and must not change the main state, which stays
        // linked in each case.
        EXPECT_TRUE(CableStateEvaluator::cableState(inventory).as<CableState::Linked>()) << test.what;
    }
    // Without a number for the port, receptacle 2 might be the one carrying the link itself, so
    // its pending approval cannot be taken for a second cable.
    LinkInventory unnumbered;
    unnumbered.interfaces = {port("tb0", Kind::thunderboltPort, true, true)};
    unnumbered.receptacles = {receptacle(2, true, {}, true)};
    EXPECT_FALSE(CableStateEvaluator::cableBesideThunderbolt(unnumbered)) << "the link's receptacle is unknown";
}

TEST(CrossDomainLinkRecord, NegotiatedSpeedIsTheLanesTimesTheSpeedOfOne) {
    struct Case {
        std::optional<int> speed;
        std::optional<int> width;
        std::optional<BitRate> expected;
    };
    // Speed times width, so 20 and 2 give 40 Gbit/s. Unsupported values give no result instead of
    // a product: 20 x 3 is not reported as 60, and a missing factor is not assumed to be 1.
    const std::vector<Case> cases{
        {10, 1, BitRate::gigabitsPerSecond(10)}, {20, 2, BitRate::gigabitsPerSecond(40)},
        {40, 2, BitRate::gigabitsPerSecond(80)}, {20, 3, std::nullopt},
        {20, 0, std::nullopt},                   {16, 1, std::nullopt},
        {std::nullopt, 2, std::nullopt},         {20, std::nullopt, std::nullopt},
    };
    for (const auto& test : cases) {
        const CrossDomainLinkRecord link{1, {}, {}, test.speed, test.width};
        // The -1 stands for a missing value in the failure text and plays no part in the check.
        EXPECT_EQ(link.negotiatedSpeed(), test.expected) << test.speed.value_or(-1) << " x " << test.width.value_or(-1);
    }
}

// The evaluator's choice among several links' states is the cable rule's own.
TEST(CableStateEvaluator, PrevailingTakesTheFirstCaseInItsOrder) {
    // No states at all gives no result, not "none" or "unknown".
    EXPECT_FALSE(prevailingCableState({}));
    // The winner is last in the list, so the choice follows the rank of the kind of state and not
    // the position.
    EXPECT_EQ(prevailingCableState(std::vector<CableState>{CableState::noThunderboltHardware(), CableState::unknown(),
                                               CableState::none(), CableState::awaitingAccessoryApproval()}),
              CableState::awaitingAccessoryApproval());
    // The reason inside linkedNotReady does not rank: between two of them the position decides, so
    // callers must pass the states in a meaningful order.
    EXPECT_EQ(prevailingCableState(std::vector<CableState>{CableState::linkedNotReady(LinkNotReadyReason::serviceMissing),
                                               CableState::linkedNotReady(LinkNotReadyReason::configuring)}),
              CableState::linkedNotReady(LinkNotReadyReason::serviceMissing))
        << "the earlier of one case";
}

TEST(NetlinkLinkInspector, DescribesInterfacesAndCableStatesForTheLog) {
    ClassifiedInterface tb{NetworkInterfaceID{"tb0"}, LinkKind::thunderbolt, true, true, false, false};
    auto record = port("tb0", Kind::thunderboltPort, true, true);
    // port() does not set this field; it is set here so that the line ends in "global yes".
    record.hasGlobalAddress = true;
    EXPECT_EQ(NetlinkLinkInspector::describe(tb, &record),
              "tb0 thunderbolt up: IPv4 no, IPv6 link-local yes, ULA no, global yes");
    // A null record is accepted, and the line still has its four address parts. The interface is
    // called a bridge although its link kind is unknown, and "up" is left out.
    ClassifiedInterface bridge{NetworkInterfaceID{"br0"}, LinkKind::unknown, false, false, true, true};
    EXPECT_EQ(NetlinkLinkInspector::describe(bridge, nullptr), "br0 bridge: IPv4 yes, IPv6 link-local no, ULA no, global no");
    EXPECT_EQ(NetlinkLinkInspector::describe(CableState::linkedNotReady(LinkNotReadyReason::configuring)),
              "linkedNotReady(configuring)");
    // Missing details are printed as nil, so the line has the same shape whether or not they are
    // known.
    EXPECT_EQ(NetlinkLinkInspector::describe(CableState::linked({})),
              "linked(negotiatedSpeed: nil, peerModelIdentifier: nil)");
    EXPECT_EQ(NetlinkLinkInspector::describe(CableState::linked({BitRate::gigabitsPerSecond(40), "Mac14,2"})),
              "linked(negotiatedSpeed: 40 Gbit/s, peerModelIdentifier: Mac14,2)");
}

TEST(NetlinkLinkInspector, FollowsTheDeviceEventsOfThunderboltUSBCAndUSBDevices) {
    // Passes pointer and length, because the message contains NUL bytes and cannot be handled as a
    // C string.
    const auto event = [](std::string_view text) {
        return NetlinkLinkInspector::changesLinkDevices(
            {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    };
    using namespace std::string_view_literals;
    // The sv suffix keeps the embedded NULs in the length. A plain C string would end at the first
    // one, leaving the header without the SUBSYSTEM field that decides the result.
    EXPECT_TRUE(event("add@/devices/pci0000:00/0000:00:0d.2/domain0/0-0/0-1\0ACTION=add\0SUBSYSTEM=thunderbolt\0"
                      "DEVTYPE=thunderbolt_xdomain\0"sv));
    EXPECT_TRUE(event("change@/devices/platform/USBC000:00/typec/port0\0ACTION=change\0SUBSYSTEM=typec"sv))
        << "the last field without its NUL";
    // There is no ACTION field here, so the answer must not depend on one.
    EXPECT_TRUE(event("remove@/devices/pci0000:00/0000:00:14.0/usb1/1-2\0SUBSYSTEM=usb\0DEVTYPE=usb_device\0"sv));
    EXPECT_FALSE(event("add@/devices/virtual/block/loop0\0ACTION=add\0SUBSYSTEM=block\0"sv));
    // "usbmisc" starts with "usb", and the DEVPATH value contains "SUBSYSTEM=usb". A prefix match
    // or a search through the whole message would wrongly accept this event.
    EXPECT_FALSE(event("add@/devices/x\0SUBSYSTEM=usbmisc\0DEVPATH=SUBSYSTEM=usb\0"sv)) << "whole fields only";
    EXPECT_FALSE(event(""sv));
}

// The link inspector's warning names, in words, the changes it cannot follow and why.
TEST(NetlinkLinkInspectorLog, TheUnobservedLineSaysWhichChangesAreNotFollowedAndWhy) {
    const std::string said = "Some link changes are not observed: ";
    const std::string netlink = "the kernel's link and address announcements cannot be heard, so links and addresses "
                                "that change are seen only when the links are read again";
    const std::string devices = "the kernel's device events cannot be heard, so a network device plugged in or out is "
                                "seen only when the links are read again";
    const std::string profiles = "the system bus cannot be reached, so changes of network profiles are not followed";
    // The first two flags say whether links and devices are observed. The third may be empty,
    // which gives no complaint; just an explicit false does. With nothing to complain about there
    // is no line at all, not an empty one. Several reasons share one opening and are joined by ";
    // " in a fixed order: links, devices, profiles.
    const std::vector<std::tuple<bool, bool, std::optional<bool>, std::optional<std::string>>> cases{
        {true, true, true, std::nullopt},
        {true, true, std::nullopt, std::nullopt},
        {true, true, false, said + profiles},
        {false, true, true, said + netlink},
        {true, false, std::nullopt, said + devices},
        {false, false, false, said + netlink + "; " + devices + "; " + profiles},
    };
    for (const auto& [isNetlink, isDevices, isProfiles, expected] : cases) {
        EXPECT_EQ(NetlinkLinkInspector::unobservedLine(isNetlink, isDevices, isProfiles), expected);
    }
}

} // namespace
} // namespace ov::cable_state_evaluator_test
