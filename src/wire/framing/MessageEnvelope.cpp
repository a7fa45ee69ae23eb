/*
 * Lays out a message's prefix, either as a returned array or straight into a caller's buffer. Kind
 * 261 with a 300-byte body gives the bytes 2C 01 00 00 05 01.
 */
#include "wire/framing/MessageEnvelope.h"

#include "wire/framing/ByteOrder.h"
#include "wire/text/WireError.h"

namespace ov::wire {

std::array<std::uint8_t, MessageEnvelope::prefixLength> MessageEnvelope::prefix(std::uint16_t kind,
                                                                                std::uint32_t bodyLength) noexcept {
    std::array<std::uint8_t, prefixLength> bytes{};
    bytes::storeLE32(bytes, 0, bodyLength);
    bytes::storeLE16(bytes, 4, kind);
    return bytes;
}

void MessageEnvelope::writePrefix(std::uint16_t kind, std::uint32_t bodyLength, std::span<std::uint8_t> out) {
    if (out.size() < prefixLength) {
        throw WireError::bufferTooSmall(static_cast<std::int64_t>(prefixLength), static_cast<std::int64_t>(out.size()));
    }
    // Bytes of `out` after the sixth are left as they were.
    bytes::storeLE32(out, 0, bodyLength);
    bytes::storeLE16(out, 4, kind);
}

}  // namespace ov::wire
