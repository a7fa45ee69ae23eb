#pragma once

#include "core/wake/PeerIPAddress.h"
#include "core/wake/WakeNetwork.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace ov {

/// One UDP datagram of a wake: payload and port, the network it is confined to (none: every
/// interface) and an optional unicast destination (none: broadcast or multicast on each interface).
struct WakeDatagram {
    std::vector<std::uint8_t> bytes;
    std::uint16_t port = 0;
    std::optional<WakeNetwork> network;
    std::optional<PeerIPAddress> destination;

    /// Whether the datagram goes out of an interface on `interfaceNetwork`.
    bool leaves(const WakeNetwork& interfaceNetwork) const { return !network || network->isMet(interfaceNetwork); }

    bool operator==(const WakeDatagram&) const = default;
};

/// A wake-on-LAN magic packet for one hardware address, exactly as the common `wakeonlan` tool
/// sends it: six 0xff bytes, then the address sixteen times, to UDP port 9.
struct WakePacket {
    static constexpr std::uint16_t port = 9;
    static constexpr std::size_t byteCount = 6 + 16 * HardwareAddress::length;

    HardwareAddress address;

    std::vector<std::uint8_t> bytes() const;
    /// The packet to port 9 with no network and no destination.
    WakeDatagram datagram() const { return WakeDatagram{bytes(), port, std::nullopt, std::nullopt}; }

    bool operator==(const WakePacket&) const = default;
};

} // namespace ov

template <>
struct std::hash<ov::WakeDatagram> {
    std::size_t operator()(const ov::WakeDatagram& datagram) const noexcept;
};
