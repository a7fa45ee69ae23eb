/*
 * Lays the message prefix and the samples end to end in a local buffer and lends it to the
 * callback, so the span is valid only until that callback returns.
 */
#include "transport/media/SoundWireImage.h"

#include <algorithm>
#include <array>
#include <exception>
#include <vector>

namespace ov {

bool SoundWireImage::withMessage(const OutboundSoundPacket& packet,
                                 wire::FunctionRef<void(std::span<const std::uint8_t>)> body) {
    constexpr std::size_t prefixLength = wire::SoundPacketHeader::messagePrefixLength;
    const std::size_t length = prefixLength + packet.samples.size();
    std::array<std::uint8_t, stackLimit> small;
    std::vector<std::uint8_t> large;
    std::span<std::uint8_t> message;
    // With the 54-byte prefix, up to 970 bytes of samples fit the 1,024-byte array; 971 go to the
    // heap.
    if (length <= stackLimit) {
        message = std::span(small).first(length);
    } else {
        large.resize(length);
        message = large;
    }
    // Only the prefix write is guarded: an exception thrown by `body` passes on to the caller.
    try {
        packet.header.writeMessagePrefix(message.first(prefixLength), wire::MessageKind::soundPacket, packet.samples.size());
    } catch (const std::exception&) {
        return false;
    }
    std::copy(packet.samples.begin(), packet.samples.end(), message.begin() + static_cast<std::ptrdiff_t>(prefixLength));
    body(message);
    return true;
}

} // namespace ov
