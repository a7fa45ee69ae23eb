/*
 * Picks the interfaces that can carry wake traffic and derives their hardware and IP addresses.
 * The reading methods take a snapshot of the kernel's links and addresses and pass it to static
 * ones that work on their arguments alone. Hardware addresses and hosts follow the same interface
 * order, so their limits drop Wi-Fi entries before Ethernet ones.
 */
#include "platform/network/WakeAddressReader.h"

#include "platform/network/InterfaceClassifier.h"
#include "platform/network/RouteNetlink.h"

#include <algorithm>

namespace ov {

namespace {

// The order is the order of preference: wakePosition() returns the place in this array and
// interfaces() sorts by it.
constexpr std::array<LinkKind, 3> wakeable{LinkKind::ethernet, LinkKind::thunderbolt, LinkKind::wifi};

std::optional<std::size_t> wakePosition(LinkKind kind) {
    const auto at = std::find(wakeable.begin(), wakeable.end(), kind);
    return at == wakeable.end() ? std::nullopt : std::optional<std::size_t>(at - wakeable.begin());
}

std::optional<HardwareAddress> usable(const std::optional<HardwareAddress>& address) {
    return address && !address->isHidden() ? address : std::nullopt;
}

} // namespace

std::vector<WakeAddressReader::Interface> WakeAddressReader::interfaces(
    const LinkInventory& inventory, const std::map<std::string, KernelInterface>& kernel) {
    auto classified = InterfaceClassifier(inventory).classifiedInterfaces();
    // This must come before the sort, which dereferences wakePosition() and would read an empty
    // optional for any other kind. The sort is stable to keep the classifier's order within a
    // kind.
    std::erase_if(classified, [](const ClassifiedInterface& entry) { return !wakePosition(entry.kind); });
    std::stable_sort(classified.begin(), classified.end(), [](const auto& a, const auto& b) {
        return *wakePosition(a.kind) < *wakePosition(b.kind);
    });
    std::vector<Interface> result;
    for (const auto& entry : classified) {
        const auto found = kernel.find(entry.interface.systemName);
        // Without kernel facts there is no index to send on, so the entry is left out.
        if (found == kernel.end()) {
            continue;
        }
        const auto& facts = found->second;
        // A hidden current address gives way to the permanent one; if that is hidden or missing
        // too, the interface stays listed without an address.
        auto hardware = usable(facts.link.hardware);
        if (!hardware) {
            hardware = usable(facts.link.permanentHardware);
        }
        result.push_back(Interface{found->first, facts.link.index, facts.hasIPv4Address, facts.hasLinkLocalAddress,
                                   hardware});
    }
    return result;
}

std::vector<WakeAddressReader::Interface> WakeAddressReader::interfaces() const {
    // One reading feeds both the inventory and the lookup, so the names and indexes of the two
    // belong together.
    const auto kernel = kernelInterfaces(netlink::readLinks(), netlink::readAddresses());
    return interfaces(inventory_.inventoryOf(kernel), kernel);
}

std::vector<HardwareAddress> WakeAddressReader::hardwareAddresses(const std::vector<Interface>& interfaces) {
    std::vector<HardwareAddress> addresses;
    for (const auto& interface : interfaces) {
        if (interface.hardwareAddress &&
            std::find(addresses.begin(), addresses.end(), *interface.hardwareAddress) == addresses.end()) {
            addresses.push_back(*interface.hardwareAddress);
            // Tested only after an insertion, so repeats do not count towards the limit.
            if (addresses.size() == 16) {
                break;
            }
        }
    }
    return addresses;
}

std::vector<HardwareAddress> WakeAddressReader::read() const { return hardwareAddresses(interfaces()); }

std::vector<PeerIPAddress> WakeAddressReader::hosts() const {
    const auto kernel = kernelInterfaces(netlink::readLinks(), netlink::readAddresses());
    const auto listed = interfaces(inventory_.inventoryOf(kernel), kernel);
    std::set<std::uint32_t> indexes;
    for (const auto& interface : listed) {
        indexes.insert(interface.index);
    }
    const auto addresses = InterfaceAddresses::read(indexes);
    std::vector<InterfaceAddresses> ordered;
    // Walks the list rather than the addresses found, to keep the order of preference on which the
    // limit in the static hosts() depends.
    for (const auto& interface : listed) {
        if (const auto found = addresses.find(interface.index); found != addresses.end()) {
            ordered.push_back(found->second);
        }
    }
    return hosts(ordered);
}

std::vector<PeerIPAddress> WakeAddressReader::hosts(const std::vector<InterfaceAddresses>& interfaces) {
    std::vector<PeerIPAddress> result;
    int contributing = 0;
    for (const auto& interface : interfaces) {
        if (contributing == 4) {
            break;
        }
        std::optional<PeerIPAddress> ipv4;
        for (const auto& subnet : interface.ipv4) {
            if (subnet.address[0] != 169 || subnet.address[1] != 254) {
                ipv4 = PeerIPAddress::fromOctets(subnet.address);
                break;
            }
        }
        std::optional<PeerIPAddress> ipv6;
        // Taken by value because bytes are cleared below; the caller's list stays unchanged.
        for (auto address : interface.ipv6) {
            if (netlink::isIPv6LinkLocal(address)) {
                // Some systems embed the scope in bytes 2 and 3 of a link-local address.
                address[2] = 0;
                address[3] = 0;
                ipv6 = PeerIPAddress::fromOctets(address);
                break;
            }
        }
        if (!ipv4 && !ipv6) {
            continue;
        }
        ++contributing;
        if (ipv4) {
            result.push_back(*ipv4);
        }
        if (ipv6) {
            result.push_back(*ipv6);
        }
    }
    return result;
}

} // namespace ov
