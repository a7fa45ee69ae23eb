/*
 * Joins the kernel's links and addresses by interface index and offers the result as local address
 * candidates. The three entry points differ only in their input, live readings, parsed records or
 * raw reply bytes, and all end in the overload that takes records.
 */
#include "platform/network/KernelLocalAddressReader.h"

#include "platform/network/RouteNetlink.h"

#include <map>
#include <string>

namespace ov {

std::vector<LocalInterfaceAddress> KernelLocalAddressReader::addresses() {
    return addressesOf(netlink::readLinks(), netlink::readAddresses());
}

std::vector<LocalInterfaceAddress>
KernelLocalAddressReader::addressesOf(const std::vector<netlink::KernelLink>& links,
                                      const std::vector<netlink::KernelAddress>& addresses) {
    // Points into `links`, which outlives this map. Should an index occur twice, the first usable
    // link stays.
    std::map<std::uint32_t, const netlink::KernelLink*> usable;
    for (const auto& link : links) {
        if (link.isUp() && link.isRunning() && !link.isLoopback()) {
            usable.try_emplace(link.index, &link);
        }
    }
    // Keyed by name, so interfaces come out in name order while each one's addresses keep the
    // order of the dump.
    std::map<std::string, std::vector<IPAddress>> byInterface;
    for (const auto& entry : addresses) {
        const auto link = usable.find(entry.index);
        if (link == usable.end()) {
            continue;
        }
        if (auto address = IPAddress::fromBytes(entry.address)) {
            byInterface[link->second->name].push_back(std::move(*address));
        }
    }
    return LocalInterfaceAddress::candidates(byInterface);
}

std::vector<LocalInterfaceAddress> KernelLocalAddressReader::addressesOf(std::span<const std::uint8_t> linkReplies,
                                                                         std::span<const std::uint8_t> addressReplies) {
    return addressesOf(netlink::links(linkReplies), netlink::addresses(addressReplies));
}

} // namespace ov
