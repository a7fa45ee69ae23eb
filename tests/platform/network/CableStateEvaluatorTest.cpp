#include "platform/network/CableStateEvaluator.h"
#include "platform/network/NetlinkLinkInspector.h"

#include <gtest/gtest.h>

namespace ov::cable_state_evaluator_test {
namespace {

using Kind = InterfaceHardware::Kind;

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
    LinkInventory bridged;
    bridged.interfaces = {port("br-tb", Kind::virtualLink, true, true), port("tb0", Kind::thunderboltPort, true, false)};
    bridged.bridges = {BridgeRecord{"br-tb", {"tb0"}, false}};
    LinkInventory unread;
    unread.isRegistryReadable = false;
    unread.isConfigurationReadable = false;
    LinkInventory unconfigured;
    unconfigured.isConfigurationReadable = false;
    unconfigured.interfaces = {port("tb0", Kind::thunderboltPort, true, false)};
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
        EXPECT_FALSE(CableStateEvaluator::cableBesideThunderbolt(test.inventory)) << test.what;
    }
}

TEST(CableStateEvaluator, PrevailingTakesTheFirstCaseInItsOrder) {
    EXPECT_FALSE(CableStateEvaluator::prevailing({}));
    EXPECT_EQ(CableStateEvaluator::prevailing({CableState::noThunderboltHardware(), CableState::unknown(),
                                               CableState::none(), CableState::awaitingAccessoryApproval()}),
              CableState::awaitingAccessoryApproval());
    EXPECT_EQ(CableStateEvaluator::prevailing({CableState::linkedNotReady(LinkNotReadyReason::serviceMissing),
                                               CableState::linkedNotReady(LinkNotReadyReason::configuring)}),
              CableState::linkedNotReady(LinkNotReadyReason::serviceMissing))
        << "the earlier of one case";
}

TEST(NetlinkLinkInspector, DescribesInterfacesAndCableStatesForTheLog) {
    ClassifiedInterface tb{NetworkInterfaceID{"tb0"}, LinkKind::thunderbolt, true, true, false, false};
    auto record = port("tb0", Kind::thunderboltPort, true, true);
    record.hasGlobalAddress = true;
    EXPECT_EQ(NetlinkLinkInspector::describe(tb, &record),
              "tb0 thunderbolt up: IPv4 no, IPv6 link-local yes, ULA no, global yes");
    ClassifiedInterface bridge{NetworkInterfaceID{"br0"}, LinkKind::unknown, false, false, true, true};
    EXPECT_EQ(NetlinkLinkInspector::describe(bridge, nullptr), "br0 bridge: IPv4 yes, IPv6 link-local no, ULA no, global no");
    EXPECT_EQ(NetlinkLinkInspector::describe(CableState::linkedNotReady(LinkNotReadyReason::configuring)),
              "linkedNotReady(configuring)");
    EXPECT_EQ(NetlinkLinkInspector::describe(CableState::linked({})),
              "linked(negotiatedSpeed: nil, peerModelIdentifier: nil)");
}

} // namespace
} // namespace ov::cable_state_evaluator_test
