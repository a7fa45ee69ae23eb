/*
 * Reads fixed-width little-endian numbers and byte runs from the front of a byte view. Each read
 * first passes through require(), which throws before the offset moves, so the offset never passes
 * the end and remaining() cannot wrap below zero. A decoder reads its fields in order and finishes
 * with requireEnd() to refuse trailing bytes.
 */
#include "computer/remote/wire/ByteCursor.h"

#include "wire/text/WireError.h"

namespace ov::wire {

void ByteCursor::require(std::size_t count) const {
    // Comparing with what remains, not adding count to the offset, keeps a huge count from
    // wrapping round and passing.
    if (count > remaining()) {
        throw WireError::truncated(static_cast<std::int64_t>(offset_) + static_cast<std::int64_t>(count),
                                   static_cast<std::int64_t>(bytes_.size()));
    }
}

std::uint8_t ByteCursor::byte() {
    require(1);
    return bytes_[offset_++];
}

std::uint16_t ByteCursor::uint16() {
    require(2);
    // The first byte is the low one: 0x34 0x12 gives 0x1234.
    const auto value = static_cast<std::uint16_t>(bytes_[offset_] | bytes_[offset_ + 1] << 8);
    offset_ += 2;
    return value;
}

std::uint32_t ByteCursor::uint32() {
    require(4);
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value |= static_cast<std::uint32_t>(bytes_[offset_ + i]) << (8 * i);
    }
    offset_ += 4;
    return value;
}

std::uint64_t ByteCursor::uint64() {
    require(8);
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        // Widened before the shift, since a promoted int cannot be shifted by up to 56 bits.
        value |= static_cast<std::uint64_t>(bytes_[offset_ + i]) << (8 * i);
    }
    offset_ += 8;
    return value;
}

std::vector<std::uint8_t> ByteCursor::bytes(std::size_t count) {
    require(count);
    std::vector<std::uint8_t> out(bytes_.begin() + static_cast<std::ptrdiff_t>(offset_),
                                  bytes_.begin() + static_cast<std::ptrdiff_t>(offset_ + count));
    offset_ += count;
    return out;
}

std::vector<std::uint8_t> ByteCursor::rest() { return bytes(remaining()); }

void ByteCursor::skip(std::size_t count) {
    require(count);
    offset_ += count;
}

std::uint8_t ByteCursor::versionAndReserved(std::size_t count) {
    const std::uint8_t version = byte();
    for (std::size_t i = 0; i < count; ++i) {
        if (byte() != 0) {
            throw WireError::invalidRemoteLink(RemoteLinkFault{RemoteLinkFault::Case::reserved, 0});
        }
    }
    // The version is returned unjudged; accepting it is up to the caller.
    return version;
}

void ByteCursor::requireEnd() const {
    if (remaining() != 0) {
        throw WireError::invalidRemoteLink(
            RemoteLinkFault{RemoteLinkFault::Case::plaintextLength, static_cast<std::int64_t>(bytes_.size())});
    }
}

}  // namespace ov::wire
