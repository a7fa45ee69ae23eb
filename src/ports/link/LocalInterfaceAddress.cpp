/*
 * Filters this machine's addresses down to those worth offering to a peer, passing each through
 * the same single-address test.
 */
#include "ports/link/LocalInterfaceAddress.h"

namespace ov {

std::optional<LocalInterfaceAddress> LocalInterfaceAddress::candidate(IPAddress address, NetworkInterfaceID interface) {
    if (address.isLinkLocal() || address.isLoopbackOrUnspecified()) {
        return std::nullopt;
    }
    return LocalInterfaceAddress{std::move(address), std::move(interface)};
}

std::vector<LocalInterfaceAddress> LocalInterfaceAddress::candidates(
    const std::map<std::string, std::vector<IPAddress>>& byInterface) {
    // The map already orders its names by their bytes.
    std::vector<LocalInterfaceAddress> result;
    for (const auto& [name, addresses] : byInterface) {
        for (const auto& address : addresses) {
            if (auto kept = candidate(address, NetworkInterfaceID{name})) {
                result.push_back(std::move(*kept));
            }
        }
    }
    return result;
}

} // namespace ov
