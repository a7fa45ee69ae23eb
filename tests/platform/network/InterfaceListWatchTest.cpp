/*
 * Checks two decisions made from kernel link data: whether some address can be reached by others,
 * and whether a netlink batch changes the set of known interfaces. The first takes links and
 * addresses as plain structures, joined by interface index. The second takes raw message bytes
 * from NetlinkBatch and updates the caller's set in place.
 */
#include "platform/network/InterfaceListWatch.h"
#include "platform/network/NetlinkMessageBuilder.h"

#include <gtest/gtest.h>

#include <net/if.h>
#include <linux/if_arp.h>
#include <sys/socket.h>

namespace ov::interface_list_watch_test {
namespace {

using netlink::KernelAddress;
using netlink::KernelLink;

KernelLink link(std::uint32_t index, unsigned flags) {
    KernelLink made;
    made.index = index;
    made.name = "if" + std::to_string(index);
    made.flags = flags;
    made.type = ARPHRD_ETHER;
    return made;
}

// Pads the given prefix with zeros to the 16 bytes of an IPv6 address; an empty list gives the
// unspecified address.
std::vector<std::uint8_t> six(std::vector<std::uint8_t> start) {
    start.resize(16, 0);
    return start;
}

TEST(RoutableAddress, OnlyAddressesOthersCouldReachOnALiveInterfaceCount) {
    // Link 1 is loopback, link 2 is fully alive and link 3 lacks IFF_RUNNING. The same private
    // IPv4 address is tried on links 2 and 3, so the flag alone makes the difference.
    const std::vector<KernelLink> links{link(1, IFF_UP | IFF_RUNNING | IFF_LOOPBACK), link(2, IFF_UP | IFF_RUNNING),
                                        link(3, IFF_UP)};
    auto loopbackSix = six({});
    loopbackSix[15] = 1;
    struct Case {
        const char* what;
        KernelAddress address;
        bool routable;
    };
    const std::vector<Case> cases{
        {"a LAN address", {2, AF_INET, {192, 168, 1, 5}, 24}, true},
        {"a self-assigned address", {2, AF_INET, {169, 254, 7, 9}, 16}, false},
        {"the unspecified address", {2, AF_INET, {0, 0, 0, 0}, 0}, false},
        {"on loopback", {1, AF_INET, {127, 0, 0, 1}, 8}, false},
        {"on an interface that is up but not running", {3, AF_INET, {192, 168, 1, 5}, 24}, false},
        {"IPv6 link-local", {2, AF_INET6, six({0xfe, 0x80}), 64}, false},
        {"IPv6 unique local", {2, AF_INET6, six({0xfd, 0x00}), 64}, true},
        {"IPv6 loopback", {2, AF_INET6, loopbackSix, 128}, false},
        {"IPv6 global", {2, AF_INET6, six({0x20, 0x01, 0x0d, 0xb8}), 64}, true},
    };
    // Each address is passed on its own, since one routable address among several could hide a
    // wrong answer for the others.
    for (const auto& test : cases) {
        EXPECT_EQ(RoutableAddress::isPresent(links, {test.address}), test.routable) << test.what;
    }
    EXPECT_FALSE(RoutableAddress::isPresent(links, {}));
}

// The kernel sends RTM_NEWLINK for a changed interface as well as for a new one, so the message
// type alone does not tell whether the list changed.
TEST(InterfaceListWatch, OnlyInterfacesComingOrGoingChangeTheList) {
    ifinfomsg header{};
    header.ifi_index = 2;
    testing::NetlinkBatch stateChange;
    stateChange.message(RTM_NEWLINK, header);
    // The header can be reused because message() copies it into its batch.
    header.ifi_index = 5;
    testing::NetlinkBatch added;
    added.message(RTM_NEWLINK, header);
    testing::NetlinkBatch removed;
    header.ifi_index = 2;
    removed.message(RTM_DELLINK, header);

    // The calls build on each other: index 2 is known already, 5 is added, then 2 is removed, and
    // removing it again reports no change.
    std::set<std::uint32_t> known{1, 2};
    EXPECT_FALSE(updateInterfaceList(known, stateChange.bytes()));
    EXPECT_TRUE(updateInterfaceList(known, added.bytes()));
    EXPECT_EQ(known, (std::set<std::uint32_t>{1, 2, 5}));
    EXPECT_TRUE(updateInterfaceList(known, removed.bytes()));
    EXPECT_FALSE(updateInterfaceList(known, removed.bytes())) << "gone already";
    EXPECT_EQ(known, (std::set<std::uint32_t>{1, 5}));
}

} // namespace
} // namespace ov::interface_list_watch_test
