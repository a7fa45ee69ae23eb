/*
 * Joins three views of the machine's network interfaces by interface name: the kernel's links and
 * addresses, the device registry, and the configured network services. Both public reads first
 * fold the two netlink lists into one map, whose names then decide what the registry is asked for.
 * A last step turns the map into records and bridges, so an interface that the kernel did not list
 * gets no record even if another source knows it. The services come either from the reader held
 * here or from a snapshot the caller passes in.
 */
#include "platform/network/LinkInventoryReader.h"

#include "platform/network/RouteNetlink.h"

#include <algorithm>
#include <array>
// The C library's interface header before the kernel's: the kernel's then leaves out what the
// other defines, so this file shares a batch with files that use the C library's.
#include <net/if.h>
#include <linux/if_arp.h>
#include <string_view>
#include <sys/socket.h>

namespace ov {

namespace {
namespace link_inventory_reader {

constexpr std::array<std::string_view, 5> cableLikeKinds{"veth", "macvlan", "ipvlan", "vlan", "macvtap"};

// A null registry means the registry was unreadable or has no entry of this name; hardware and USB
// marks then keep the record's defaults, and the wireless test below is skipped.
InterfaceRecord recordOf(const KernelInterface& interface, const RegistryInterface* registry) {
    const auto& link = interface.link;
    InterfaceRecord record;
    record.name = link.name;
    record.isBridge = link.kind == "bridge";
    record.hasActiveLink = link.isUp() && link.isRunning();
    record.hasLinkLocalAddress = interface.hasLinkLocalAddress;
    record.hasIPv4Address = interface.hasIPv4Address;
    record.hasUniqueLocalAddress = interface.hasUniqueLocalAddress;
    record.hasGlobalAddress = interface.hasGlobalAddress;
    if (registry != nullptr) {
        record.hardware = registry->hardware;
        record.usbFunctionMarks = registry->usbFunctionMarks;
    }

    // The order decides: Wi-Fi links also report ARPHRD_ETHER, so the wireless test must come
    // before the Ethernet one, or wlan0 would be called wired.
    if (link.isLoopback()) {
        record.functionalType = InterfaceFunctionalType::loopback;
    } else if (registry != nullptr && registry->isWireless) {
        record.functionalType = link.name.starts_with("p2p-") ? InterfaceFunctionalType::wifiPeerToPeer
                                                              : InterfaceFunctionalType::wifiInfrastructure;
    } else if (link.type == ARPHRD_ETHER) {
        record.functionalType = InterfaceFunctionalType::wired;
    } else if (link.type == ARPHRD_RAWIP) {
        record.functionalType = InterfaceFunctionalType::cellular;
    } else {
        record.functionalType = InterfaceFunctionalType::other;
    }

    const bool hasDevice = record.hardware.kind != InterfaceHardware::Kind::virtualLink;
    // The kind is optional, so it is tested before it is dereferenced. A veth has no device but
    // matches the table and is listed; a tun link matches neither condition and is not.
    const bool cableLike =
        link.kind && std::find(cableLikeKinds.begin(), cableLikeKinds.end(), *link.kind) != cableLikeKinds.end();
    record.isListedBySystem = !link.isLoopback() && !record.isBridge && (hasDevice || cableLike);
    return record;
}

} // namespace link_inventory_reader
} // namespace

std::map<std::string, KernelInterface> kernelInterfaces(const std::vector<netlink::KernelLink>& links,
                                                        const std::vector<netlink::KernelAddress>& addresses) {
    std::map<std::string, KernelInterface> byName;
    // Pointers into byName stay valid while it grows, because std::map does not move its nodes on
    // insertion.
    std::map<std::uint32_t, KernelInterface*> byIndex;
    for (const auto& link : links) {
        // With a repeated name the first link wins; the later one's index is not recorded, so
        // addresses that carry it are dropped below.
        auto [at, added] = byName.try_emplace(link.name, KernelInterface{link});
        if (added) {
            byIndex[link.index] = &at->second;
        }
    }
    for (const auto& address : addresses) {
        const auto found = byIndex.find(address.index);
        if (found == byIndex.end()) {
            continue;
        }
        auto& interface = *found->second;
        if (address.family == AF_INET) {
            const auto& link = interface.link;
            // The flags are combined with their earlier value because an interface may have
            // several addresses, and a later one must not clear what an earlier one set.
            interface.hasIPv4Address =
                interface.hasIPv4Address || (link.isUp() && link.isRunning() && !link.isLoopback());
        } else if (address.family == AF_INET6 && address.address.size() == 16) {
            const auto first = address.address[0];
            interface.hasLinkLocalAddress =
                interface.hasLinkLocalAddress || netlink::isIPv6LinkLocal(address.address);
            // The mask keeps the top seven bits, so both fc and fd match: fd12:: gives 0xfd & 0xfe
            // = 0xfc. The next mask keeps three bits: 2001:: gives 0x20 & 0xe0 = 0x20, a global
            // address.
            interface.hasUniqueLocalAddress = interface.hasUniqueLocalAddress || (first & 0xfe) == 0xfc;
            interface.hasGlobalAddress = interface.hasGlobalAddress || (first & 0xe0) == 0x20;
        }
    }
    return byName;
}

LinkInventory LinkInventoryReader::read() const {
    return inventoryOf(kernelInterfaces(netlink::readLinks(), netlink::readAddresses()));
}

// Goes straight to the overload that takes services, so the configuration reader is not consulted
// and cannot delay the call.
LinkInventory LinkInventoryReader::readWith(const std::optional<NetworkConfigurationReader::Snapshot>& services) const {
    return inventoryOf(kernelInterfaces(netlink::readLinks(), netlink::readAddresses()), services);
}

LinkInventory LinkInventoryReader::inventoryOf(const std::map<std::string, KernelInterface>& interfaces) const {
    return inventoryOf(interfaces,
                       configuration_ ? configuration_->read() : std::optional<NetworkConfigurationReader::Snapshot>());
}

LinkInventory
LinkInventoryReader::inventoryOf(const std::map<std::string, KernelInterface>& interfaces,
                                 const std::optional<NetworkConfigurationReader::Snapshot>& services) const {
    std::vector<std::string> names;
    for (const auto& [name, interface] : interfaces) {
        names.push_back(name);
    }
    return merge(interfaces, registry_.read(names), services);
}

LinkInventory LinkInventoryReader::merge(const std::map<std::string, KernelInterface>& kernel,
                                         const std::optional<RegistryReader::Snapshot>& registry,
                                         const std::optional<NetworkConfigurationReader::Snapshot>& configuration) {
    LinkInventory inventory;
    for (const auto& [name, interface] : kernel) {
        // Points into the caller's snapshot and is used within this pass only.
        const RegistryInterface* found = nullptr;
        if (registry) {
            if (const auto at = registry->interfaces.find(name); at != registry->interfaces.end()) {
                found = &at->second;
            }
        }
        inventory.interfaces.push_back(link_inventory_reader::recordOf(interface, found));
    }
    // Members are found by comparing their master with the bridge's index: if br0 has index 5 and
    // eth0 and veth1 have master 5, the members are eth0 and veth1, in name order. A bridge
    // without members is still recorded.
    for (const auto& [name, interface] : kernel) {
        if (interface.link.kind != "bridge") {
            continue;
        }
        BridgeRecord bridge{name, {}, false};
        for (const auto& [memberName, member] : kernel) {
            if (member.link.master == interface.link.index) {
                bridge.members.push_back(memberName);
            }
        }
        inventory.bridges.push_back(std::move(bridge));
    }
    // Kept apart from the lists so that a reader can tell a registry with no receptacles from one
    // that could not be read.
    inventory.isRegistryReadable = registry.has_value();
    if (registry) {
        inventory.crossDomainLinks = registry->crossDomainLinks;
        inventory.receptacles = registry->receptacles;
        inventory.hasThunderboltController = registry->hasThunderboltController;
    }
    inventory.areServicesKnown = configuration.has_value();
    if (configuration) {
        inventory.services = configuration->services;
    }
    return inventory;
}

} // namespace ov
