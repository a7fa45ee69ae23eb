/*
 * Checks which senders WakeCallSources accepts and how WakeCallDatagram finds the interface a
 * datagram arrived on, without opening a socket. Senders are built as socket addresses from text,
 * the links come from lan(), and control data is laid out in memory as the kernel would deliver
 * it. The two halves belong together: an arrival interface like the one read from control data is
 * the second argument of accepts(). Time is a plain variable, so the test of the read interval
 * does not sleep.
 */
#include "platform/network/WakeCallDatagram.h"
#include "platform/network/WakeCallSources.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

namespace ov::wake_call_sources_test {
namespace {

using Subnet = InterfaceAddresses::Subnet;

// These are interface indices used as plain numbers. They need not exist on the machine that runs
// the tests.
constexpr std::uint32_t ethernet = 2;
constexpr std::uint32_t wifi = 3;
constexpr std::uint32_t usb = 4;  // not a wake-able link: not among the links

sockaddr_storage ipv4(const char* text) {
    sockaddr_storage storage{};
    auto* address = reinterpret_cast<sockaddr_in*>(&storage);
    address->sin_family = AF_INET;
    inet_pton(AF_INET, text, &address->sin_addr);
    return storage;
}

// The scope is passed as a number because inet_pton takes no interface suffix such as %eth0.
sockaddr_storage ipv6(const char* text, std::uint32_t scope) {
    sockaddr_storage storage{};
    auto* address = reinterpret_cast<sockaddr_in6*>(&storage);
    address->sin6_family = AF_INET6;
    address->sin6_scope_id = scope;
    inet_pton(AF_INET6, text, &address->sin6_addr);
    return storage;
}

// Wi-Fi is listed with no subnet: it is a link, but no IPv4 sender can match it. An interface
// missing from the map is no link at all.
WakeCallSources::Links lan() {
    return {{ethernet, {Subnet{{192, 168, 1, 20}, {255, 255, 255, 0}}}}, {wifi, {}}};
}

TEST(WakeCallSources, HearsOnlySendersOnALocalLink) {
    WakeCallSources sources(lan);
    sockaddr_storage unix{};
    unix.ss_family = AF_UNIX;
    struct Case {
        const char* what;
        sockaddr_storage sender;
        std::optional<std::uint32_t> arrival;
        bool accepted;
    };
    const std::vector<Case> cases{
        {"a LAN neighbour on Ethernet", ipv4("192.168.1.30"), ethernet, true},
        {"the same sender arriving on the USB link", ipv4("192.168.1.30"), usb, false},
        {"the same sender arriving on Wi-Fi, which has no such subnet", ipv4("192.168.1.30"), wifi, false},
        {"an off-link sender", ipv4("10.1.1.1"), ethernet, false},
        {"an unknown arrival", ipv4("192.168.1.30"), std::nullopt, false},
        {"link-local on Wi-Fi without IPv4", ipv6("fe80::1c2", wifi), std::nullopt, true},
        {"link-local whose arrival matches its scope", ipv6("fe80::1c2", wifi), wifi, true},
        {"link-local whose scope and arrival differ (spoofed)", ipv6("fe80::1c2", wifi), ethernet, false},
        {"link-local on an interface that is no link", ipv6("fe80::1c2", usb), std::nullopt, false},
        {"a global sender", ipv6("2001:db8::7", wifi), wifi, false},
        {"a unique-local sender", ipv6("fd00::7", wifi), wifi, false},
        {"an IPv4-mapped sender", ipv6("::ffff:192.168.1.30", ethernet), ethernet, false},
        {"another family", unix, ethernet, false},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(sources.accepts(test.sender, test.arrival), test.accepted) << test.what;
    }
}

TEST(WakeCallSources, ReadsTheLinksAtMostOnceEveryThreeSeconds) {
    int reads = 0;
    std::uint64_t now = 10'000'000'000;
    WakeCallSources sources([&] { ++reads; return lan(); }, [&] { return now; });
    EXPECT_TRUE(sources.accepts(ipv4("192.168.1.30"), ethernet));
    // Time is in nanoseconds, so this stops one short of three seconds after the first read. The
    // 1000 calls that follow still use the links read then, and the single nanosecond added later
    // brings the second read.
    now += 2'999'999'999;
    for (int i = 0; i < 1000; ++i) {
        sources.accepts(ipv4("192.168.1.30"), ethernet);
    }
    EXPECT_EQ(reads, 1);
    now += 1;
    sources.accepts(ipv4("192.168.1.30"), ethernet);
    EXPECT_EQ(reads, 2);
}

TEST(WakeCallSources, OnLinkNeedsAFourByteAddressAndANonZeroNetmask) {
    const std::vector<Subnet> subnets{{{0, 0, 0, 0}, {0, 0, 0, 0}}, {{192, 0, 2, 0}, {255, 255, 255, 0}}};
    EXPECT_TRUE(WakeCallSources::isOnLink(std::vector<std::uint8_t>{192, 0, 2, 99}, subnets));
    EXPECT_FALSE(WakeCallSources::isOnLink(std::vector<std::uint8_t>{198, 51, 100, 1}, subnets))
        << "an all-zero netmask matches nothing";
    // The three bytes equal the subnet's prefix, yet an address of the wrong length is refused
    // before it is compared.
    EXPECT_FALSE(WakeCallSources::isOnLink(std::vector<std::uint8_t>{192, 0, 2}, subnets));
}

// Lays out one control message. The buffer has CMSG_SPACE bytes, padding included, so that another
// message can follow aligned, while cmsg_len leaves the trailing padding out. On 64-bit Linux 4
// bytes of data give a length of 20 in a space of 24.
std::vector<std::uint8_t> controlMessage(int level, int type, const void* data, std::size_t size) {
    std::vector<std::uint8_t> bytes(CMSG_SPACE(size), 0);
    cmsghdr header{};
    header.cmsg_len = CMSG_LEN(size);
    header.cmsg_level = level;
    header.cmsg_type = type;
    std::memcpy(bytes.data(), &header, sizeof header);
    std::memcpy(bytes.data() + CMSG_LEN(0), data, size);
    return bytes;
}

TEST(WakeCallDatagram, ArrivalInterfaceComesFromWellFormedPacketInformation) {
    in_pktinfo four{};
    four.ipi_ifindex = 7;
    in6_pktinfo six{};
    six.ipi6_ifindex = 9;
    const int timestamp = 0;
    auto afterOther = controlMessage(SOL_SOCKET, SO_TIMESTAMP, &timestamp, sizeof timestamp);
    const auto ipv4Info = controlMessage(IPPROTO_IP, IP_PKTINFO, &four, sizeof four);
    // The message searched for comes second, so the reader has to step over the timestamp by its
    // padded length.
    afterOther.insert(afterOther.end(), ipv4Info.begin(), ipv4Info.end());
    auto tooLong = ipv4Info;
    reinterpret_cast<cmsghdr*>(tooLong.data())->cmsg_len = 4096;
    auto tooShort = ipv4Info;
    reinterpret_cast<cmsghdr*>(tooShort.data())->cmsg_len = 4;
    // The first 4 bytes of in_pktinfo are the interface index itself, so 7 is there to be read,
    // but a cut structure must still give nothing.
    auto cutData = controlMessage(IPPROTO_IP, IP_PKTINFO, &four, 4);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> control;
        std::optional<std::uint32_t> expected;
    };
    const std::vector<Case> cases{
        {"IPv4 packet information", ipv4Info, 7},
        {"IPv6 packet information", controlMessage(IPPROTO_IPV6, IPV6_PKTINFO, &six, sizeof six), 9},
        {"after another message", afterOther, 7},
        {"a length beyond the buffer", tooLong, std::nullopt},
        {"a length below a header", tooShort, std::nullopt},
        {"information shorter than its structure", cutData, std::nullopt},
        {"nothing", {}, std::nullopt},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(WakeCallDatagram::arrivalInterface(test.control), test.expected) << test.what;
    }
}

} // namespace
} // namespace ov::wake_call_sources_test
