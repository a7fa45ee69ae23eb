#pragma once

#include "core/common/HashCombine.h"
#include "ports/channel/NetworkInterfaceID.h"
#include "ports/link/IPAddress.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ov {

/// One of this machine's addresses worth offering to a peer, with the interface that carries it.
struct LocalInterfaceAddress {
    IPAddress address;
    NetworkInterfaceID interface;

    /// None for a link-local, loopback or unspecified address.
    static std::optional<LocalInterfaceAddress> candidate(IPAddress address, NetworkInterfaceID interface);
    /// Every candidate, interfaces by name in byte order ("en0" < "en1" < "en10" < "en2"), each
    /// interface's addresses in the order given; duplicates stay.
    static std::vector<LocalInterfaceAddress> candidates(const std::map<std::string, std::vector<IPAddress>>& byInterface);

    friend bool operator==(const LocalInterfaceAddress&, const LocalInterfaceAddress&) = default;
};

} // namespace ov

template <>
struct std::hash<ov::LocalInterfaceAddress> {
    std::size_t operator()(const ov::LocalInterfaceAddress& a) const noexcept {
        return ov::hashValues(a.address, a.interface);
    }
};
