/*
 * Groups a flat list of kernel addresses by interface index; `read` fetches the list from the
 * kernel and leaves all the sorting to `of`, which works on its arguments alone.
 */
#include "platform/network/InterfaceAddresses.h"

#include "platform/network/RouteNetlink.h"

#include <sys/socket.h>

#include <algorithm>

namespace ov {

std::map<std::uint32_t, InterfaceAddresses> InterfaceAddresses::of(const std::vector<netlink::KernelAddress>& addresses,
                                                                   const std::set<std::uint32_t>& indexes) {
    std::map<std::uint32_t, InterfaceAddresses> result;
    for (const auto index : indexes) {
        // Indexing creates the empty entry, so an interface without addresses still appears in the
        // result.
        result[index];
    }
    for (const auto& entry : addresses) {
        const auto found = result.find(entry.index);
        if (found == result.end()) {
            continue;
        }
        if (entry.family == AF_INET && entry.address.size() == 4) {
            Subnet subnet;
            std::copy_n(entry.address.begin(), 4, subnet.address.begin());
            // Shifting a 32-bit value by 32 is undefined, so prefix 0 gets its zero mask
            // separately, and lengths above 32 count as 32. A /20 shifts by 12 and gives
            // 0xFFFFF000, stored as 255.255.240.0.
            const std::uint32_t mask = entry.prefixLength == 0 ? 0 : ~std::uint32_t{0} << (32 - std::min<int>(entry.prefixLength, 32));
            subnet.netmask = {static_cast<std::uint8_t>(mask >> 24), static_cast<std::uint8_t>(mask >> 16),
                              static_cast<std::uint8_t>(mask >> 8), static_cast<std::uint8_t>(mask)};
            found->second.ipv4.push_back(subnet);
        } else if (entry.family == AF_INET6 && entry.address.size() == 16) {
            std::array<std::uint8_t, 16> address{};
            std::copy_n(entry.address.begin(), 16, address.begin());
            found->second.ipv6.push_back(address);
        }
    }
    return result;
}

std::map<std::uint32_t, InterfaceAddresses> InterfaceAddresses::read(const std::set<std::uint32_t>& indexes) {
    return of(netlink::readAddresses(), indexes);
}

} // namespace ov
