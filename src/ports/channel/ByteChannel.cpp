/*
 * Reduces a 16-octet address with the IPv4-mapped prefix to its last four octets.
 */
#include "ports/channel/ByteChannel.h"

#include <algorithm>
#include <array>

namespace ov {

PeerIPAddress unmappingIPv4(const PeerIPAddress& address) {
    const auto octets = address.octets();
    constexpr std::array<std::uint8_t, 12> mappedPrefix{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    // Length is tested first, so `std::equal` never reads past a four-octet address.
    if (octets.size() != 16 || !std::equal(mappedPrefix.begin(), mappedPrefix.end(), octets.begin())) {
        return address;
    }
    return *PeerIPAddress::fromOctets(octets.subspan(12));
}

} // namespace ov
