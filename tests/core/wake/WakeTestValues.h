/*
 * Short builders turn literals into the hardware addresses, IP addresses and peer identifiers that
 * the wake tests compare.
 */
#pragma once

#include "core/identity/Identifier.h"
#include "core/wake/HardwareAddress.h"
#include "core/wake/PeerIPAddress.h"

#include <cstdint>
#include <vector>

namespace ov::testing {

using Bytes = std::vector<std::uint8_t>;

// The text must parse, since the optional is dereferenced without a check.
inline HardwareAddress mac(const char* text) { return *HardwareAddress::fromText(text); }
inline PeerIPAddress ip(Bytes octets) { return *PeerIPAddress::fromOctets(octets); }

/// The peer whose identifier ends in `number` (two bytes, big-endian).
inline InstallationID peerNumber(int number) {
    // Starts from zeros, so 258 ends in the bytes 01 02.
    Uuid::Bytes bytes{};
    bytes[15] = static_cast<std::uint8_t>(number);
    bytes[14] = static_cast<std::uint8_t>(number >> 8);
    return InstallationID(Uuid(bytes));
}

} // namespace ov::testing
