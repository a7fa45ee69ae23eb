#pragma once

#include "core/common/HashCombine.h"
#include "core/concurrency/AsyncQueue.h"
#include "ports/channel/NetworkInterfaceID.h"
#include "ports/link/IPAddress.h"

#include <cstdint>
#include <optional>
#include <variant>

namespace ov {

/// A remote endpoint: its address, its port (host order) and the local interface it was seen
/// through, when known.
struct RemoteSocketAddress {
    IPAddress address;
    std::uint16_t port = 0;
    std::optional<NetworkInterfaceID> interface;

    friend bool operator==(const RemoteSocketAddress&, const RemoteSocketAddress&) = default;
};

/// The state of one router port mapping: the router's public address and port, or none in place.
struct PortMappingState {
    struct Mapped {
        RemoteSocketAddress publicAddress;
        friend bool operator==(const Mapped&, const Mapped&) = default;
    };
    struct Unavailable {
        friend bool operator==(const Unavailable&, const Unavailable&) = default;
    };

    std::variant<Mapped, Unavailable> value;

    friend bool operator==(const PortMappingState&, const PortMappingState&) = default;
};

/// Asks the router to forward a local UDP port and reports the mapping's state.
class PortMapping {
public:
    virtual ~PortMapping() = default;
    virtual AsyncQueue<PortMappingState> map(std::uint16_t udpPort) = 0;
};

} // namespace ov

template <>
struct std::hash<ov::RemoteSocketAddress> {
    std::size_t operator()(const ov::RemoteSocketAddress& a) const noexcept {
        std::size_t seed = ov::hashValues(a.address, a.port);
        ov::hashCombine(seed, a.interface ? std::hash<ov::NetworkInterfaceID>{}(*a.interface) + 1 : 0);
        return seed;
    }
};
template <>
struct std::hash<ov::PortMappingState> {
    std::size_t operator()(const ov::PortMappingState& state) const noexcept {
        const auto* mapped = std::get_if<ov::PortMappingState::Mapped>(&state.value);
        return mapped ? std::hash<ov::RemoteSocketAddress>{}(mapped->publicAddress) + 1 : 0;
    }
};
