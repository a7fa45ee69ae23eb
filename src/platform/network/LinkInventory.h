#pragma once

#include "core/time/BitRate.h"

#include <cstdint>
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
        /// A network controller: a built-in or plug-in Ethernet or Wi-Fi device, a USB adapter.
        networkController,
        /// A Thunderbolt networking port (the thunderbolt-net driver on a Thunderbolt service);
        /// `receptacle` when the bus says which.
        thunderboltPort,
        /// A USB network link to another computer (that computer in USB device mode).
        usbLinkToMac,
        /// This machine's own USB device-mode network function (a USB gadget).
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

/// A Thunderbolt link to another computer (the kernel's XDomain connection), whether or not a
/// networking port runs over it yet.
struct CrossDomainLinkRecord {
    /// The receptacle that carries the link.
    std::optional<int> receptacle;
    /// The peer's vendor name as it reports it.
    std::optional<std::string> vendorName;
    /// The peer's device name (its model identifier) as it reports it.
    std::optional<std::string> modelIdentifier;
    /// The speed of one receiving lane in Gbit/s, as the kernel reports it ("20.0 Gb/s" is 20).
    std::optional<int> laneSpeedCode;
    /// The number of receiving lanes.
    std::optional<int> laneWidthCode;

    /// The lanes times the speed of one: 10, 20 or 40 Gbit/s a lane on one or two lanes; none for
    /// any other speed or width, or when either is unknown.
    std::optional<BitRate> negotiatedSpeed() const noexcept;

    friend bool operator==(const CrossDomainLinkRecord&, const CrossDomainLinkRecord&) = default;
};

/// The data role this machine has on a receptacle's USB transport.
enum class USBDataRole { host, device, none };

/// A USB transport on a receptacle and what is attached to it.
struct USBTransportRecord {
    bool isActive = false;
    USBDataRole role = USBDataRole::none;
    std::optional<std::int64_t> vendorID;
    std::optional<std::string> productName;
    friend bool operator==(const USBTransportRecord&, const USBTransportRecord&) = default;
};

/// A physical receptacle (a Thunderbolt or USB-C port) of this machine.
struct ReceptacleRecord {
    std::optional<int> number;
    /// A cable or device is plugged in and answers.
    bool isOccupied = false;
    bool supportsThunderbolt = false;
    /// A device on the receptacle waits for the user's approval.
    bool isAwaitingApproval = false;
    std::vector<USBTransportRecord> usbTransports;
    friend bool operator==(const ReceptacleRecord&, const ReceptacleRecord&) = default;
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

/// A configured network service (here a NetworkManager connection profile) on one interface.
struct NetworkServiceRecord {
    std::string interfaceName;
    bool isEnabled = false;
    /// The service belongs to the configuration in use.
    bool isInCurrentSet = false;
    friend bool operator==(const NetworkServiceRecord&, const NetworkServiceRecord&) = default;
};

/// One snapshot of this machine's network links.
struct LinkInventory {
    /// In ascending order of name.
    std::vector<InterfaceRecord> interfaces;
    /// In ascending order of the kernel's device name.
    std::vector<CrossDomainLinkRecord> crossDomainLinks;
    /// In ascending order of number.
    std::vector<ReceptacleRecord> receptacles;
    /// In ascending order of name.
    std::vector<BridgeRecord> bridges;
    /// In ascending order of interface name, enabled ones first among one interface's.
    std::vector<NetworkServiceRecord> services;
    /// False when the hardware below the interfaces could not be read: every interface is virtual.
    bool isRegistryReadable = true;
    /// False when the network configuration could not be read: no bridges, nothing listed.
    bool isConfigurationReadable = true;
    /// The network services were read (NetworkManager answered). Without them an interface's
    /// services are unknown rather than missing.
    bool areServicesKnown = false;
    /// This machine has a Thunderbolt controller (a domain on the Thunderbolt bus). Its networking
    /// ports exist only while another computer is linked, so this, not `thunderboltPorts()`, tells
    /// whether it has Thunderbolt at all.
    bool hasThunderboltController = false;

    /// The first record of that name.
    const InterfaceRecord* record(std::string_view named) const noexcept;
    const BridgeRecord* bridge(std::string_view named) const noexcept;
    /// The first bridge, in bridge order, that has this member.
    const BridgeRecord* bridgeContaining(std::string_view member) const noexcept;
    /// The interfaces that run on a Thunderbolt port, in inventory order.
    std::vector<const InterfaceRecord*> thunderboltPorts() const;

    friend bool operator==(const LinkInventory&, const LinkInventory&) = default;
};

} // namespace ov
