#pragma once

#include "core/peer/ConnectionSource.h"

#include <array>
#include <cstdint>

/// Addresses of the address tree for the tests of its rooms.
namespace ov::testing::tree_addresses {

inline ConnectionSource v6(std::array<std::uint8_t, 16> octets, std::uint32_t scope = 0) {
    return ConnectionSource::of(*PeerIPAddress::fromOctets(octets), scope);
}
/// fd00:6f76:<network>:<subnet>::<host>.
inline ConnectionSource ula(std::uint8_t network, std::uint16_t subnet, std::uint16_t host) {
    return v6({0xfd, 0x00, 0x6f, 0x76, 0x00, network, static_cast<std::uint8_t>(subnet >> 8),
               static_cast<std::uint8_t>(subnet & 0xff), 0, 0, 0, 0, 0, 0, static_cast<std::uint8_t>(host >> 8),
               static_cast<std::uint8_t>(host & 0xff)});
}
/// fe80::<host> on `interface`.
inline ConnectionSource linkLocal(std::uint16_t host, std::uint32_t interface) {
    return v6({0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, static_cast<std::uint8_t>(host >> 8),
               static_cast<std::uint8_t>(host & 0xff)},
              interface);
}

} // namespace ov::testing::tree_addresses
