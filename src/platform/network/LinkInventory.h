#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov {

/// The kernel's functional type of an interface.
enum class InterfaceFunctionalType { unknown, loopback, wired, wifiInfrastructure, wifiPeerToPeer, cellular, other };

/// What an interface runs on.
struct InterfaceHardware {
    enum class Kind {
        /// No device below it: made by software (veth, bridge, tunnel, dummy, ...).
        virtualLink,
        /// A network controller: a built-in or plug-in Ethernet or Wi-Fi device.
        networkController,
        /// A Thunderbolt networking port; `receptacle` when the bus says which.
        thunderboltPort,
        /// A USB network link to another computer (that computer in USB device mode).
        usbLinkToMac,
        /// This machine's own USB device-mode network function.
        usbDeviceMode,
        /// The network function of a phone or tablet on a USB cable.
        usbLinkToHandset,
        /// Another function of a phone or tablet.
        otherHandsetFunction,
    };
    Kind kind = Kind::virtualLink;
    std::optional<int> receptacle;
    friend bool operator==(const InterfaceHardware&, const InterfaceHardware&) = default;
};

/// The marks that hide a USB network function from the user.
struct USBFunctionMarks {
    bool hiddenInterface = false;
    bool hiddenConfiguration = false;
    friend bool operator==(const USBFunctionMarks&, const USBFunctionMarks&) = default;
};

/// One interface the kernel lists, with what the system says of its hardware and configuration.
struct InterfaceRecord {
    std::string name;
    InterfaceFunctionalType functionalType = InterfaceFunctionalType::unknown;
    InterfaceHardware hardware;
    /// The system's network configuration lists the interface.
    bool isListedBySystem = false;
    /// The kernel's link type says bridge.
    bool isBridge = false;
    bool hasActiveLink = false;
    /// Some IPv6 address is link-local (fe80::/10), whatever the interface's flags.
    bool hasLinkLocalAddress = false;
    /// An IPv4 address on an interface that is up, running and not loopback.
    bool hasIPv4Address = false;
    /// fc00::/7.
    bool hasUniqueLocalAddress = false;
    /// 2000::/3.
    bool hasGlobalAddress = false;
    USBFunctionMarks usbFunctionMarks;
    friend bool operator==(const InterfaceRecord&, const InterfaceRecord&) = default;
};

/// A bridge interface of the network configuration and the interfaces it bridges.
struct BridgeRecord {
    std::string name;
    /// In the configuration's order.
    std::vector<std::string> members;
    /// The system's own bridge over every Thunderbolt port.
    bool isAutomaticThunderboltBridge = false;
    friend bool operator==(const BridgeRecord&, const BridgeRecord&) = default;
};

/// One snapshot of this machine's network links.
struct LinkInventory {
    /// In ascending order of name.
    std::vector<InterfaceRecord> interfaces;
    /// In ascending order of name.
    std::vector<BridgeRecord> bridges;
    /// False when the hardware below the interfaces could not be read: every interface is virtual.
    bool isRegistryReadable = true;
    /// False when the network configuration could not be read: no bridges, nothing listed.
    bool isConfigurationReadable = true;

    /// The first record of that name.
    const InterfaceRecord* record(std::string_view named) const noexcept;
    const BridgeRecord* bridge(std::string_view named) const noexcept;
    /// The interfaces that run on a Thunderbolt port, in inventory order.
    std::vector<const InterfaceRecord*> thunderboltPorts() const;

    friend bool operator==(const LinkInventory&, const LinkInventory&) = default;
};

} // namespace ov
