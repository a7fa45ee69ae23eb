#include "platform/network/LinkInventoryReader.h"

#include "platform/network/RouteNetlink.h"

#include <linux/if_arp.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <string_view>
#include <system_error>

namespace ov {

namespace {

bool isLinkLocal(const std::vector<std::uint8_t>& address) {
    return address.size() == 16 && address[0] == 0xfe && (address[1] & 0xc0) == 0x80;
}

/// A name the kernel gave never holds a slash and is never "." or "..".
bool isPlainName(std::string_view name) {
    return !name.empty() && name.find('/') == std::string_view::npos && name != "." && name != "..";
}

constexpr std::array<std::string_view, 5> cableLikeKinds{"veth", "macvlan", "ipvlan", "vlan", "macvtap"};

} // namespace

std::map<std::string, KernelInterface> kernelInterfaces(const std::vector<netlink::KernelLink>& links,
                                                        const std::vector<netlink::KernelAddress>& addresses) {
    std::map<std::string, KernelInterface> byName;
    std::map<std::uint32_t, KernelInterface*> byIndex;
    for (const auto& link : links) {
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
            interface.hasIPv4Address =
                interface.hasIPv4Address || (link.isUp() && link.isRunning() && !link.isLoopback());
        } else if (address.family == AF_INET6 && address.address.size() == 16) {
            const auto first = address.address[0];
            interface.hasLinkLocalAddress = interface.hasLinkLocalAddress || isLinkLocal(address.address);
            interface.hasUniqueLocalAddress = interface.hasUniqueLocalAddress || (first & 0xfe) == 0xfc;
            interface.hasGlobalAddress = interface.hasGlobalAddress || (first & 0xe0) == 0x20;
        }
    }
    return byName;
}

LinkInventory LinkInventoryReader::read() const {
    return inventoryOf(kernelInterfaces(netlink::readLinks(), netlink::readAddresses()));
}

InterfaceRecord LinkInventoryReader::recordOf(const KernelInterface& interface) const {
    const auto& link = interface.link;
    InterfaceRecord record;
    record.name = link.name;
    record.isBridge = link.kind == "bridge";
    record.hasActiveLink = link.isUp() && link.isRunning();
    record.hasLinkLocalAddress = interface.hasLinkLocalAddress;
    record.hasIPv4Address = interface.hasIPv4Address;
    record.hasUniqueLocalAddress = interface.hasUniqueLocalAddress;
    record.hasGlobalAddress = interface.hasGlobalAddress;

    std::error_code error;
    const bool plain = isPlainName(link.name);
    const auto here = folder_ / link.name;
    const bool wireless = plain && (std::filesystem::exists(here / "wireless", error) ||
                                    std::filesystem::exists(here / "phy80211", error));
    std::optional<std::filesystem::path> device;
    std::string driver;
    if (plain) {
        if (auto path = std::filesystem::canonical(here / "device", error); !error) {
            device = std::move(path);
            if (auto bound = std::filesystem::canonical(here / "device" / "driver", error); !error) {
                driver = bound.filename().string();
            }
        }
    }

    if (link.isLoopback()) {
        record.functionalType = InterfaceFunctionalType::loopback;
    } else if (wireless) {
        record.functionalType = link.name.starts_with("p2p-") ? InterfaceFunctionalType::wifiPeerToPeer
                                                               : InterfaceFunctionalType::wifiInfrastructure;
    } else if (link.type == ARPHRD_ETHER) {
        record.functionalType = InterfaceFunctionalType::wired;
    } else if (link.type == ARPHRD_RAWIP) {
        record.functionalType = InterfaceFunctionalType::cellular;
    } else {
        record.functionalType = InterfaceFunctionalType::other;
    }

    using Kind = InterfaceHardware::Kind;
    if (!device) {
        record.hardware.kind = Kind::virtualLink;
    } else if (device->string().find("/thunderbolt") != std::string::npos || driver == "thunderbolt-net" ||
               driver == "thunderbolt_net") {
        record.hardware.kind = Kind::thunderboltPort;
    } else if (driver == "ipheth") {
        record.hardware.kind = Kind::usbLinkToHandset;
    } else if (driver == "cdc_ncm") {
        record.hardware.kind = Kind::usbLinkToMac;
    } else {
        record.hardware.kind = Kind::networkController;
    }

    const bool cableLike = link.kind && std::find(cableLikeKinds.begin(), cableLikeKinds.end(), *link.kind) !=
                                            cableLikeKinds.end();
    record.isListedBySystem = !link.isLoopback() && !record.isBridge && (device.has_value() || cableLike);
    return record;
}

LinkInventory LinkInventoryReader::inventoryOf(const std::map<std::string, KernelInterface>& interfaces) const {
    LinkInventory inventory;
    for (const auto& [name, interface] : interfaces) {
        inventory.interfaces.push_back(recordOf(interface));
    }
    for (const auto& [name, interface] : interfaces) {
        if (interface.link.kind != "bridge") {
            continue;
        }
        BridgeRecord bridge{name, {}, false};
        for (const auto& [memberName, member] : interfaces) {
            if (member.link.master == interface.link.index) {
                bridge.members.push_back(memberName);
            }
        }
        inventory.bridges.push_back(std::move(bridge));
    }
    return inventory;
}

} // namespace ov
