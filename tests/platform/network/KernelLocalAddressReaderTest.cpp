/*
 * Feeds hand-built netlink dumps to KernelLocalAddressReader and checks which local addresses come
 * out and in what order. A link dump gives each index its name and flags, and an address dump
 * refers to those indexes, so the result depends on joining the two. The helpers fill in the fixed
 * headers and the expected values; NetlinkBatch adds the attributes.
 */
#include "platform/network/KernelLocalAddressReader.h"

#include "platform/network/NetlinkMessageBuilder.h"

#include <gtest/gtest.h>
#include <net/if.h>
#include <linux/if_arp.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace ov::kernel_local_address_reader_test {
namespace {

using testing::NetlinkBatch;

// The index is what ties a link to its addresses: addressHeader must be given the same number.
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

// Sets the first two bytes and the last one and leaves the rest zero: v6(0xfe, 0x80, 7) is fe80::7
// and v6(0, 0, 1) is the loopback address.
std::vector<std::uint8_t> v6(std::uint8_t first, std::uint8_t second, std::uint8_t last) {
    std::vector<std::uint8_t> address(16, 0);
    address[0] = first;
    address[1] = second;
    address[15] = last;
    return address;
}

// The bytes must form a valid address, 4 for IPv4 or 16 for IPv6, because the parsed result is
// dereferenced at once.
LocalInterfaceAddress local(const char* interface, std::vector<std::uint8_t> bytes) {
    return LocalInterfaceAddress{*IPAddress::fromBytes(bytes), NetworkInterfaceID{interface}};
}

TEST(KernelLocalAddressReader, OffersTheUsableAddressesOfInterfacesThatAreUpAndRunning) {
    constexpr unsigned up = IFF_UP | IFF_RUNNING;
    NetlinkBatch links;
    links.message(RTM_NEWLINK, linkHeader(1, up | IFF_LOOPBACK, ARPHRD_LOOPBACK)).putText(IFLA_IFNAME, "lo");
    links.message(RTM_NEWLINK, linkHeader(2, up)).putText(IFLA_IFNAME, "eth2");
    links.message(RTM_NEWLINK, linkHeader(3, up)).putText(IFLA_IFNAME, "eth10");
    links.message(RTM_NEWLINK, linkHeader(4, IFF_UP)).putText(IFLA_IFNAME, "eth3"); // no carrier
    links.message(RTM_NEWLINK, linkHeader(5, up)).putText(IFLA_IFNAME, "wg0");
    links.done();

    NetlinkBatch addresses;
    addresses.message(RTM_NEWADDR, addressHeader(1, AF_INET, 8)).putBytes(IFA_LOCAL, {127, 0, 0, 1});
    addresses.message(RTM_NEWADDR, addressHeader(1, AF_INET6, 128)).putBytes(IFA_ADDRESS, v6(0, 0, 1));
    addresses.message(RTM_NEWADDR, addressHeader(2, AF_INET, 24)).putBytes(IFA_LOCAL, {192, 0, 2, 7});
    // Of the four addresses on eth2 this link-local one and the self-assigned IPv4 one below must
    // be dropped, while its other two are kept.
    addresses.message(RTM_NEWADDR, addressHeader(2, AF_INET6, 64)).putBytes(IFA_ADDRESS, v6(0xfe, 0x80, 7));
    addresses.message(RTM_NEWADDR, addressHeader(2, AF_INET6, 64)).putBytes(IFA_ADDRESS, v6(0x20, 0x01, 7));
    addresses.message(RTM_NEWADDR, addressHeader(2, AF_INET, 16)).putBytes(IFA_LOCAL, {169, 254, 3, 4});
    addresses.message(RTM_NEWADDR, addressHeader(3, AF_INET, 24)).putBytes(IFA_LOCAL, {198, 51, 100, 10});
    addresses.message(RTM_NEWADDR, addressHeader(4, AF_INET, 24)).putBytes(IFA_LOCAL, {203, 0, 113, 4});
    // A point-to-point link: the peer in IFA_ADDRESS, this machine's own address in IFA_LOCAL.
    addresses.message(RTM_NEWADDR, addressHeader(5, AF_INET, 32))
        .putBytes(IFA_ADDRESS, {10, 9, 9, 9})
        .putBytes(IFA_LOCAL, {10, 1, 1, 1});
    // Index 9 has no link in the first dump, so there is no name to report; the address is skipped
    // without spoiling the rest.
    addresses.message(RTM_NEWADDR, addressHeader(9, AF_INET, 24)).putBytes(IFA_LOCAL, {192, 0, 2, 99}); // vanished
    addresses.done();

    // Names are compared as text, so eth10 comes before eth2 although its index is higher.
    EXPECT_EQ(KernelLocalAddressReader::addressesOf(links.bytes(), addresses.bytes()),
              (std::vector<LocalInterfaceAddress>{local("eth10", {198, 51, 100, 10}), local("eth2", {192, 0, 2, 7}),
                                                  local("eth2", v6(0x20, 0x01, 7)), local("wg0", {10, 1, 1, 1})}))
        << "interfaces by name, each one's addresses in the kernel's order";
}

TEST(KernelLocalAddressReader, MalformedOrMissingRepliesGiveNoAddresses) {
    // Two empty replies are a valid call and give an empty list.
    EXPECT_TRUE(KernelLocalAddressReader::addressesOf(std::span<const std::uint8_t>{}, std::span<const std::uint8_t>{})
                    .empty());
    NetlinkBatch links;
    links.message(RTM_NEWLINK, linkHeader(2, IFF_UP | IFF_RUNNING)).putText(IFLA_IFNAME, "eth0").done();
    NetlinkBatch addresses;
    addresses.message(RTM_NEWADDR, addressHeader(2, AF_INET, 24)).putBytes(IFA_LOCAL, {192, 0, 2, 7}).done();
    auto cut = addresses.bytes();
    // The end message is a bare 16-byte header and the IFA_LOCAL attribute takes 8 bytes, 4 of
    // header and 4 of address. Cutting 24 from 48 leaves a message whose stated length of 32 runs
    // past the 24 bytes that remain. The link reply is whole, so the empty result comes from the
    // address reply alone.
    cut.resize(cut.size() - 24); // the address message's tail and the end of the dump lost
    EXPECT_TRUE(KernelLocalAddressReader::addressesOf(links.bytes(), cut).empty());
}

} // namespace
} // namespace ov::kernel_local_address_reader_test
