/*
 * Checks the parsing of rtnetlink dumps into links, addresses, routes and neighbours. Most tests
 * put messages together with NetlinkBatch and hand its bytes to one of the reading functions, so
 * they need neither a socket nor any rights. The malformed batches are made by overwriting length
 * fields in copies of a good one. The last test asks the running kernel instead and relies only on
 * its loopback interface.
 */
#include "platform/network/NetlinkMessageBuilder.h"
#include "platform/network/RouteNetlink.h"
#include "platform/network/RouteNetlinkMessages.h"

#include <gtest/gtest.h>

#include <net/if.h>
#include <linux/if_arp.h>
#include <linux/neighbour.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>

namespace ov::route_netlink_messages_test {
namespace {

using namespace ov::netlink;

using testing::NetlinkBatch;

// Starts from a zeroed header, so the fields not set here reach the parser as 0 and not as stray
// bytes.
ifinfomsg linkHeader(int index, unsigned flags, unsigned short type = ARPHRD_ETHER) {
    ifinfomsg header{};
    header.ifi_family = AF_UNSPEC;
    header.ifi_index = index;
    header.ifi_flags = flags;
    header.ifi_type = type;
    return header;
}

ifaddrmsg addressHeader(unsigned index, unsigned char family, unsigned char prefix) {
    ifaddrmsg header{};
    header.ifa_family = family;
    header.ifa_index = index;
    header.ifa_prefixlen = prefix;
    return header;
}

// Six bytes, the length a hardware address must have to be read.
const std::vector<std::uint8_t> mac{0x02, 0x11, 0x22, 0x33, 0x44, 0x55};

TEST(RouteNetlinkMessages, ReadsALinkWithItsNameAddressKindAndMaster) {
    NetlinkBatch batch;
    // The put calls add attributes to the message just begun, and done() ends the dump.
    batch.message(RTM_NEWLINK, linkHeader(7, IFF_UP | IFF_RUNNING))
        .putText(IFLA_IFNAME, "veth0")
        .putBytes(IFLA_ADDRESS, mac)
        .putU32(IFLA_MASTER, 3)
        .putNestedText(IFLA_LINKINFO, IFLA_INFO_KIND, "veth")
        .done();
    const auto read = links(batch.bytes());
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].index, 7u);
    EXPECT_EQ(read[0].name, "veth0");
    EXPECT_EQ(read[0].hardware, HardwareAddress::fromBytes(mac));
    EXPECT_EQ(read[0].kind, "veth");
    EXPECT_EQ(read[0].master, 3u);
    EXPECT_TRUE(read[0].isUp());
    EXPECT_TRUE(read[0].isRunning());
    EXPECT_FALSE(read[0].isLoopback());
}

// A link needs a name and an index other than 0, or it is dropped. An address of the wrong length
// costs only the address, so tun0 stays in the list without one.
TEST(RouteNetlinkMessages, SkipsLinksThatCannotBeNamedAndAddressesOfAnotherLength) {
    NetlinkBatch batch;
    batch.message(RTM_NEWLINK, linkHeader(1, 0)).putBytes(IFLA_ADDRESS, mac);  // no name
    batch.message(RTM_NEWLINK, linkHeader(0, 0)).putText(IFLA_IFNAME, "zero");  // no index
    batch.message(RTM_NEWLINK, linkHeader(4, 0, ARPHRD_NONE))
        .putText(IFLA_IFNAME, "tun0")
        .putBytes(IFLA_ADDRESS, {1, 2, 3, 4});  // not a 6-byte address
    // A message of another type in the same batch, which links() has to pass over.
    batch.message(RTM_NEWADDR, addressHeader(4, AF_INET, 24)).putBytes(IFA_ADDRESS, {10, 0, 0, 1});
    const auto read = links(batch.bytes());
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].name, "tun0");
    EXPECT_FALSE(read[0].hardware);
}

TEST(RouteNetlinkMessages, ReadsAddressesPreferringTheLocalOneAndCheckingLengths) {
    NetlinkBatch batch;
    batch.message(RTM_NEWADDR, addressHeader(2, AF_INET, 24)).putBytes(IFA_ADDRESS, {192, 0, 2, 1});
    // A point-to-point link: the peer's address in IFA_ADDRESS, ours in IFA_LOCAL.
    batch.message(RTM_NEWADDR, addressHeader(3, AF_INET, 32))
        .putBytes(IFA_ADDRESS, {10, 9, 9, 9})
        .putBytes(IFA_LOCAL, {10, 1, 1, 1});
    // This is fe80::1. The bytes are valid, so the next message differs from a good one only in
    // its prefix length.
    std::vector<std::uint8_t> linkLocal(16, 0);
    linkLocal[0] = 0xfe;
    linkLocal[1] = 0x80;
    linkLocal[15] = 1;
    batch.message(RTM_NEWADDR, addressHeader(2, AF_INET6, 200)).putBytes(IFA_ADDRESS, linkLocal);
    // Four bytes under the IPv6 family, which needs 16. The address is dropped, and three of the
    // four messages remain.
    batch.message(RTM_NEWADDR, addressHeader(2, AF_INET6, 64)).putBytes(IFA_ADDRESS, {1, 2, 3, 4});  // short
    batch.done();
    const auto read = addresses(batch.bytes());
    ASSERT_EQ(read.size(), 3u);
    // The prefix comes from the message header, while the address comes from an attribute.
    EXPECT_EQ(read[0], (KernelAddress{2, AF_INET, {192, 0, 2, 1}, 24}));
    EXPECT_EQ(read[1], (KernelAddress{3, AF_INET, {10, 1, 1, 1}, 32}));
    EXPECT_EQ(read[2].prefixLength, 128) << "a prefix longer than the family allows is cut to it";
}

TEST(RouteNetlinkMessages, ReadsRoutesAndNeighbours) {
    rtmsg route{};
    route.rtm_family = AF_INET;
    // A destination length of 0 covers all addresses, which is what makes this a default route.
    route.rtm_dst_len = 0;
    route.rtm_table = RT_TABLE_MAIN;
    route.rtm_type = RTN_UNICAST;
    ndmsg neighbour{};
    neighbour.ndm_family = AF_INET6;
    neighbour.ndm_ifindex = 5;
    // A stale entry still holds a hardware address, just not one confirmed lately, so it counts as
    // usable.
    neighbour.ndm_state = NUD_STALE;
    std::vector<std::uint8_t> peer(16, 0);
    peer[0] = 0xfe;
    peer[1] = 0x80;
    peer[15] = 2;
    NetlinkBatch batch;
    batch.message(RTM_NEWROUTE, route).putBytes(RTA_GATEWAY, {192, 0, 2, 254}).putU32(RTA_OIF, 5);
    batch.message(RTM_NEWNEIGH, neighbour).putBytes(NDA_DST, peer).putBytes(NDA_LLADDR, mac);
    batch.done();
    // The route and the neighbour share one batch; each function picks its own message type out of
    // it.
    const auto readRoutes = routes(batch.bytes());
    ASSERT_EQ(readRoutes.size(), 1u);
    EXPECT_TRUE(readRoutes[0].isDefault());
    EXPECT_EQ(readRoutes[0].gateway, (std::vector<std::uint8_t>{192, 0, 2, 254}));
    EXPECT_EQ(readRoutes[0].outputInterface, 5u);
    EXPECT_EQ(readRoutes[0].table, RT_TABLE_MAIN);
    const auto readNeighbours = neighbours(batch.bytes());
    ASSERT_EQ(readNeighbours.size(), 1u);
    EXPECT_EQ(readNeighbours[0].address, peer);
    EXPECT_EQ(readNeighbours[0].hardware, HardwareAddress::fromBytes(mac));
    EXPECT_TRUE(readNeighbours[0].isUsable());
}

TEST(RouteNetlinkMessages, MalformedBatchesGiveWhatPrecedesTheFault) {
    NetlinkBatch good;
    good.message(RTM_NEWLINK, linkHeader(2, 0)).putText(IFLA_IFNAME, "eth0");
    // Taken before the second message is added, so it is the offset at which that message's header
    // begins. All the edits below count from it.
    const std::size_t firstLength = good.bytes().size();
    good.message(RTM_NEWLINK, linkHeader(3, 0)).putText(IFLA_IFNAME, "eth1");

    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::size_t expected;
    };
    // Each case gets its own copy, so one broken length never mixes with another.
    auto lengthBeyondEnd = good.bytes();
    reinterpret_cast<nlmsghdr*>(lengthBeyondEnd.data() + firstLength)->nlmsg_len = 4096;
    auto lengthBelowHeader = good.bytes();
    // Less than the 16 bytes of the header itself. A parser that trusted it would take its next
    // step into the middle of this header.
    reinterpret_cast<nlmsghdr*>(lengthBelowHeader.data() + firstLength)->nlmsg_len = 8;
    auto attributeBeyondMessage = good.bytes();
    // The name attribute of the second message claims more than the message holds.
    reinterpret_cast<nlattr*>(attributeBeyondMessage.data() + firstLength + NLMSG_HDRLEN + sizeof(ifinfomsg))->nla_len =
        600;
    auto hugeLength = good.bytes();
    // 2 GiB and more: a length that a signed comparison takes for negative.
    reinterpret_cast<nlmsghdr*>(hugeLength.data() + firstLength)->nlmsg_len = 0xd7d7d7d7;
    auto cut = good.bytes();
    // Leaves 10 of the 16 header bytes, so not even the length field may be relied on.
    cut.resize(firstLength + 10);
    auto tooShortForHeader = good.bytes();
    // 20 bytes in total, where the netlink header and the ifinfomsg together need 32.
    reinterpret_cast<nlmsghdr*>(tooShortForHeader.data() + firstLength)->nlmsg_len = NLMSG_HDRLEN + 4;
    const std::vector<Case> cases{
        {"a message longer than the batch", lengthBeyondEnd, 1},
        {"a message shorter than its header", lengthBelowHeader, 1},
        {"an attribute longer than its message", attributeBeyondMessage, 1},
        {"a length of 2 GiB or more", hugeLength, 1},
        {"a batch cut inside a header", cut, 1},
        {"a message too short for its fixed header", tooShortForHeader, 1},
        {"nothing", {}, 0},
        {"fewer bytes than a header", {1, 2, 3}, 0},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(links(test.bytes).size(), test.expected) << test.what;
    }
}

TEST(RouteNetlinkMessages, AReaderStopsAtTheEndOfTheDump) {
    NetlinkBatch batch;
    batch.message(RTM_NEWLINK, linkHeader(2, 0)).putText(IFLA_IFNAME, "eth0").done();
    // A complete, valid link after the end marker. It must not be returned, which shows that the
    // marker ends the reading and not the end of the bytes.
    batch.message(RTM_NEWLINK, linkHeader(3, 0)).putText(IFLA_IFNAME, "after");
    EXPECT_EQ(links(batch.bytes()).size(), 1u);
}

TEST(RouteNetlinkMessages, MisalignedBytesAreReadLikeAlignedOnes) {
    NetlinkBatch batch;
    batch.message(RTM_NEWLINK, linkHeader(2, 0)).putText(IFLA_IFNAME, "eth0").done();
    // One byte more than the batch, so that the copy can start at an odd offset and none of its
    // headers is aligned. Reading them through a cast pointer would be undefined behaviour, hence
    // the need to copy them out.
    std::vector<std::uint8_t> shifted(batch.bytes().size() + 1);
    std::copy(batch.bytes().begin(), batch.bytes().end(), shifted.begin() + 1);
    const auto read = links(std::span<const std::uint8_t>(shifted).subspan(1));
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].name, "eth0");
}

// Route messages do not count as a change, and an address that goes away counts as much as one
// that appears.
TEST(RouteNetlinkMessages, NoticesChangesOfLinksAndAddressesOnly) {
    rtmsg route{};
    route.rtm_family = AF_INET;
    NetlinkBatch routeOnly;
    routeOnly.message(RTM_NEWROUTE, route);
    EXPECT_FALSE(changesLinksOrAddresses(routeOnly.bytes()));
    NetlinkBatch addressGone;
    addressGone.message(RTM_DELADDR, addressHeader(2, AF_INET, 24));
    EXPECT_TRUE(changesLinksOrAddresses(addressGone.bytes()));
}

// The running kernel: every namespace has its loopback interface at index 1 with 127.0.0.1/8.
TEST(RouteNetlink, DumpsThisMachinesLoopback) {
    const auto read = readLinks();
    const auto loopback = std::find_if(read.begin(), read.end(), [](const KernelLink& link) { return link.name == "lo"; });
    // Has to stop the test, since the lines below dereference the iterator.
    ASSERT_NE(loopback, read.end());
    EXPECT_TRUE(loopback->isLoopback());
    const auto held = readAddresses();
    const bool hasLocalhost = std::any_of(held.begin(), held.end(), [&](const KernelAddress& address) {
        return address.index == loopback->index && address.address == std::vector<std::uint8_t>{127, 0, 0, 1};
    });
    // A new network namespace starts with its loopback down and without an address, so the address
    // is required only when the interface is up.
    EXPECT_TRUE(hasLocalhost || !loopback->isUp()) << "an up loopback holds 127.0.0.1";
}

} // namespace
} // namespace ov::route_netlink_messages_test
