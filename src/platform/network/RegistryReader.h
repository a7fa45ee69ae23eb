#pragma once

#include "platform/network/LinkInventory.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string_view>
#include <string>
#include <vector>

namespace ov {

/// What the device tree says of one network interface.
struct RegistryInterface {
    InterfaceHardware hardware;
    /// The device is a wireless one (its "wireless" or "phy80211" folder).
    bool isWireless = false;
    /// Nothing on this system marks a USB network function hidden: both always false.
    USBFunctionMarks usbFunctionMarks;
    friend bool operator==(const RegistryInterface&, const RegistryInterface&) = default;
};

/// The devices below this machine's network links, read from sysfs (the root is a parameter so a
/// fake tree can stand in for /sys): each interface's hardware, the Thunderbolt links to other
/// computers and the receptacles. The only place that knows sysfs' layout of these devices.
///
/// - An interface's hardware follows its `device` link: none is virtual; a Thunderbolt service
///   bound to thunderbolt-net is a Thunderbolt port; otherwise the device and up to 31 of its
///   parents, nearest first, are searched for a USB gadget (this machine is the USB device:
///   device mode) or a USB device. A USB device made by Apple (vendor 0x05ac) whose product
///   begins with "Mac" or "iMac" is a link to another computer; one whose product begins with
///   "iPhone" or "iPad" is the phone's network link when the interface's driver is cdc_ncm or
///   ipheth, another of its functions otherwise; every other USB device, and every other
///   device, is a network controller.
/// - Cross-domain links are the Thunderbolt bus's XDomain devices (`/sys/bus/thunderbolt/devices`,
///   DEVTYPE thunderbolt_xdomain): the peer's `vendor_name` and `device_name`, its `rx_speed` and
///   `rx_lanes`.
/// - Receptacles are the USB-C connectors (`/sys/class/typec/port<N>`, numbered N) and the
///   Thunderbolt host routers' ports. A Thunderbolt port whose `usb4_port<P>` names its connector
///   is that connector's receptacle; one that does not is numbered 1000 + 100 × domain + P. A
///   receptacle is occupied when a partner sits on its connector, its USB4 link is up, or a
///   Thunderbolt device or computer hangs on it; it awaits approval when a Thunderbolt device on
///   it is not authorised in a domain whose security asks the user ("user", "secure"). Its USB
///   transports are the USB root-hub ports linked to the connector: host role, with the vendor and
///   product of the device on the port; and, while a USB gadget of this machine is configured by
///   a host and the connector is in device role with a partner, one device-role transport.
///
/// Promises: every attribute is read bounded (`sysfs::text`) and every folder listed to at most
/// `sysfs::folderLimit` names; odd content reads as absent. Nothing throws or logs.
class RegistryReader {
public:
    struct Snapshot {
        std::map<std::string, RegistryInterface> interfaces;
        std::vector<CrossDomainLinkRecord> crossDomainLinks;
        std::vector<ReceptacleRecord> receptacles;
        bool hasThunderboltController = false;
        friend bool operator==(const Snapshot&, const Snapshot&) = default;
    };

    explicit RegistryReader(std::filesystem::path sysfsRoot = "/sys") : root_(std::move(sysfsRoot)) {}

    /// None when the network class folder cannot be listed (no sysfs here). Names that are not
    /// plain kernel names (empty, ".", "..", holding a slash) are never looked up.
    std::optional<Snapshot> read(const std::vector<std::string>& interfaceNames) const;

    static constexpr int ancestorLimit = 32;
    static constexpr std::int64_t appleVendor = 0x05ac;
    /// Whether a USB product name of that vendor is one of its computers (as its descriptors name
    /// them; never shown to anyone).
    static bool namesComputer(std::string_view product) noexcept {
        return product.starts_with("Mac") || product.starts_with("iMac");
    }

private:
    struct Thunderbolt;
    Thunderbolt thunderbolt() const;
    RegistryInterface interface(const std::string& name, const Thunderbolt& bus) const;
    std::vector<ReceptacleRecord> receptacles(const Thunderbolt& bus) const;
    using Receptacles = std::map<int, ReceptacleRecord>;
    using DataRoles = std::map<int, USBDataRole>;
    /// The USB transports: the root hubs' ports that name their connector.
    void addUSBTransports(Receptacles& byNumber, DataRoles& roles) const;
    /// This machine as the USB device of another: one of its gadgets configured by a host.
    void addGadgetTransports(Receptacles& byNumber, DataRoles& roles) const;
    /// The Thunderbolt receptacles: the host routers' ports and those devices hang on.
    static void addThunderboltReceptacles(const Thunderbolt& bus, Receptacles& byNumber);

    std::filesystem::path root_;
};

} // namespace ov
