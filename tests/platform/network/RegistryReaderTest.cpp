/*
 * Builds small sysfs trees in a temporary folder and checks what RegistryReader makes of them: the
 * hardware behind each interface, links to other computers over Thunderbolt, and the receptacles
 * with what is plugged into them. Several tests then pass the same tree through
 * LinkInventoryReader and CableStateEvaluator, so they also fix the cable state that follows from
 * those records. Kernel interfaces do not come from the tree; upInterfaces makes them, and they
 * are joined to the tree by name. Expected lists are compared in order, so the order in which the
 * reader returns its records is part of what is tested.
 */
#include "platform/network/RegistryReader.h"

#include "platform/network/CableStateEvaluator.h"
#include "platform/network/FakeSysfs.h"
#include "platform/network/LinkInventoryReader.h"
#include "platform/network/SysfsText.h"

#include <gtest/gtest.h>
#include <net/if.h>
#include <linux/if_arp.h>

namespace ov::registry_reader_test {
namespace {

using Kind = InterfaceHardware::Kind;
using testing::FakeSysfs;

// Paths below the device tree, written without a leading slash so that they can be joined with
// further path parts.
constexpr const char* pci = "pci0000:00/0000:00:0d.2";
constexpr const char* typecPorts = "platform/USBC000:00/typec";

// Makes Ethernet interfaces that are up and running, numbered from 1 in the order given. The flag
// beside each name says whether the interface already has its link-local address, which separates
// a ready link from one still being configured.
std::map<std::string, KernelInterface> upInterfaces(std::initializer_list<std::pair<const char*, bool>> named) {
    std::map<std::string, KernelInterface> interfaces;
    std::uint32_t index = 1;
    for (const auto& [name, linkLocal] : named) {
        KernelInterface interface;
        interface.link.index = index++;
        interface.link.name = name;
        interface.link.type = ARPHRD_ETHER;
        interface.link.flags = IFF_UP | IFF_RUNNING;
        interface.hasLinkLocalAddress = linkLocal;
        // The map is keyed by the same name the link carries, because the inventory looks
        // interfaces up by name. A name given twice would keep the later entry.
        interfaces[name] = interface;
    }
    return interfaces;
}

/// A machine with one Thunderbolt controller: its first receptacle (USB-C connector 0) carries a
/// link to a Mac with thunderbolt-net running over it; its second, without a named connector, is
/// empty.
void thunderboltToAMac(FakeSysfs& sysfs) {
    const std::string domain = std::string(pci) + "/domain0";
    sysfs.thunderbolt(domain, "thunderbolt_domain", {{"security", "user"}});
    const auto host = sysfs.thunderbolt(domain + "/0-0", "thunderbolt_device", {{"authorized", "1"}});
    // The brackets mark the role in use, so this port currently acts as the host.
    const auto connector = sysfs.device(std::string(typecPorts) + "/port0", {{"data_role", "[host] device"}});
    // The partner device is what shows that something is plugged into the connector; a connector
    // without one reads as empty.
    sysfs.device(std::string(typecPorts) + "/port0/port0-partner");
    sysfs.classEntry("typec", connector);
    sysfs.device(domain + "/0-0/usb4_port1", {{"link", "tbt"}});
    // This link ties the USB4 port to USB-C connector 0. It is the reason the receptacle is
    // numbered 0 here, while usb4_port3, which has no such link, becomes 1003.
    sysfs.link(host / "usb4_port1" / "connector", connector);
    sysfs.device(domain + "/0-0/usb4_port3", {{"link", "none"}});
    // The speed is per lane: 20 Gb/s on 2 lanes gives the 40 Gb/s the test expects as the
    // negotiated speed.
    sysfs.thunderbolt(
        domain + "/0-0/0-1", "thunderbolt_xdomain",
        {{"vendor_name", "Apple Inc."}, {"device_name", "Mac14,2"}, {"rx_speed", "20.0 Gb/s"}, {"rx_lanes", "2"}});
    sysfs.thunderbolt(domain + "/0-0/0-1/0-1.0", "thunderbolt_service", {{"key", "network"}}, "thunderbolt-net");
    // The interface hangs below the service, which hangs below the xdomain. Its ancestors
    // therefore lead to the port, and that is how thunderbolt0 gets port 0.
    sysfs.interface("thunderbolt0", domain + "/0-0/0-1/0-1.0");
}

TEST(RegistryReader, AThunderboltNetworkingLinkWithItsPortItsPeerAndItsSpeed) {
    FakeSysfs sysfs;
    thunderboltToAMac(sysfs);
    const auto snapshot = RegistryReader(sysfs.root()).read({"thunderbolt0"});
    // The reader returns an optional, so the test has to stop here when there is no snapshot; the
    // lines below dereference it.
    ASSERT_TRUE(snapshot);
    EXPECT_TRUE(snapshot->hasThunderboltController);
    EXPECT_EQ(snapshot->interfaces.at("thunderbolt0").hardware, (InterfaceHardware{Kind::thunderboltPort, 0}))
        << "the receptacle is the USB-C connector the USB4 port names";
    // An assertion and not an expectation, since the next lines index the first element.
    ASSERT_EQ(snapshot->crossDomainLinks.size(), 1u);
    EXPECT_EQ(snapshot->crossDomainLinks[0], (CrossDomainLinkRecord{0, "Apple Inc.", "Mac14,2", 20, 2}));
    EXPECT_EQ(snapshot->crossDomainLinks[0].negotiatedSpeed(), BitRate::gigabitsPerSecond(40));
    EXPECT_EQ(snapshot->receptacles,
              (std::vector<ReceptacleRecord>{{0, true, true, false, {}}, {1003, false, true, false, {}}}))
        << "the port without a named connector gets a number of its own";

    // What the cable state makes of it, before and after the link has its address.
    const LinkInventoryReader reader(sysfs.root());
    // With the address present the link counts as linked, and both the speed and the peer's name
    // come from the tree, not from the kernel interface.
    EXPECT_EQ(CableStateEvaluator::cableState(reader.inventoryOf(upInterfaces({{"thunderbolt0", true}}))),
              CableState::linked({BitRate::gigabitsPerSecond(40), "Mac14,2"}));
    EXPECT_EQ(CableStateEvaluator::cableState(reader.inventoryOf(upInterfaces({{"thunderbolt0", false}}))),
              CableState::linkedNotReady(LinkNotReadyReason::configuring))
        << "without NetworkManager the kernel is still making the address";
    EXPECT_EQ(CableStateEvaluator::cableState(reader.inventoryOf({})),
              CableState::linkedNotReady(LinkNotReadyReason::configuring))
        << "the other computer answers on the bus before thunderbolt-net has an interface";
}

TEST(RegistryReader, USBNetworkLinksAndTheirMode) {
    FakeSysfs sysfs;
    const std::string hub = "pci0000:00/0000:00:14.0/usb1";
    // The root hub carries a vendor number and a product name too, so the reader must not mistake
    // it for the device a function belongs to.
    sysfs.device(hub, {{"idVendor", "1d6b"}, {"product", "xHCI Host Controller"}}, "usb");
    struct Device {
        const char* at;
        FakeSysfs::Attributes attributes;
    };
    // Vendor numbers are hexadecimal text. The last entry writes its digits in upper case and must
    // still match, while "apple" is no number and must not.
    const std::vector<Device> devices{
        {"1-1", {{"idVendor", "05ac"}, {"product", "iPhone"}}},
        {"1-2", {{"idVendor", "05ac"}, {"product", "MacBook Pro"}}},
        {"1-3", {{"idVendor", "05ac"}, {"product", "macbook"}}},
        {"1-4", {{"idVendor", "18d1"}, {"product", "Pixel 7"}}},
        {"1-5", {{"idVendor", "05ac"}}},
        {"1-6", {{"idVendor", "apple"}, {"product", "iPad"}}},
        {"1-7", {{"idVendor", "05e3"}, {"product", "USB2.1 Hub"}}},
        {"1-7/1-7.1", {{"idVendor", "05AC"}, {"product", "iPad Pro"}}},
    };
    for (const auto& device : devices) {
        sysfs.device(hub + "/" + device.at, device.attributes, "usb");
    }
    struct Case {
        const char* name;
        // The path ends in a USB interface such as 1-1:4.2, a child of the device 1-1. The vendor
        // and product stand on that parent, not on the function itself.
        const char* function; // below the hub
        const char* driver;
        Kind expected;
    };
    // The kind depends on the driver as well as on the device. The handset at 1-1 has three
    // functions: those driven by ipheth and cdc_ncm count as a link to it, the one driven by
    // cdc_ether as another handset function. For usb5 the device nearest to the function decides,
    // not the hub 1-7 above it.
    const std::vector<Case> cases{
        {"eth1", "1-1/1-1:4.2", "ipheth", Kind::usbLinkToHandset},
        {"enx1", "1-1/1-1:5.0", "cdc_ncm", Kind::usbLinkToHandset},
        {"enx2", "1-1/1-1:5.2", "cdc_ether", Kind::otherHandsetFunction},
        {"usb0", "1-2/1-2:1.0", "cdc_ncm", Kind::usbLinkToMac},
        {"usb1", "1-3/1-3:1.0", "cdc_ncm", Kind::networkController},        // not the case Apple writes
        {"usb2", "1-4/1-4:1.0", "rndis_host", Kind::networkController},     // a phone's USB tethering
        {"usb3", "1-5/1-5:1.0", "cdc_ncm", Kind::networkController},        // no product name
        {"usb4", "1-6/1-6:1.0", "cdc_ncm", Kind::networkController},        // a vendor number that is none
        {"usb5", "1-7/1-7.1/1-7.1:1.0", "cdc_ncm", Kind::usbLinkToHandset}, // behind a hub
    };
    std::vector<std::string> names;
    for (const auto& test : cases) {
        sysfs.device(hub + "/" + test.function, {{"bInterfaceClass", "02"}}, "usb", test.driver);
        sysfs.interface(test.name, hub + "/" + test.function);
        names.emplace_back(test.name);
    }
    // Here this machine is itself the USB device. The node has no vendor or product to go by,
    // which leaves its gadget driver and its place in the tree.
    sysfs.device("platform/soc/fe980000.usb/gadget.0", {}, "", "configfs-gadget.g1");
    sysfs.interface("usb9", "platform/soc/fe980000.usb/gadget.0");
    sysfs.device("pci0000:00/0000:00:1f.6", {{"vendor", "0x8086"}}, "pci", "e1000e");
    sysfs.interface("eth0", "pci0000:00/0000:00:1f.6");
    sysfs.device("pci0000:00/0000:00:14.3", {}, "pci", "iwlwifi");
    sysfs.interface("wlan0", "pci0000:00/0000:00:14.3");
    // The phy80211 entry is what sets wlan0 apart as wireless; eth0 has none and must read as
    // wired.
    std::filesystem::create_directories(sysfs.root() / "class" / "net" / "wlan0" / "phy80211");
    sysfs.interface("gone0", "pci0000:00/0000:00:1c.0/0000:01:00.0"); // its device went away
    // An interface with no device path at all, as virtual interfaces have.
    sysfs.interface("veth0");
    // missing0 has no entry in the tree. It is asked for to show that a plain name still gets a
    // record, of the virtual kind, instead of being left out.
    names.insert(names.end(), {"usb9", "eth0", "wlan0", "gone0", "veth0", "missing0"});

    const auto snapshot = RegistryReader(sysfs.root()).read(names);
    ASSERT_TRUE(snapshot);
    for (const auto& test : cases) {
        // Using at() makes a name without a record fail with an exception instead of adding an
        // empty record.
        EXPECT_EQ(snapshot->interfaces.at(test.name).hardware.kind, test.expected) << test.name;
    }
    EXPECT_EQ(snapshot->interfaces.at("usb9").hardware.kind, Kind::usbDeviceMode) << "a USB gadget";
    EXPECT_EQ(snapshot->interfaces.at("eth0").hardware.kind, Kind::networkController);
    EXPECT_FALSE(snapshot->interfaces.at("eth0").isWireless);
    EXPECT_TRUE(snapshot->interfaces.at("wlan0").isWireless);
    for (const auto* name : {"gone0", "veth0", "missing0"}) {
        EXPECT_EQ(snapshot->interfaces.at(name).hardware.kind, Kind::virtualLink) << name;
    }
    EXPECT_FALSE(snapshot->hasThunderboltController);
    EXPECT_TRUE(snapshot->crossDomainLinks.empty());
    EXPECT_TRUE(snapshot->receptacles.empty());

    // On a machine without Thunderbolt, the USB link to the Mac is a cable that cannot carry it.
    const auto inventory =
        LinkInventoryReader(sysfs.root()).inventoryOf(upInterfaces({{"usb0", false}, {"eth0", true}}));
    EXPECT_EQ(CableStateEvaluator::cableState(inventory),
              CableState::pluggedNotThunderbolt(PluggedCableCause::macWithoutThunderbolt));
}

// An attribute that cannot be understood leaves its own field empty and does not cost the record:
// the link is still listed, with its number and whatever else could be read.
TEST(RegistryReader, OddAttributesReadAsAbsent) {
    FakeSysfs sysfs;
    const std::string domain = std::string(pci) + "/domain0";
    sysfs.thunderbolt(domain, "thunderbolt_domain", {{"security", "none"}});
    sysfs.thunderbolt(domain + "/0-0", "thunderbolt_device");
    struct Case {
        const char* name;
        FakeSysfs::Attributes attributes;
        CrossDomainLinkRecord expected;
    };
    // Used as a vendor name that is too long to be accepted. The same case has a device name with
    // control characters, so both names must come out empty.
    const std::string longName(5000, 'M');
    // The cases stand in the order the reader returns them, 0-3 before 0-301 before 0-4, because
    // they are compared by position; a new case has to keep that order. 13.5 Gb/s is dropped as it
    // is not a whole number, while "10 Gb/s" reads as 10 without a decimal part. For 0-301 the
    // port is the last two digits, 01, so the record is numbered 1001 just like 0-1.
    const std::vector<Case> cases{
        {"0-1", {{"rx_lanes", "1"}}, {1001, {}, {}, {}, 1}}, // an older kernel without the speed
        {"0-2", {{"rx_speed", "fast"}, {"rx_lanes", "two"}}, {1002, {}, {}, {}, {}}},
        {"0-3", {{"rx_speed", "13.5 Gb/s"}, {"rx_lanes", "3"}}, {1003, {}, {}, {}, 3}},
        {"0-301", {{"rx_speed", "20.0 Gb/s"}, {"rx_lanes", "2"}}, {1001, {}, {}, 20, 2}}, // behind a dock
        {"0-4", {{"device_name", "Mac\x01\x1b[2J"}, {"vendor_name", longName}}, {1004, {}, {}, {}, {}}},
        {"0-5", {{"device_name", ""}, {"rx_speed", "40.0 Gb/s"}, {"rx_lanes", "2"}}, {1005, {}, {}, 40, 2}},
        {"0-6", {{"rx_speed", "10 Gb/s"}, {"rx_lanes", "-1"}}, {1006, {}, {}, 10, {}}},
    };
    for (const auto& test : cases) {
        sysfs.thunderbolt(domain + "/0-0/" + test.name, "thunderbolt_xdomain", test.attributes);
    }
    // A speed that cannot be read (a folder where the attribute should be).
    const auto unreadable = sysfs.thunderbolt(domain + "/0-0/0-7", "thunderbolt_xdomain", {{"rx_lanes", "2"}});
    std::filesystem::create_directories(unreadable / "rx_speed");

    // No interface names are asked for: the Thunderbolt links are read whether or not an interface
    // runs over them.
    const auto snapshot = RegistryReader(sysfs.root()).read({});
    ASSERT_TRUE(snapshot);
    ASSERT_EQ(snapshot->crossDomainLinks.size(), cases.size() + 1);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(snapshot->crossDomainLinks[i], cases[i].expected) << cases[i].name;
    }
    EXPECT_EQ(snapshot->crossDomainLinks.back(), (CrossDomainLinkRecord{1007, {}, {}, {}, 2}));
    EXPECT_FALSE(snapshot->crossDomainLinks[2].negotiatedSpeed()) << "three lanes";
    // The record at position 5 is 0-5, with 40 Gb/s on each of 2 lanes, which makes 80.
    EXPECT_EQ(snapshot->crossDomainLinks[5].negotiatedSpeed(), BitRate::gigabitsPerSecond(80));

    EXPECT_FALSE(sysfs::text(sysfs.root() / "nothing"));
    // The literal is split because "\02" would be read as a single octal escape. The length of 3
    // keeps the NUL and the digit after it.
    sysfs.write(sysfs.root() / "nul", std::string("1\0"
                                                  "2",
                                                  3));
    EXPECT_FALSE(sysfs::text(sysfs.root() / "nul"));
    // The digits and the newline together fill attributeLimit exactly, the largest text that is
    // accepted. The newline counts towards the limit but is cut from the result.
    sysfs.write(sysfs.root() / "page", std::string(sysfs::attributeLimit - 1, '7') + "\n");
    EXPECT_EQ(sysfs::text(sysfs.root() / "page"), std::string(sysfs::attributeLimit - 1, '7'))
        << "a full page with its newline";
    // One byte over the limit gives no text at all; a shortened value could pass for a real one.
    sysfs.write(sysfs.root() / "more", std::string(sysfs::attributeLimit + 1, '7'));
    EXPECT_FALSE(sysfs::text(sysfs.root() / "more"));
}

TEST(RegistryReader, NoNetworkClassFolderMeansNoDeviceTree) {
    testing::TemporaryFolder empty;
    // A missing class/net folder gives no snapshot, which is different from a snapshot in which
    // nothing was found.
    EXPECT_FALSE(RegistryReader(empty.path()).read({"eth0"}));
    // The inventory still lists eth0 when the tree cannot be read, but as a virtual link, and it
    // keeps the failure in isRegistryReadable. The evaluator then answers "unknown" instead of
    // claiming that no cable is there.
    const auto inventory = LinkInventoryReader(empty.path()).inventoryOf(upInterfaces({{"eth0", true}}));
    EXPECT_FALSE(inventory.isRegistryReadable);
    EXPECT_EQ(inventory.record("eth0")->hardware.kind, Kind::virtualLink);
    EXPECT_EQ(CableStateEvaluator::cableState(inventory), CableState::unknown());

    FakeSysfs sysfs;
    sysfs.device("pci0000:00/0000:00:1f.6", {}, "pci", "e1000e");
    // What "class/net/.." would find, were it looked up.
    sysfs.link(sysfs.root() / "class" / "device", sysfs.devicePath("pci0000:00/0000:00:1f.6"));
    const auto snapshot = RegistryReader(sysfs.root()).read({"..", "a/b", "", "."});
    ASSERT_TRUE(snapshot);
    EXPECT_TRUE(snapshot->interfaces.empty()) << "names that are not plain are never looked up";
}

TEST(RegistryReader, ReceptaclesTheirApprovalAndTheirUSBTransports) {
    FakeSysfs sysfs;
    // Two Thunderbolt domains: one asks the user before a device may connect, one does not.
    sysfs.thunderbolt(std::string(pci) + "/domain0", "thunderbolt_domain", {{"security", "user"}});
    sysfs.thunderbolt(std::string(pci) + "/domain0/0-0", "thunderbolt_device");
    sysfs.thunderbolt(std::string(pci) + "/domain0/0-0/0-3", "thunderbolt_device", {{"authorized", "0"}});
    sysfs.thunderbolt("pci0000:00/0000:00:0d.3/domain1", "thunderbolt_domain", {{"security", "none"}});
    sysfs.thunderbolt("pci0000:00/0000:00:0d.3/domain1/1-0", "thunderbolt_device");
    sysfs.thunderbolt("pci0000:00/0000:00:0d.3/domain1/1-0/1-1", "thunderbolt_device", {{"authorized", "0"}});

    // USB-C connector 1: this machine is the USB device of a host; connector 2: a Mac is this
    // machine's USB device over USB 2, and nothing is on the connector's USB 3 port.
    const auto deviceSide = sysfs.device(std::string(typecPorts) + "/port1", {{"data_role", "host [device]"}});
    sysfs.device(std::string(typecPorts) + "/port1/port1-partner");
    const auto hostSide = sysfs.device(std::string(typecPorts) + "/port2", {{"data_role", "[host] device"}});
    sysfs.device(std::string(typecPorts) + "/port2/port2-partner");
    // No partner is made for this connector, so it must be listed as empty and without USB
    // transports.
    const auto empty = sysfs.device(std::string(typecPorts) + "/port3", {{"data_role", "[host] device"}});
    for (const auto& connector : {deviceSide, hostSide, empty}) {
        sysfs.classEntry("typec", connector);
    }
    // "configured" is the state a gadget reaches once a host has set it up, and it gives connector
    // 1 its transport in the device role.
    const auto udc = sysfs.device("platform/soc/fe980000.usb/udc/fe980000.usb", {{"state", "configured"}});
    sysfs.classEntry("udc", udc);
    const std::string controller = "pci0000:00/0000:00:14.0";
    // Two buses of one controller, each with its port 1 linked to connector 2. A receptacle with
    // USB 2 and USB 3 wiring shows up like this, and it is why connector 2 gets two transports.
    for (const auto& [bus, port] : {std::pair{"3", "1"}, std::pair{"4", "1"}}) {
        const auto hub = sysfs.device(controller + "/usb" + bus, {{"idVendor", "1d6b"}}, "usb");
        sysfs.usbEntry(hub);
        // For bus 3 and port 1 this gives usb3/3-0:1.0/usb3-port1.
        const auto hubPort = sysfs.device(controller + "/usb" + bus + "/" + bus + "-0:1.0/usb" + bus + "-port" + port);
        sysfs.link(hubPort / "connector", hostSide);
    }
    // The name 3-1 means bus 3, port 1, which places the computer on the first transport of
    // connector 2. There is no 4-1, so the second transport stays unconnected.
    sysfs.usbEntry(sysfs.device(controller + "/usb3/3-1", {{"idVendor", "05ac"}, {"product", "MacBook Air"}}, "usb"));

    const auto snapshot = RegistryReader(sysfs.root()).read({});
    ASSERT_TRUE(snapshot);
    // Ordered by number. Receptacles with a USB-C connector keep the connector's number. The
    // others start at 1000, plus 100 for each domain, plus the port: 0-3 gives 1003 and 1-1 gives
    // 1101.
    const std::vector<ReceptacleRecord> expected{
        {1, true, false, false, {{true, USBDataRole::device, {}, {}}}},
        {2, true, false, false, {{true, USBDataRole::host, 0x05ac, "MacBook Air"}, {false, USBDataRole::host, {}, {}}}},
        {3, false, false, false, {}},
        {1003, true, true, true, {}},
        {1101, true, true, false, {}},
    };
    EXPECT_EQ(snapshot->receptacles, expected);

    // Merging the snapshot directly, without any kernel interfaces, leaves an inventory that the
    // test can change by hand.
    LinkInventory inventory = LinkInventoryReader::merge({}, snapshot, std::nullopt);
    EXPECT_EQ(CableStateEvaluator::cableState(inventory), CableState::awaitingAccessoryApproval());
    // Position 3 is receptacle 1003 in the list above. A pending approval outranks the other
    // findings, so it has to be cleared before the USB connectors can decide the state.
    inventory.receptacles[3].isAwaitingApproval = false;
    EXPECT_EQ(CableStateEvaluator::cableState(inventory),
              CableState::pluggedNotThunderbolt(PluggedCableCause::portWithoutThunderbolt))
        << "the computers are on USB-C connectors that carry no Thunderbolt";

    // Without a gadget a host configured, the device role on connector 1 is only a charger's.
    sysfs.write(udc / "state", "not attached\n");
    // A snapshot does not follow the tree, so the changed state shows up only in a new read.
    const auto unconfigured = RegistryReader(sysfs.root()).read({});
    ASSERT_TRUE(unconfigured);
    EXPECT_TRUE(unconfigured->receptacles[0].usbTransports.empty());
}

} // namespace
} // namespace ov::registry_reader_test
