/*
 * Follows link data from the kernel's view to the addresses used for waking this machine.
 * kernelInterfaces joins links with addresses, LinkInventoryReader adds the hardware found in a
 * sysfs tree, and WakeAddressReader picks interfaces, hardware addresses and hosts from the
 * result. The tests replace the kernel with hand-made links and sysfs with a fake tree whose root
 * is passed to the reader. Names join the inventory to the kernel interfaces, while indexes join
 * links to addresses and to their bridge.
 */
#include "platform/network/FakeSysfs.h"
#include "platform/network/LinkInventoryReader.h"
#include "platform/network/WakeAddressReader.h"

#include <gtest/gtest.h>

#include <net/if.h>
#include <linux/if_arp.h>
#include <sys/socket.h>

#include <fstream>

namespace ov::link_inventory_reader_test {
namespace {

using netlink::KernelAddress;
using netlink::KernelLink;
using Kind = InterfaceHardware::Kind;

constexpr unsigned upAndRunning = IFF_UP | IFF_RUNNING;

// The defaults give a plain Ethernet link that is up and running and has no kind, as for real
// hardware.
KernelLink link(std::uint32_t index, std::string name, std::optional<std::string> kind = std::nullopt,
                unsigned flags = upAndRunning, std::uint16_t type = ARPHRD_ETHER) {
    KernelLink made;
    made.index = index;
    made.name = std::move(name);
    made.kind = std::move(kind);
    made.flags = flags;
    made.type = type;
    // The index becomes the last byte, so links in one test have distinct addresses. Indexes start
    // at 1, which keeps them clear of the address ending in zero that the wake test below treats
    // as hidden.
    made.hardware = HardwareAddress::fromBytes(std::vector<std::uint8_t>{0x02, 0, 0, 0, 0, static_cast<std::uint8_t>(index)});
    return made;
}

// Bytes 0, 1 and 15 are set and the others stay zero: v6(0xfd, 0x00, 1) is fd00::1.
std::vector<std::uint8_t> v6(std::uint8_t first, std::uint8_t second, std::uint8_t last) {
    std::vector<std::uint8_t> address(16, 0);
    address[0] = first;
    address[1] = second;
    address[15] = last;
    return address;
}

TEST(KernelInterfaces, AddressFlagsFollowTheFamilyAndTheInterfaceState) {
    const std::vector<KernelLink> links{link(1, "lo", std::nullopt, upAndRunning | IFF_LOOPBACK, ARPHRD_LOOPBACK),
                                        link(2, "eth0"), link(3, "eth1", std::nullopt, IFF_UP)};
    const std::vector<KernelAddress> addresses{
        {1, AF_INET, {127, 0, 0, 1}, 8},          {2, AF_INET, {192, 0, 2, 1}, 24},
        {3, AF_INET, {198, 51, 100, 1}, 24},      {3, AF_INET6, v6(0xfe, 0x80, 1), 64},
        {2, AF_INET6, v6(0xfd, 0x00, 1), 64},     {2, AF_INET6, v6(0x20, 0x01, 1), 64},
        {9, AF_INET, {203, 0, 113, 1}, 24},  // an interface that vanished between the reads
    };
    const auto interfaces = kernelInterfaces(links, addresses);
    // The address on index 9 belongs to no link and must not create a fourth entry. The at() calls
    // below need the three real ones.
    ASSERT_EQ(interfaces.size(), 3u);
    EXPECT_FALSE(interfaces.at("lo").hasIPv4Address) << "loopback";
    EXPECT_TRUE(interfaces.at("eth0").hasIPv4Address);
    EXPECT_TRUE(interfaces.at("eth0").hasUniqueLocalAddress);
    EXPECT_TRUE(interfaces.at("eth0").hasGlobalAddress);
    EXPECT_FALSE(interfaces.at("eth0").hasLinkLocalAddress);
    // eth1 has an IPv4 address and a link-local IPv6 one, but no IFF_RUNNING. The IPv4 flag
    // depends on that state and the IPv6 flag does not.
    EXPECT_FALSE(interfaces.at("eth1").hasIPv4Address) << "up but not running";
    EXPECT_TRUE(interfaces.at("eth1").hasLinkLocalAddress) << "IPv6 flags ignore the interface state";
}

TEST(LinkInventoryReader, RecordsHardwareFromSysfsAndBridgesFromTheKernel) {
    testing::FakeSysfs sysfs;
    // Each interface is attached to the device path set up just before it, since the hardware kind
    // is found through that device.
    sysfs.device("pci0000:00/0000:00:1f.6", {}, "pci", "e1000e");
    sysfs.interface("eth0", "pci0000:00/0000:00:1f.6");
    sysfs.device("pci0000:00/0000:00:14.3", {}, "pci", "iwlwifi");
    sysfs.interface("wlan0", "pci0000:00/0000:00:14.3");
    // Sysfs shows a Wi-Fi interface by this directory. Apart from its name, nothing in the kernel
    // link built for wlan0 below says that it is wireless.
    std::filesystem::create_directories(sysfs.root() / "class" / "net" / "wlan0" / "wireless");
    sysfs.thunderbolt("pci0000:00/0000:00:0d.2/domain0/0-0/0-1/0-1.0", "thunderbolt_service", {}, "thunderbolt-net");
    sysfs.interface("thunderbolt0", "pci0000:00/0000:00:0d.2/domain0/0-0/0-1/0-1.0");
    const std::string usb = "pci0000:00/0000:00:14.0/usb1";
    // The vendor and product attributes sit on the USB device, while the driver and the network
    // interface belong to its child node. Both USB devices here share a vendor, and yet one must
    // be recorded as a handset and the other as a Mac.
    sysfs.device(usb + "/1-2", {{"idVendor", "05ac"}, {"product", "iPhone"}}, "usb");
    sysfs.device(usb + "/1-2/1-2:4.2", {}, "usb", "ipheth");
    sysfs.interface("eth9", usb + "/1-2/1-2:4.2");
    sysfs.device(usb + "/1-3", {{"idVendor", "05ac"}, {"product", "Mac"}}, "usb");
    sysfs.device(usb + "/1-3/1-3:1.0", {}, "usb", "cdc_ncm");
    sysfs.interface("usb0", usb + "/1-3/1-3:1.0");

    auto bridge = link(10, "br0", "bridge");
    auto member = link(11, "veth1", "veth");
    // The master is the index of br0, and this is the only source of the member list in the
    // BridgeRecord expected below.
    member.master = 10;
    const std::vector<KernelLink> links{link(1, "lo", std::nullopt, upAndRunning | IFF_LOOPBACK, ARPHRD_LOOPBACK),
                                        link(2, "eth0"),
                                        link(3, "wlan0", std::nullopt, IFF_UP),
                                        link(4, "thunderbolt0"),
                                        link(5, "eth9"),
                                        link(6, "usb0"),
                                        link(7, "wg0", "wireguard", upAndRunning, ARPHRD_NONE),
                                        link(8, "dummy0", "dummy"),
                                        bridge,
                                        member};
    // No addresses are needed: hardware, type and link state come from the links and the sysfs
    // tree.
    const auto inventory = LinkInventoryReader(sysfs.root()).inventoryOf(kernelInterfaces(links, {}));
    EXPECT_TRUE(inventory.isRegistryReadable);
    EXPECT_FALSE(inventory.areServicesKnown) << "no configuration reader given";

    struct Expected {
        const char* name;
        Kind hardware;
        InterfaceFunctionalType type;
        bool listed;
        bool active;
    };
    // wlan0 is the one inactive entry because its link lacks IFF_RUNNING. wg0 has the type other
    // because its link type is ARPHRD_NONE instead of Ethernet. Among the virtual links veth1
    // alone counts as listed.
    const std::vector<Expected> expected{
        {"eth0", Kind::networkController, InterfaceFunctionalType::wired, true, true},
        {"wlan0", Kind::networkController, InterfaceFunctionalType::wifiInfrastructure, true, false},
        {"thunderbolt0", Kind::thunderboltPort, InterfaceFunctionalType::wired, true, true},
        {"eth9", Kind::usbLinkToHandset, InterfaceFunctionalType::wired, true, true},
        {"usb0", Kind::usbLinkToMac, InterfaceFunctionalType::wired, true, true},
        {"wg0", Kind::virtualLink, InterfaceFunctionalType::other, false, true},
        {"dummy0", Kind::virtualLink, InterfaceFunctionalType::wired, false, true},
        {"veth1", Kind::virtualLink, InterfaceFunctionalType::wired, true, true},
        {"lo", Kind::virtualLink, InterfaceFunctionalType::loopback, false, true},
        {"br0", Kind::virtualLink, InterfaceFunctionalType::wired, false, true},
    };
    for (const auto& want : expected) {
        const auto* record = inventory.record(want.name);
        // Ends the test on a missing record, because the checks that follow dereference it.
        ASSERT_NE(record, nullptr) << want.name;
        EXPECT_EQ(record->hardware.kind, want.hardware) << want.name;
        EXPECT_EQ(record->functionalType, want.type) << want.name;
        EXPECT_EQ(record->isListedBySystem, want.listed) << want.name;
        EXPECT_EQ(record->hasActiveLink, want.active) << want.name;
    }
    EXPECT_TRUE(inventory.record("br0")->isBridge);
    ASSERT_EQ(inventory.bridges.size(), 1u);
    EXPECT_EQ(inventory.bridges[0], (BridgeRecord{"br0", {"veth1"}, false}));
    // The links were given in index order; the inventory holds them by name.
    EXPECT_TRUE(std::is_sorted(inventory.interfaces.begin(), inventory.interfaces.end(),
                               [](const auto& a, const auto& b) { return a.name < b.name; }));

    // What the wake side makes of it: Ethernet-kind links first, then Thunderbolt, then Wi-Fi.
    const auto wake = WakeAddressReader::interfaces(inventory, kernelInterfaces(links, {}));
    std::vector<std::string> names;
    for (const auto& interface : wake) {
        names.push_back(interface.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"eth0", "veth1", "thunderbolt0", "wlan0"}))
        << "the phone link, the USB link, tunnels, dummies, loopback and the bridge carry no wake traffic";
}

TEST(WakeAddressReader, HardwareAddressesAreUsableDistinctAndAtMostSixteen) {
    auto hidden = link(2, "eth0");
    // 02:00:00:00:00:00 stands for an address the system hides. eth0 also has a permanent address
    // to fall back on, while eth1 has none and must end up without any.
    hidden.hardware = HardwareAddress::fromBytes(std::vector<std::uint8_t>{0x02, 0, 0, 0, 0, 0});
    hidden.permanentHardware = HardwareAddress::fromBytes(std::vector<std::uint8_t>{0x00, 0x1b, 0x21, 1, 2, 3});
    auto bothHidden = link(3, "eth1");
    bothHidden.hardware = hidden.hardware;
    const auto interfaces = kernelInterfaces({hidden, bothHidden}, {});
    LinkInventory inventory;
    // The names must match those of the kernel interfaces above, because the reader is given both
    // and has to pair them.
    for (const auto& name : {"eth0", "eth1"}) {
        InterfaceRecord record;
        record.name = name;
        record.hardware.kind = Kind::networkController;
        record.functionalType = InterfaceFunctionalType::wired;
        inventory.interfaces.push_back(record);
    }
    const auto wake = WakeAddressReader::interfaces(inventory, interfaces);
    ASSERT_EQ(wake.size(), 2u);
    EXPECT_EQ(wake[0].hardwareAddress, hidden.permanentHardware) << "a hidden address gives way to the permanent one";
    EXPECT_FALSE(wake[1].hardwareAddress);

    std::vector<WakeAddressReader::Interface> many;
    for (std::uint8_t i = 0; i < 20; ++i) {
        many.push_back({"eth", i, true, true, HardwareAddress::fromBytes(std::vector<std::uint8_t>{0, 1, 2, 3, 4, i})});
        // The new element is built with its own copy of the address before push_back can move the
        // vector's storage, so reading back() in the argument is valid.
        many.push_back({"dup", i, true, true, many.back().hardwareAddress});
    }
    const auto addresses = WakeAddressReader::hardwareAddresses(many);
    ASSERT_EQ(addresses.size(), 16u);
    // Each address is entered twice, so entry 30 is the first with last byte 15, the sixteenth
    // distinct address. If duplicates used up places, the sixteenth result would end in 7 instead.
    // The order of first appearance is kept.
    EXPECT_EQ(addresses[15], *many[30].hardwareAddress);
}

TEST(WakeAddressReader, HostsSkipSelfAssignedIPv4AndTakeTheLinkLocalIPv6) {
    using Subnet = InterfaceAddresses::Subnet;
    const Subnet selfAssigned{{169, 254, 7, 9}, {255, 255, 0, 0}};
    const Subnet lan{{192, 168, 1, 20}, {255, 255, 255, 0}};
    // Bytes 2 and 3 hold 0x0004, the way BSD-derived systems embed an interface index in a
    // link-local address. The expected host has zeros there, so the reader must clear them.
    std::array<std::uint8_t, 16> embedded{0xfe, 0x80, 0x00, 0x04};
    embedded[15] = 1;
    std::array<std::uint8_t, 16> global{0x20, 0x01, 0x0d, 0xb8};
    // The first list of each entry is IPv4 and the second IPv6. The second entry yields its LAN
    // address alone: the self-assigned one is skipped and the global IPv6 address is not used as a
    // host.
    const std::vector<InterfaceAddresses> interfaces{
        {{selfAssigned}, {embedded}},  // only its IPv6 host counts
        {{selfAssigned, lan}, {global}},
        {{}, {}},  // contributes nothing and is not counted
        {{lan}, {}},
        {{lan}, {}},
        {{lan}, {}},  // the fifth that contributes: left out
    };
    const auto hosts = WakeAddressReader::hosts(interfaces);
    std::array<std::uint8_t, 16> plain{0xfe, 0x80};
    plain[15] = 1;
    const auto lanHost = *PeerIPAddress::fromOctets(lan.address);
    // Four interfaces contribute one host each. Equal hosts are not merged, unlike hardware
    // addresses: the same LAN address appears three times.
    EXPECT_EQ(hosts, (std::vector<PeerIPAddress>{*PeerIPAddress::fromOctets(plain), lanHost, lanHost, lanHost}));
}

} // namespace
} // namespace ov::link_inventory_reader_test
