/*
 * Builds the magic packet's payload and hashes a datagram over the four members its equality
 * compares.
 */
#include "core/wake/WakeDatagram.h"

#include "core/common/HashCombine.h"

namespace ov {

std::vector<std::uint8_t> WakePacket::bytes() const {
    std::vector<std::uint8_t> result;
    result.reserve(byteCount);
    result.insert(result.end(), 6, 0xff);
    // Sixteen copies of 6 bytes after the 6 lead bytes make 102, the `byteCount` reserved above.
    for (int repeat = 0; repeat < 16; ++repeat) {
        result.insert(result.end(), address.bytes().begin(), address.bytes().end());
    }
    return result;
}

} // namespace ov

std::size_t std::hash<ov::WakeDatagram>::operator()(const ov::WakeDatagram& datagram) const noexcept {
    std::size_t seed = ov::hashOfRange(datagram.bytes);
    ov::hashInto(seed, datagram.port);
    // An absent network or destination folds in 0, so the sequence of combining steps stays fixed.
    ov::hashCombine(seed, datagram.network ? std::hash<ov::WakeNetwork>{}(*datagram.network) : 0);
    ov::hashCombine(seed, datagram.destination ? std::hash<ov::PeerIPAddress>{}(*datagram.destination) : 0);
    return seed;
}
