// In a network namespace of its own: links that lack their link-local address beside addresses set
// by hand. The repair batch (run as root here, not behind the prompt) brings each link-local address
// back and leaves every other address of the links as it was. Needs root; skips and says why without.

#include "CommandOutput.h"

#include "app/host/ProcLinkLocalAddressService.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace ov::app::link_local_repair_keeps_addresses_test {
namespace {

using linklocaltest::output;

TEST(LinkLocalRepairKeepsAddresses, TheRepairBringsTheLinkLocalAddressBackAndKeepsTheAddressesSetByHand) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "making a network namespace needs root";
    }
    // Only this thread moves: it makes no thread, and every process it starts lives there too.
    if (unshare(CLONE_NEWNET) != 0) {
        GTEST_SKIP() << "no network namespace could be made here";
    }
    // ov-ll0: address generation off and an IPv6 and an IPv4 address set by hand, as a network
    // manager that went away leaves a link; ov-ll2: IPv6 off.
    ASSERT_EQ(std::system("/usr/bin/ip link set lo up && /usr/bin/ip link add ov-ll0 type veth peer name ov-ll1 && "
                          "/usr/sbin/sysctl -q -w net.ipv6.conf.ov-ll0.addr_gen_mode=1 && "
                          "/usr/bin/ip link set ov-ll0 up && /usr/bin/ip link set ov-ll1 up && "
                          "/usr/bin/ip -6 addr add 2001:db8::5/64 dev ov-ll0 nodad && "
                          "/usr/bin/ip addr add 192.0.2.1/24 dev ov-ll0 && "
                          "/usr/bin/ip link add ov-ll2 type veth peer name ov-ll3 && "
                          "/usr/sbin/sysctl -q -w net.ipv6.conf.ov-ll2.disable_ipv6=1 && "
                          "/usr/bin/ip addr add 192.0.2.5/24 dev ov-ll2 && "
                          "/usr/bin/ip link set ov-ll2 up && /usr/bin/ip link set ov-ll3 up"),
              0);
    ASSERT_EQ(output("/usr/bin/ip -6 addr show dev ov-ll0").find("fe80::"), std::string::npos);

    ProcLinkLocalAddressService addresses(
        nullptr, "/proc/sys/net/ipv6/conf", ProcLinkLocalAddressService::readKernel,
        [](const std::string&) { return false; }, [](std::uint32_t) { return std::optional<std::string>(); });
    const std::vector<std::string> links{"ov-ll0", "ov-ll2"};
    ASSERT_EQ(addresses.servicesWithIPv6Off(links), links);
    ASSERT_TRUE(addresses.managedServices(links).empty());
    const auto repairing = addresses.interfacesToRepair();
    ASSERT_EQ(repairing, links);

    {
        std::ofstream("/tmp/orvane-link-local-repair.sh") << ProcLinkLocalAddressService::repairBatch(repairing);
    }
    const auto ran = output("/bin/sh /tmp/orvane-link-local-repair.sh");
    std::remove("/tmp/orvane-link-local-repair.sh");
    EXPECT_NE(ran.find("OVDONE"), std::string::npos) << ran;

    const auto first = output("/usr/bin/ip addr show dev ov-ll0");
    EXPECT_NE(first.find("inet6 fe80::"), std::string::npos) << first;
    EXPECT_NE(first.find("inet6 2001:db8::5/64"), std::string::npos) << "the address set by hand was dropped:\n" << first;
    EXPECT_NE(first.find("inet 192.0.2.1/24"), std::string::npos) << first;
    const auto second = output("/usr/bin/ip addr show dev ov-ll2");
    EXPECT_NE(second.find("inet6 fe80::"), std::string::npos) << second;
    EXPECT_NE(second.find("inet 192.0.2.5/24"), std::string::npos) << second;
    EXPECT_TRUE(addresses.servicesWithIPv6Off(links).empty());
}

} // namespace
} // namespace ov::app::link_local_repair_keeps_addresses_test
