/*
 * Builds and parses the fixed binary prefix of raw content chunks. The caller's rules supply the
 * kind, the size limit and the faults to throw.
 */
#include "wire/files/ContentChunk.h"

#include "wire/framing/ByteOrder.h"
#include "wire/framing/MessageEnvelope.h"

namespace ov::wire::contentChunk {

std::size_t writePrefix(std::span<std::uint8_t> buffer, std::uint32_t id, std::uint64_t offset, std::size_t chunkLength,
                        const Rules& rules) {
    // All checks come before the first store, so a throw leaves the buffer unchanged.
    if (buffer.size() < prefixLength) {
        throw WireError::bufferTooSmall(static_cast<std::int64_t>(prefixLength), static_cast<std::int64_t>(buffer.size()));
    }
    if (id == 0) {
        throw rules.idFault();
    }
    if (chunkLength == 0 || chunkLength > rules.maximumChunkLength) {
        throw rules.lengthFault();
    }
    // The envelope counts header and content but not itself: a 100-byte chunk announces 116.
    const auto bodyLength = static_cast<std::uint32_t>(chunkLength + headerLength);
    MessageEnvelope::writePrefix(rawValue(rules.kind), bodyLength, buffer);
    // Offsets count from the envelope's start, so the header's fields at 0, 4 and 8 land at 6, 10
    // and 14.
    bytes::storeLE32(buffer, 6, id);
    bytes::storeLE32(buffer, 10, 0);
    bytes::storeLE64(buffer, 14, offset);
    return prefixLength;
}

Body read(std::span<const std::uint8_t> body, const Rules& rules) {
    // A body of exactly 16 bytes has no content and is refused. Passing this test also guarantees
    // that the header loads stay inside the body.
    if (body.size() <= headerLength) {
        throw rules.lengthFault();
    }
    const std::uint32_t id = bytes::loadLE32(body, 0);
    if (id == 0) {
        throw rules.idFault();
    }
    if (body.size() > headerLength + rules.maximumChunkLength) {
        throw rules.lengthFault();
    }
    // Bytes 4 to 7 are reserved and not examined.
    return Body{id, bytes::loadLE64(body, 8), body.subspan(headerLength)};
}

}  // namespace ov::wire::contentChunk
